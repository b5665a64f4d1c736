#include "handle_table.h"

#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

namespace QuvUtils::Platform {

std::atomic<HandleSlot*> g_handleChunks[kHandleChunks] = {};

namespace {

// Inserting and removing take the lock; finding needs none.
class HandleTable {
 public:
  HANDLE Insert(KernelObject* object, DWORD access) noexcept {
    std::lock_guard lock(m_mutex);
    size_t index = 0;
    try {
      // Closed slots wait in a queue, so that a stale handle value does not
      // name a new object at once.
      if (m_free.size() > kReuseDelay || m_next == kHandleChunkSlots * kHandleChunks) {
        if (m_free.empty()) return nullptr;
        index = m_free.front();
        m_free.pop_front();
      } else {
        if (m_next % kHandleChunkSlots == 0) {
          g_handleChunks[m_next / kHandleChunkSlots].store(new HandleSlot[kHandleChunkSlots], std::memory_order_release);
        }
        index = m_next++;
      }
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    HandleSlot& slot = SlotAt(index);
    slot.access.store(access, std::memory_order_relaxed);
    slot.object.store(object, std::memory_order_release);
    return reinterpret_cast<HANDLE>((index + 1) * kHandleStep);
  }

  KernelObject* Remove(HANDLE handle, ObjectKind kind) noexcept {
    std::lock_guard lock(m_mutex);
    HandleSlot* slot = SlotOf(handle);
    if (slot == nullptr) return nullptr;
    KernelObject* object = slot->object.load(std::memory_order_relaxed);  // only this lock changes it
    if (object == nullptr || object->kind() != kind) return nullptr;
    slot->object.store(nullptr, std::memory_order_seq_cst);
    // A lookup that read the object before it left the slot is about to
    // take its reference: the handle's own one stays until it has.
    while (slot->lookups.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
    try {
      m_free.push_back(reinterpret_cast<uintptr_t>(handle) / kHandleStep - 1);
    } catch (const std::bad_alloc&) {
      // The slot is lost for reuse; the handle is closed all the same.
    }
    return object;
  }

 private:
  static constexpr size_t kReuseDelay = 256;

  HandleSlot& SlotAt(size_t index) noexcept {
    return g_handleChunks[index / kHandleChunkSlots].load(std::memory_order_relaxed)[index % kHandleChunkSlots];
  }

  std::mutex m_mutex;
  size_t m_next = 0;
  std::deque<size_t> m_free;
};

// Never destroyed: handles may be closed from static destructors.
HandleTable& Table() noexcept {
  static HandleTable* table = new HandleTable;
  return *table;
}

}  // namespace

HANDLE InsertHandle(KernelObject* object, DWORD access) noexcept {
  HANDLE handle = Table().Insert(object, access);
  if (handle == nullptr) {
    object->Release();
    SetLastError(ERROR_TOO_MANY_OPEN_FILES);
  }
  return handle;
}

HandleEntry LookupHandle(HANDLE handle, ObjectKind kind) noexcept {
  HandleEntry entry = FindHandle(handle, kind);
  if (entry.object == nullptr) SetLastError(ERROR_INVALID_HANDLE);
  return entry;
}

KernelObject* RemoveHandle(HANDLE handle, ObjectKind kind) noexcept {
  KernelObject* object = Table().Remove(handle, kind);
  if (object == nullptr) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

}  // namespace QuvUtils::Platform

using QuvUtils::Platform::ObjectKind;

BOOL CloseHandle(HANDLE object) noexcept {
  QuvUtils::Platform::KernelObject* removed = QuvUtils::Platform::RemoveHandle(object, ObjectKind::kFile);
  if (removed == nullptr) return FALSE;
  removed->Release();
  return TRUE;
}

/*
 * Maps handle values to kernel objects and the access stored with them. Inserting and removing run
 * under one mutex, while LookupHandle reads a slot through atomics alone. The table takes over the
 * caller's reference on insertion, and RemoveHandle passes it back, which is why CloseHandle ends
 * with a release. A handle of the wrong kind is answered like an unknown one, with
 * ERROR_INVALID_HANDLE.
 */
#include "platform/handle_table.h"

#include <deque>
#include <memory>
#include <mutex>
#include <new>

namespace QuvUtils::Platform {
namespace {

struct Slot {
  std::atomic<KernelObject*> object{nullptr};
  std::atomic<DWORD> access{0};
};

// Slots live in chunks that are never freed, so that looking up any handle
// value, live or not, reads valid memory without taking a lock.
constexpr size_t kChunkSlots = 1024;
// Limits the table to 1024 * 4096 = 4194304 slots; after that only closed slots can serve new
// handles.
constexpr size_t kMaxChunks = 4096;
// Handles are non-zero multiples of this: slot 0 is handle 4, and slot 1025 is handle 4104, found
// in chunk 1 at position 1.
constexpr uintptr_t kHandleStep = 4;

class HandleTable {
 public:
  HANDLE Insert(KernelObject* object, DWORD access) noexcept {
    std::lock_guard lock(mutex_);
    size_t index = 0;
    try {
      // Closed slots wait in a queue, so that a stale handle value does not
      // name a new object at once.
      if (free_.size() > kReuseDelay || next_ == kChunkSlots * kMaxChunks) {
        if (free_.empty()) return nullptr;
        // The slot closed longest ago goes first, once more than 256 wait or no fresh one is left.
        index = free_.front();
        free_.pop_front();
      } else {
        if (next_ % kChunkSlots == 0) {
          // next_ moves on only after this has succeeded, so a failed allocation leaves the table
          // as it was and a later call tries again.
          chunks_[next_ / kChunkSlots].store(new Slot[kChunkSlots], std::memory_order_release);
        }
        index = next_++;
      }
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    Slot& slot = SlotAt(index);
    slot.access.store(access, std::memory_order_relaxed);
    // Stored after the access and with release order, so that a lookup that sees the object also
    // sees the access written for it.
    slot.object.store(object, std::memory_order_release);
    return reinterpret_cast<HANDLE>((index + 1) * kHandleStep);
  }

  Slot* Find(HANDLE handle) const noexcept {
    const auto value = reinterpret_cast<uintptr_t>(handle);
    if (value == 0 || value % kHandleStep != 0) return nullptr;
    const uintptr_t index = value / kHandleStep - 1;
    // Larger values must stop here, before they index past the end of chunks_.
    if (index >= kChunkSlots * kMaxChunks) return nullptr;
    Slot* chunk = chunks_[index / kChunkSlots].load(std::memory_order_acquire);
    return chunk == nullptr ? nullptr : &chunk[index % kChunkSlots];
  }

  KernelObject* Remove(HANDLE handle, ObjectKind kind) noexcept {
    std::lock_guard lock(mutex_);
    Slot* slot = Find(handle);
    if (slot == nullptr) return nullptr;
    KernelObject* object = slot->object.load(std::memory_order_relaxed);
    // A mismatch of kind leaves the slot untouched, so the handle stays open.
    if (object == nullptr || object->kind() != kind) return nullptr;
    slot->object.store(nullptr, std::memory_order_release);
    try {
      free_.push_back(reinterpret_cast<uintptr_t>(handle) / kHandleStep - 1);
    } catch (const std::bad_alloc&) {
      // The slot is lost for reuse; the handle is closed all the same.
    }
    return object;
  }

 private:
  static constexpr size_t kReuseDelay = 256;

  Slot& SlotAt(size_t index) noexcept {
    return chunks_[index / kChunkSlots].load(std::memory_order_relaxed)[index % kChunkSlots];
  }

  std::mutex mutex_;
  std::atomic<Slot*> chunks_[kMaxChunks] = {};
  size_t next_ = 0;
  std::deque<size_t> free_;
};

// Never destroyed: handles may be closed from static destructors.
HandleTable& Table() noexcept {
  static HandleTable* table = new HandleTable;
  return *table;
}

}  // namespace

// Releases the object when no slot can be had, so the caller must not release it again after a
// null answer.
HANDLE InsertHandle(KernelObject* object, DWORD access) noexcept {
  HANDLE handle = Table().Insert(object, access);
  if (handle == nullptr) {
    object->Release();
    SetLastError(ERROR_TOO_MANY_OPEN_FILES);
  }
  return handle;
}

HandleEntry LookupHandle(HANDLE handle, ObjectKind kind) noexcept {
  if (const Slot* slot = Table().Find(handle)) {
    KernelObject* object = slot->object.load(std::memory_order_acquire);
    if (object != nullptr && object->kind() == kind)
      return {object, slot->access.load(std::memory_order_relaxed)};
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return {};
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

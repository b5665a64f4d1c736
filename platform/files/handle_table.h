// The objects behind handles and the table that names them.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "quvutils/platform/handle.h"

#if __has_include(<sys/single_threaded.h>)
#include <sys/single_threaded.h>
#endif

namespace QuvUtils::Platform {

enum class ObjectKind : uint8_t { kFile, kSearch };

// Shared by every handle that names it; freed with the last one.
class KernelObject {
 public:
  explicit KernelObject(ObjectKind kind) noexcept : m_kind(kind) {}
  virtual ~KernelObject() = default;
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;

  ObjectKind kind() const noexcept { return m_kind; }
  void AddReference() noexcept { m_references.fetch_add(1, std::memory_order_relaxed); }
  void Release() noexcept {
    if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

 private:
  std::atomic<uint32_t> m_references{1};
  const ObjectKind m_kind;
};

// Enters an object, taking over one reference. Answers null (and releases
// that reference) when the table is full, with ERROR_TOO_MANY_OPEN_FILES.
HANDLE InsertHandle(KernelObject* object, DWORD access) noexcept;

// The slots live in chunks that are never freed, so that looking up any
// handle value, live or not, reads valid memory without taking a lock.
// `lookups` counts the threads between reading `object` and taking their
// reference on it; a close waits for them before it lets the handle's own
// reference go, so that no lookup ever touches a freed object.
struct HandleSlot {
  std::atomic<KernelObject*> object{nullptr};
  std::atomic<DWORD> access{0};
  std::atomic<uint32_t> lookups{0};
};
inline constexpr size_t kHandleChunkSlots = 1024;
inline constexpr size_t kHandleChunks = 4096;
inline constexpr uintptr_t kHandleStep = 4;
extern std::atomic<HandleSlot*> g_handleChunks[kHandleChunks];

// While the process has a single thread no other thread can be inside a
// call, so locks and reference counts may be skipped.
inline bool IsSingleThreaded() noexcept {
#if __has_include(<sys/single_threaded.h>)
  return __libc_single_threaded != 0;
#else
  return false;
#endif
}

inline HandleSlot* SlotOf(HANDLE handle) noexcept {
  const auto value = reinterpret_cast<uintptr_t>(handle);
  const uintptr_t index = value / kHandleStep - 1;  // 0 wraps to a huge index
  if (value % kHandleStep != 0 || index >= kHandleChunkSlots * kHandleChunks) return nullptr;
  HandleSlot* chunk = g_handleChunks[index / kHandleChunkSlots].load(std::memory_order_acquire);
  return chunk == nullptr ? nullptr : &chunk[index % kHandleChunkSlots];
}

// The object behind a handle, held for the length of one call: a handle
// closed meanwhile on another thread leaves the object alive until the
// call lets it go. While the process has one thread nothing can close the
// handle under the call, and no count is taken.
class HandleEntry {
 public:
  HandleEntry() noexcept = default;
  HandleEntry(KernelObject* object, DWORD access, bool counted) noexcept
      : object(object), access(access), m_counted(counted) {}
  ~HandleEntry() {
    if (m_counted && object != nullptr) object->Release();
  }
  HandleEntry(HandleEntry&& other) noexcept
      : object(std::exchange(other.object, nullptr)),
        access(other.access),
        m_counted(std::exchange(other.m_counted, false)) {}
  HandleEntry& operator=(HandleEntry&&) = delete;

  // Hands a counted reference to the caller, taking one if none is held.
  KernelObject* TakeReference() noexcept {
    if (!m_counted) object->AddReference();
    m_counted = false;
    return std::exchange(object, nullptr);
  }

  KernelObject* object = nullptr;  // null: not a live handle of the asked kind
  DWORD access = 0;

 private:
  bool m_counted = false;
};

// The live object of the given kind behind a handle, without touching the
// last error (an empty entry when there is none). Inline: every transfer
// starts here.
inline HandleEntry FindHandle(HANDLE handle, ObjectKind kind) noexcept {
  HandleSlot* found = SlotOf(handle);
  if (found == nullptr) return {};
  HandleSlot& slot = *found;
  if (IsSingleThreaded()) {
    KernelObject* object = slot.object.load(std::memory_order_relaxed);
    if (object == nullptr || object->kind() != kind) return {};
    return {object, slot.access.load(std::memory_order_relaxed), false};
  }
  // Announced before the object is read: a close that empties the slot
  // after this read sees the announcement and waits for the reference.
  slot.lookups.fetch_add(1, std::memory_order_seq_cst);
  KernelObject* object = slot.object.load(std::memory_order_seq_cst);
  const DWORD access = slot.access.load(std::memory_order_relaxed);
  const bool found_kind = object != nullptr && object->kind() == kind;
  if (found_kind) object->AddReference();
  slot.lookups.fetch_sub(1, std::memory_order_release);
  if (!found_kind) return {};
  return {object, access, true};
}

// The same, setting ERROR_INVALID_HANDLE when there is none.
HandleEntry LookupHandle(HANDLE handle, ObjectKind kind) noexcept;

// Empties the handle's slot and hands its reference to the caller (null and
// ERROR_INVALID_HANDLE when the handle is not live or of another kind).
KernelObject* RemoveHandle(HANDLE handle, ObjectKind kind) noexcept;

template <typename Object>
Object* As(const HandleEntry& entry) noexcept {
  return static_cast<Object*>(entry.object);
}

}  // namespace QuvUtils::Platform

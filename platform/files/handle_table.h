// The objects behind handles and the table that names them.
#pragma once

#include <atomic>
#include <cstdint>

#include "quvutils/platform/handle.h"

namespace QuvUtils::Platform {

enum class ObjectKind : uint8_t { kFile, kSearch };

// Shared by every handle that names it; freed with the last one.
class KernelObject {
 public:
  explicit KernelObject(ObjectKind kind) noexcept : kind_(kind) {}
  virtual ~KernelObject() = default;
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;

  ObjectKind kind() const noexcept { return kind_; }
  void AddReference() noexcept { references_.fetch_add(1, std::memory_order_relaxed); }
  void Release() noexcept {
    if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

 private:
  std::atomic<uint32_t> references_{1};
  const ObjectKind kind_;
};

struct HandleEntry {
  KernelObject* object = nullptr;  // null: not a live handle of the asked kind
  DWORD access = 0;
};

// Enters an object, taking over one reference. Answers null (and releases
// that reference) when the table is full, with ERROR_TOO_MANY_OPEN_FILES.
HANDLE InsertHandle(KernelObject* object, DWORD access) noexcept;

// The slots live in chunks that are never freed, so that looking up any
// handle value, live or not, reads valid memory without taking a lock.
struct HandleSlot {
  std::atomic<KernelObject*> object{nullptr};
  std::atomic<DWORD> access{0};
};
inline constexpr size_t kHandleChunkSlots = 1024;
inline constexpr size_t kHandleChunks = 4096;
inline constexpr uintptr_t kHandleStep = 4;
extern std::atomic<HandleSlot*> g_handleChunks[kHandleChunks];

// The live object of the given kind behind a handle, without touching the
// last error (null when there is none). Inline: every transfer starts here.
inline HandleEntry FindHandle(HANDLE handle, ObjectKind kind) noexcept {
  const auto value = reinterpret_cast<uintptr_t>(handle);
  const uintptr_t index = value / kHandleStep - 1;  // 0 wraps to a huge index
  if (value % kHandleStep != 0 || index >= kHandleChunkSlots * kHandleChunks) return {};
  const HandleSlot* chunk = g_handleChunks[index / kHandleChunkSlots].load(std::memory_order_acquire);
  if (chunk == nullptr) return {};
  const HandleSlot& slot = chunk[index % kHandleChunkSlots];
  KernelObject* object = slot.object.load(std::memory_order_acquire);
  if (object == nullptr || object->kind() != kind) return {};
  return {object, slot.access.load(std::memory_order_relaxed)};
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

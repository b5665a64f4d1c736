// The table of open multimedia files, so that a closed or foreign handle is
// answered with an error instead of being followed.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <unordered_set>

#include "mmio_file.h"

namespace QuvUtils::MmioLayer {
namespace {

struct HandleTable {
  std::shared_mutex lock;
  std::unordered_set<HMMIO> open;
  // Moves on with every close, so that a thread's memory of the last handle
  // it found goes stale the moment any handle goes.
  std::atomic<uint64_t> closes{0};
};

// Never destroyed, so that files closed by other static objects at exit
// still find it.
HandleTable& Table() {
  static HandleTable* table = new HandleTable;
  return *table;
}

// The chunk functions look their handle up several times per chunk; the
// last handle a thread found is checked without taking the lock.
struct LastFound {
  HMMIO handle = nullptr;
  uint64_t closes = 0;
};
thread_local LastFound last_found;

}  // namespace

bool Register(HMMIO file) noexcept {
  HandleTable& table = Table();
  std::unique_lock guard(table.lock);
  try {
    table.open.insert(file);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool Unregister(HMMIO file) {
  HandleTable& table = Table();
  std::unique_lock guard(table.lock);
  if (table.open.erase(file) == 0) return false;
  table.closes.fetch_add(1, std::memory_order_release);
  return true;
}

HMMIO Find(HMMIO handle) {
  if (!handle) return nullptr;
  HandleTable& table = Table();
  const uint64_t closes = table.closes.load(std::memory_order_acquire);
  if (last_found.handle == handle && last_found.closes == closes) return handle;
  std::shared_lock guard(table.lock);
  if (!table.open.contains(handle)) return nullptr;
  last_found = {handle, closes};
  return handle;
}

}  // namespace QuvUtils::MmioLayer

// The table of open multimedia files, so that a closed or foreign handle is
// answered with an error instead of being followed.
#include <mutex>
#include <shared_mutex>
#include <unordered_set>

#include "platform/mmio_file.h"

namespace QuvUtils::MmioLayer {
namespace {

struct HandleTable {
  std::shared_mutex lock;
  std::unordered_set<HMMIO> open;
};

HandleTable& Table() {
  static HandleTable table;
  return table;
}

}  // namespace

void Register(HMMIO file) {
  HandleTable& table = Table();
  std::unique_lock guard(table.lock);
  table.open.insert(file);
}

bool Unregister(HMMIO file) {
  HandleTable& table = Table();
  std::unique_lock guard(table.lock);
  return table.open.erase(file) == 1;
}

HMMIO Find(HMMIO handle) {
  if (!handle) return nullptr;
  HandleTable& table = Table();
  std::shared_lock guard(table.lock);
  return table.open.contains(handle) ? handle : nullptr;
}

}  // namespace QuvUtils::MmioLayer

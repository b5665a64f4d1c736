#include "threading/manager_lock.h"

#include "threading/processor_pause.h"

namespace QuvUtils::Threading {
namespace {

// About a microsecond of watching on current processors.
constexpr int kWatchesBeforeSleeping = 200;

}  // namespace

void ManagerLock::LockContended() {
  for (int watch = 0; watch < kWatchesBeforeSleeping; ++watch) {
    uint32_t expected = kFree;
    if (m_state.load(std::memory_order_relaxed) == kFree &&
        m_state.compare_exchange_weak(expected, kTaken, std::memory_order_acquire, std::memory_order_relaxed))
      return;
    PauseProcessor();
  }
  // Marked contended, so that the holder knows to wake a sleeper when it
  // lets go; a thread that takes the lock this way keeps the mark, which
  // costs at most one needless wake-up.
  while (m_state.exchange(kContended, std::memory_order_acquire) != kFree)
    m_state.wait(kContended, std::memory_order_relaxed);
}

}  // namespace QuvUtils::Threading

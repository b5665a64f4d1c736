// An event that stays signalled until reset, releasing every waiter. Setting
// and resetting cost no system call unless a thread waits.
#pragma once

#include <atomic>
#include <cstdint>

namespace QuvUtils::Threading {

class ManualResetEvent {
 public:
  ManualResetEvent() = default;
  ManualResetEvent(const ManualResetEvent&) = delete;
  ManualResetEvent& operator=(const ManualResetEvent&) = delete;

  void Set() {
    if (Signal()) WakeWaiters();
  }
  // Set in two steps, so that the system call of the second can wait until
  // a lock is released: Signal tells whether WakeWaiters must follow.
  bool Signal() { return m_signalled.exchange(1, std::memory_order_release) == 0; }
  void WakeWaiters() { m_signalled.notify_all(); }
  void Reset() { m_signalled.store(0, std::memory_order_relaxed); }
  // Returns at once while the event is signalled.
  void Wait() {
    while (m_signalled.load(std::memory_order_acquire) == 0) m_signalled.wait(0, std::memory_order_acquire);
  }

 private:
  std::atomic<uint32_t> m_signalled{0};
};

}  // namespace QuvUtils::Threading

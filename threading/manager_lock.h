// The task manager's lock. Recursive, so that a task's hooks that run with
// it held may call the manager again on their thread. Its holds last a
// fraction of a microsecond, far less than putting a thread to sleep and
// waking it, so a thread that finds it taken first watches it for a moment,
// reading only, so that the watchers do not fight the holder for its cache
// line; then it sleeps on the lock word.
#pragma once

#include <atomic>
#include <cstdint>

namespace QuvUtils::Threading {

class ManagerLock {
 public:
  ManagerLock() = default;
  ManagerLock(const ManagerLock&) = delete;
  ManagerLock& operator=(const ManagerLock&) = delete;

  void lock() {
    if (try_lock()) return;
    LockContended();
    m_owner.store(CurrentThreadTag(), std::memory_order_relaxed);
    m_depth = 1;
  }

  bool try_lock() {
    const void* const self = CurrentThreadTag();
    if (m_owner.load(std::memory_order_relaxed) == self) {
      ++m_depth;
      return true;
    }
    uint32_t expected = kFree;
    if (!m_state.compare_exchange_strong(expected, kTaken, std::memory_order_acquire, std::memory_order_relaxed))
      return false;
    m_owner.store(self, std::memory_order_relaxed);
    m_depth = 1;
    return true;
  }

  // A hint only, for a thread that would rather do something else than
  // wait for the lock.
  bool seemsFree() const { return m_state.load(std::memory_order_relaxed) == kFree; }

  void unlock() {
    if (--m_depth > 0) return;
    m_owner.store(nullptr, std::memory_order_relaxed);
    if (m_state.exchange(kFree, std::memory_order_release) == kContended) m_state.notify_one();
  }

 private:
  enum : uint32_t { kFree = 0, kTaken = 1, kContended = 2 };

  // Only the calling thread ever stores its own tag as the owner, so a
  // relaxed look at the owner tells a thread reliably whether it holds the
  // lock.
  static const void* CurrentThreadTag() {
    static thread_local const char tag = 0;
    return &tag;
  }

  void LockContended();

  std::atomic<uint32_t> m_state{kFree};
  std::atomic<const void*> m_owner{nullptr};
  // Touched by the holder only.
  uint32_t m_depth = 0;
};

}  // namespace QuvUtils::Threading

// A recursive mutex that spins a little before it blocks. The task
// manager's critical sections last well under a microsecond, far less than
// putting a thread to sleep and waking it again, so a short wait for the
// holder beats blocking at once.
#pragma once

#include <mutex>

namespace QuvUtils::Threading {

class SpinningRecursiveMutex {
 public:
  SpinningRecursiveMutex() = default;
  SpinningRecursiveMutex(const SpinningRecursiveMutex&) = delete;
  SpinningRecursiveMutex& operator=(const SpinningRecursiveMutex&) = delete;

  void lock();
  bool try_lock() { return m_mutex.try_lock(); }
  void unlock() { m_mutex.unlock(); }

 private:
  std::recursive_mutex m_mutex;
};

}  // namespace QuvUtils::Threading

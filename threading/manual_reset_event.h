// An event that stays signalled until reset, releasing every waiter.
#pragma once

#include <condition_variable>
#include <mutex>

namespace QuvUtils::Threading {

class ManualResetEvent {
 public:
  ManualResetEvent() = default;
  ManualResetEvent(const ManualResetEvent&) = delete;
  ManualResetEvent& operator=(const ManualResetEvent&) = delete;

  void Set();
  void Reset();
  // Returns at once while the event is signalled.
  void Wait();

 private:
  std::mutex m_mutex;
  std::condition_variable m_signalledChanged;
  bool m_signalled = false;
};

}  // namespace QuvUtils::Threading

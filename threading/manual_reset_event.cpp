#include "threading/manual_reset_event.h"

namespace QuvUtils::Threading {

void ManualResetEvent::Set() {
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_signalled) return;
    m_signalled = true;
  }
  // After the mutex is free, so that a woken waiter does not wake only to
  // wait for it.
  m_signalledChanged.notify_all();
}

void ManualResetEvent::Reset() {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_signalled = false;
}

void ManualResetEvent::Wait() {
  std::unique_lock<std::mutex> guard(m_mutex);
  m_signalledChanged.wait(guard, [this] { return m_signalled; });
}

}  // namespace QuvUtils::Threading

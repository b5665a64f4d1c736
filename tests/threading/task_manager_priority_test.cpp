// Worker priorities as nice values: below normal, above normal while a
// caller waits for the worker's task, and back, never touching a thread
// that is not a live worker.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "task_probes.h"

namespace QuvTest {
namespace {

using PriorityTest = SingleBusyWorkerTest;

int NiceOf(pid_t thread) { return getpriority(PRIO_PROCESS, static_cast<id_t>(thread)); }

// Whether this process may lower a nice value, which raising a thread above
// normal priority needs.
bool MayLowerNice() {
  bool lowered = false;
  std::thread([&] {
    const int nice = getpriority(PRIO_PROCESS, 0);
    lowered = nice > -20 && setpriority(PRIO_PROCESS, 0, nice - 1) == 0;
  }).join();
  return lowered;
}

// Waits until the thread has the nice value or the patience runs out.
bool WaitForNice(pid_t thread, int nice) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (NiceOf(thread) != nice && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return NiceOf(thread) == nice;
}

// Workers run below normal, five nice steps above the thread that started
// them; the worker running an awaited task runs above normal, where the
// process may raise priorities, until the wait ends.
TEST_F(PriorityTest, WorkersRunBelowNormalAndAboveNormalWhileAwaited) {
  const int normal = getpriority(PRIO_PROCESS, 0);
  const pid_t worker = blocker.runThreadId;
  EXPECT_EQ(NiceOf(worker), std::min(normal + 5, 19));
  if (!MayLowerNice()) return;

  auto finishing = std::async(std::launch::async, [&] { manager.finishTask(u"blocker", u"test"); });
  EXPECT_TRUE(WaitForNice(worker, std::max(normal - 5, -20)));
  blocker.Open();
  finishing.get();
  EXPECT_EQ(NiceOf(worker), std::min(normal + 5, 19));
}

// Holds a thread inside a signal handler until released, so that a caller
// blocked in the manager comes back only when the test lets it.
class ThreadParker {
 public:
  ThreadParker() {
    if (::pipe(s_pipe) != 0) s_pipe[0] = s_pipe[1] = -1;
    struct sigaction action = {};
    action.sa_handler = &Park;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, &m_previous);
  }
  ~ThreadParker() {
    Release();
    sigaction(SIGUSR1, &m_previous, nullptr);
    ::close(s_pipe[0]);
    ::close(s_pipe[1]);
  }
  ThreadParker(const ThreadParker&) = delete;
  ThreadParker& operator=(const ThreadParker&) = delete;

  bool Hold(pthread_t thread) {
    if (s_pipe[0] < 0 || pthread_kill(thread, SIGUSR1) != 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!s_parked && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    return s_parked;
  }
  void Release() {
    if (m_released) return;
    m_released = true;
    const char go = 1;
    static_cast<void>(::write(s_pipe[1], &go, 1));
  }

 private:
  static void Park(int) {
    s_parked = true;
    char go;
    while (::read(s_pipe[0], &go, 1) < 0) {
    }
  }

  static inline int s_pipe[2] = {-1, -1};
  static inline std::atomic<bool> s_parked{false};
  struct sigaction m_previous = {};
  bool m_released = false;
};

// A caller that waited for the worker's first task comes back only after
// the worker has moved on to a second task that another caller waits for:
// the late caller must leave the worker above normal for the second one.
TEST_F(PriorityTest, ALateWaiterLeavesTheWorkerToTheNextWaiter) {
  if (!MayLowerNice()) GTEST_SKIP() << "this process may not raise priorities";
  const int normal = getpriority(PRIO_PROCESS, 0);
  const int above = std::max(normal - 5, -20);
  const pid_t worker = blocker.runThreadId;
  ProbeTask second("second", journal, true);
  ASSERT_TRUE(manager.addTask(&second, u"second", 0, u"test"));

  ThreadParker parker;
  std::thread late([&] { manager.finishTask(u"blocker", u"test"); });
  ASSERT_TRUE(WaitForNice(worker, above));
  // The waiter raises the worker with the lock held and lets the lock go
  // only inside its wait: once this call has had the lock, the waiter is
  // waiting, and parking it cannot leave the lock held.
  ASSERT_TRUE(manager.hasTask(u"blocker", u"test"));
  ASSERT_TRUE(parker.Hold(late.native_handle()));
  blocker.Open();
  ASSERT_TRUE(second.started.WaitFor(kPatience));
  auto waitsForSecond = std::async(std::launch::async, [&] { manager.finishTask(u"second", u"test"); });
  ASSERT_TRUE(WaitForNice(worker, above));

  parker.Release();
  late.join();
  EXPECT_EQ(NiceOf(worker), above);
  second.Open();
  waitsForSecond.get();
  EXPECT_EQ(NiceOf(worker), std::min(normal + 5, 19));
}

}  // namespace
}  // namespace QuvTest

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
#include <fstream>
#include <future>
#include <thread>

#include "task_probes.h"

namespace threading_test {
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

// A thread that stays alive until released, started over and over until it
// gets the wanted thread id: ids are handed out in turn, so that every free
// id comes round once the whole range has been used.
class ThreadWithId {
 public:
  explicit ThreadWithId(pid_t wanted) {
    std::ifstream limit("/proc/sys/kernel/pid_max");
    long idCount = 0;
    if (!(limit >> idCount) || idCount > (1 << 17)) return;
    for (long attempt = 0; attempt < 2 * idCount && !m_thread.joinable(); ++attempt) {
      std::atomic<pid_t> id{0};
      std::thread thread([&] {
        id = static_cast<pid_t>(::syscall(SYS_gettid));
        if (id == wanted) m_release.WaitFor(kPatience);
      });
      while (id == 0) std::this_thread::yield();
      if (id == wanted)
        m_thread = std::move(thread);
      else
        thread.join();
    }
  }
  ~ThreadWithId() {
    m_release.Set();
    if (m_thread.joinable()) m_thread.join();
  }
  ThreadWithId(const ThreadWithId&) = delete;
  ThreadWithId& operator=(const ThreadWithId&) = delete;

  bool found() const { return m_thread.joinable(); }

 private:
  Signal m_release;
  std::thread m_thread;
};

// A caller waits for the worker's task and comes back only after stop has
// joined that worker and a new thread has taken its id: the caller must not
// change the new thread's priority.
TEST_F(PriorityTest, AWaiterLeavesAThreadThatTookTheEndedWorkersIdAlone) {
  const int normal = getpriority(PRIO_PROCESS, 0);
  const pid_t worker = blocker.runThreadId;
  ThreadParker parker;
  std::thread waiter([&] { manager.finishTask(u"blocker", u"test"); });
  if (MayLowerNice())
    EXPECT_TRUE(WaitForNice(worker, std::max(normal - 5, -20)));
  else
    std::this_thread::sleep_for(kQuietWatch);
  ASSERT_TRUE(parker.Hold(waiter.native_handle()));

  StopManager();
  ThreadWithId successor(worker);
  parker.Release();
  waiter.join();
  if (!successor.found()) GTEST_SKIP() << "no new thread got the id " << worker;
  EXPECT_EQ(NiceOf(worker), normal);
}

}  // namespace
}  // namespace threading_test

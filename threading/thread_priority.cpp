#include "threading/thread_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace QuvUtils::Threading {
namespace {

// Nice steps per priority level: enough for a below-normal worker to yield
// clearly to the application's own threads.
constexpr int kNicePerLevel = 5;
constexpr int kHighestNice = -20;
constexpr int kLowestNice = 19;

}  // namespace

ThreadId CurrentThreadId() { return static_cast<ThreadId>(::syscall(SYS_gettid)); }

int CurrentThreadNice() {
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, 0);
  return errno == 0 ? nice : 0;
}

void SetThreadPriority(ThreadId thread, ThreadPriority priority, int normalNice) {
  const int nice = std::clamp(normalNice - static_cast<int>(priority) * kNicePerLevel, kHighestNice, kLowestNice);
  // On Linux the nice value belongs to the thread named by its id.
  static_cast<void>(::setpriority(PRIO_PROCESS, static_cast<id_t>(thread), nice));
}

}  // namespace QuvUtils::Threading

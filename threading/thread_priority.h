// Thread priorities as nice values, best effort: an unprivileged process
// may not lower a nice value, and that is not an error.
#pragma once

#include <sys/types.h>

namespace QuvUtils::Threading {

using ThreadId = pid_t;

enum class ThreadPriority : int { BelowNormal = -1, Normal = 0, AboveNormal = 1 };

ThreadId CurrentThreadId();

// The nice value of the calling thread, which threads it starts inherit.
int CurrentThreadNice();

// Gives the thread the nice value that stands for the priority, counted
// from the nice value of a thread of normal priority.
void SetThreadPriority(ThreadId thread, ThreadPriority priority, int normalNice);

}  // namespace QuvUtils::Threading

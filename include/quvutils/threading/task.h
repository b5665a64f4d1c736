// A unit of work for the background task manager.
//
// The manager never deletes a task: it calls releaseTask once, last, after
// which it never touches the task again (a task that owns itself deletes
// itself there). The calls a task receives, in order: prepareTask and
// runTask on a worker thread, or runTask alone on the thread of a
// finishTask call; quitTask on removal or when the manager stops, possibly
// while runTask runs on another thread; taskCollected when it is collected;
// releaseTask.
//
// Exceptions: a task should report its failures itself (through its own
// fields, read in taskCollected). An exception that leaves runTask inside
// finishTask ends the run as if runTask had returned: the task is finished
// and stays registered until it is collected (by collectTask,
// collectFinishedTasks, a later finishTask) or released by removeTask or
// stop, and finishTask then rethrows it to its caller. An exception that
// leaves prepareTask or runTask on a worker thread has no caller to go to:
// the process ends (std::abort) after a message on the standard error
// stream that names the task's key. quitTask, taskCollected and releaseTask
// must not throw.
#pragma once

#include <atomic>

#include "quvutils/export.h"

namespace QuvUtils {

class QUVUTILS_API Task {
 public:
  Task() = default;
  Task(const Task& other) noexcept : m_bQuit(other.m_bQuit.load(std::memory_order_relaxed)) {}
  Task& operator=(const Task& other) noexcept {
    m_bQuit.store(other.m_bQuit.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
  }

  virtual void runTask() = 0;
  virtual void taskCollected() = 0;
  virtual void releaseTask() = 0;
  virtual void prepareTask() = 0;
  // Asks a running runTask to end early; runTask looks at m_bQuit.
  virtual void quitTask();

 protected:
  // Not virtual and not public: tasks are released, never deleted through
  // this class.
  ~Task() = default;

  // Atomic because quitTask may set it while runTask reads it on another
  // thread; it reads and assigns like the bool it stands for.
  std::atomic<bool> m_bQuit{false};
};

}  // namespace QuvUtils

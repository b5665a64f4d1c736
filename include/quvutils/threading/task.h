// A unit of work for the background task manager.
//
// The manager never deletes a task: it calls releaseTask once, last, after
// which it never touches the task again (a task that owns itself deletes
// itself there). The calls a task receives, in order: prepareTask and
// runTask on a worker thread, or runTask alone on the thread of a
// finishTask call; quitTask on removal or when the manager stops, possibly
// while runTask runs on another thread; taskCollected when it is collected;
// releaseTask.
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

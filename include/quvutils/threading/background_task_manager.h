// The process's pool of low-priority worker threads that run Tasks.
//
// A task is registered under the key "category:id". Every operation that
// names a task has a second form taking a pointer as the identifier; the
// pointer stands for its address written as 16 upper-case hexadecimal
// digits, so addTask(task, pointer, ...) and hasTask(u"00007F3A5C0012F0",
// category) name the same task. A null id or category is an empty text.
//
// Usage: call start() once, add tasks, collect them (collectTask,
// collectFinishedTasks or finishTask), and call stop() before the end of the
// process. Workers run the highest priority first and, among equal
// priorities, the task added first; a priority changed while a task is
// queued takes effect at once.
//
// Hooks and the manager lock: prepareTask, runTask and taskCollected run
// without the manager's lock; quitTask and releaseTask run with it held
// when they come from removeTask or stop. The lock is recursive, so a hook
// may call the manager on its own thread, but a hook that runs with the
// lock held must not wait in finishTask for a task that is running: the
// run can only end by taking that lock.
#pragma once

#include <cstdint>

#include "quvutils/export.h"
#include "quvutils/threading/task.h"

namespace QuvUtils {

class QUVUTILS_API BackgroundTaskManager {
 public:
  // The process's manager, created (not started) by the first call, even
  // when several threads make it at once. It stays for the whole process,
  // so that workers left running when the process ends never meet a
  // destroyed manager.
  static BackgroundTaskManager& instance();

  BackgroundTaskManager(const BackgroundTaskManager&) = default;
  BackgroundTaskManager& operator=(const BackgroundTaskManager&) = default;

  // Registers and queues the task. False when the key is already registered
  // or the task is null; the task is then not touched and stays the
  // caller's.
  virtual bool addTask(Task* task, const char16_t* id, int32_t priority, const char16_t* category) = 0;
  virtual bool addTask(Task* task, const void* id, int32_t priority, const char16_t* category) = 0;

  // Unregisters the task at once and calls its quitTask. A queued or
  // finished task is released; a running one ends its run, and is then
  // collected by collectFinishedTasks or released by stop.
  virtual void removeTask(const char16_t* id, const char16_t* category) = 0;
  virtual void removeTask(const void* id, const char16_t* category) = 0;

  // Whether the key is registered: queued, running, or finished and not yet
  // collected.
  virtual bool hasTask(const char16_t* id, const char16_t* category) = 0;
  virtual bool hasTask(const void* id, const char16_t* category) = 0;

  // Makes sure the task has run, then collects it. A queued task runs on
  // the calling thread (without prepareTask); for a running one the call
  // waits until the run ends, raising the worker's priority meanwhile (the
  // worker lowers itself again when that run ends). Once stop has begun, a
  // queued task is left to stop. An exception from runTask on the calling
  // thread ends the run and is rethrown; the task stays finished and
  // registered (see task.h).
  virtual void finishTask(const char16_t* id, const char16_t* category) = 0;
  virtual void finishTask(const void* id, const char16_t* category) = 0;

  // Kept for the layout of the interface; does nothing.
  virtual void reservedOperation(uint32_t value) = 0;

  // Matters only while the task is queued.
  virtual void setTaskPriority(const char16_t* id, const char16_t* category, int32_t priority) = 0;
  virtual void setTaskPriority(const void* id, const char16_t* category, int32_t priority) = 0;

  // Calls taskCollected and releaseTask of a finished task. False when the
  // key is not registered or its task has not finished.
  virtual bool collectTask(const char16_t* id, const char16_t* category) = 0;
  virtual bool collectTask(const void* id, const char16_t* category) = 0;

  // Starts max(1, P - 1) workers, P being the processors this process may
  // run on.
  virtual void start() = 0;
  // Asks running tasks to quit, those on workers and those that finishTask
  // callers run, joins the workers, waits until the runs on callers' threads
  // have ended (each such caller then collects its own task), and releases
  // every task still held, each once: queued tasks without running them,
  // finished ones without taskCollected. Only start may follow.
  virtual void stop() = 0;
  // Collects every finished task in the order they finished.
  virtual void collectFinishedTasks() = 0;

 protected:
  BackgroundTaskManager() = default;
  ~BackgroundTaskManager() = default;
};

}  // namespace QuvUtils

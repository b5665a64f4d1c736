// The one implementation of the background task manager.
//
// One recursive lock guards everything below; it is recursive so that a
// task's hooks that run with it held may call the manager again. Every
// record lives in exactly one of: the pending queue (queued), a worker or
// the list of runs on finishTask callers (running), the finished queue
// (finished); registered records are also in the task table.
//
// Workers that find the queue empty watch it for a moment before they
// sleep, at most a few at a time, so that tasks added in quick succession
// need no wake-up and an idle pool still sleeps. While a worker watches
// with its handoff open, adding hands it the task that any worker would
// take next (the new one, or the first queued one), so that a stream of
// tasks costs the workers no lock; they take the queue under the lock only
// once adding pauses. Workers list the end of every run in a log of their
// own, without the lock; the holds of the application's threads end the
// listed runs first (but adding's, which does not look at them), so that to
// them every run looks ended as soon as it was listed. A worker that takes
// a task from a queue that stays full wakes the next sleeper.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "quvutils/threading/background_task_manager.h"
#include "threading/cache_line.h"
#include "threading/manager_lock.h"
#include "threading/pending_queue.h"
#include "threading/record_list.h"
#include "threading/record_pool.h"
#include "threading/task_key.h"
#include "threading/task_record.h"
#include "threading/task_table.h"

namespace QuvUtils::Threading {

class BackgroundTaskManagerImp final : public BackgroundTaskManager {
 public:
  BackgroundTaskManagerImp() = default;
  // Frees the bookkeeping only: neither stops workers nor releases tasks.
  ~BackgroundTaskManagerImp();

  BackgroundTaskManagerImp(const BackgroundTaskManagerImp&) = delete;
  BackgroundTaskManagerImp& operator=(const BackgroundTaskManagerImp&) = delete;

  bool addTask(Task* task, const char16_t* id, int32_t priority, const char16_t* category) override;
  bool addTask(Task* task, const void* id, int32_t priority, const char16_t* category) override;
  void removeTask(const char16_t* id, const char16_t* category) override;
  void removeTask(const void* id, const char16_t* category) override;
  bool hasTask(const char16_t* id, const char16_t* category) override;
  bool hasTask(const void* id, const char16_t* category) override;
  void finishTask(const char16_t* id, const char16_t* category) override;
  void finishTask(const void* id, const char16_t* category) override;
  void reservedOperation(uint32_t value) override;
  void setTaskPriority(const char16_t* id, const char16_t* category, int32_t priority) override;
  void setTaskPriority(const void* id, const char16_t* category, int32_t priority) override;
  bool collectTask(const char16_t* id, const char16_t* category) override;
  bool collectTask(const void* id, const char16_t* category) override;
  void start() override;
  void stop() override;
  void collectFinishedTasks() override;

 private:
  using Lock = std::unique_lock<ManagerLock>;

  // What a worker does after it looked at the queue.
  enum class WorkerStep { Run, Watch, Sleep, Exit };

  bool AddTask(Task* task, TaskKey key, int32_t priority);
  void RemoveTask(const TaskKey& key);
  bool HasTask(const TaskKey& key);
  void FinishTask(const TaskKey& key);
  void SetTaskPriority(const TaskKey& key, int32_t priority);
  bool CollectTask(const TaskKey& key);

  // Takes the lock and ends the runs listed without it.
  Lock Hold();

  // The helpers below expect the lock held.
  TaskRecord* Find(const TaskKey& key) const { return m_table.Find(key.text(), key.hash()); }
  bool IsRegistered(const TaskRecord& record) const;
  void Unregister(TaskRecord& record);
  // Takes the task handed to the worker or the next queued one, or tells it
  // to watch the queue (if it has not just done so and few others watch),
  // to sleep, or to end once stop has begun.
  WorkerStep TakeTask(Lock& lock, WorkerRecord& worker, bool watched, TaskRecord*& taken);
  void SetWorkerState(WorkerRecord& worker, WorkerState state);
  // A watching worker that is still looking, chosen to be handed a task;
  // null when there is none.
  WorkerRecord* OpenWatcher(int64_t nowTicks);
  // Marks the record running on the watching worker and hands it over.
  void HandTask(WorkerRecord& worker, TaskRecord& record);
  // Hands the first queued tasks to the watchers that may take one.
  void HandQueuedTasks(int64_t nowTicks);
  // Lists the worker among those that a task may be handed to, once its
  // handoff is open.
  void ListAsWatcher(WorkerRecord& worker);
  // Closes the worker's handoff; returns the task handed to it since it
  // last looked, if any.
  TaskRecord* StopWatching(WorkerRecord& worker);
  // No listed worker watches with its handoff open: the watchers run
  // tasks, have lost their processors, or have not begun to watch.
  bool WatchersFellSilent(int64_t nowTicks) const;
  // The worker watches with its handoff open and has said so lately.
  static bool StillWatching(const WorkerRecord& worker, int64_t nowTicks);
  // Called under the lock once the record's run has ended; the worker that
  // ran it, if any, has not ended, since it ends only under the lock.
  void EndRun(TaskRecord& record);
  void EndListedRuns();
  // Ends the runs that one worker listed, in the order it listed them.
  void EndRunsListedBy(WorkerRecord& worker);
  // Chooses the first sleeping worker, if any, to wake once the lock is
  // released; it counts as searching from now on.
  void WakeWorker(Lock& lock);
  // Frees a record that is in no queue and no table, unless a finishTask
  // caller still waits on it; that caller then frees it. Copy what the
  // record holds before.
  void Retire(TaskRecord& record);
  // Gives a finished, unregistered record its last calls without the lock
  // and frees it. Returns with the lock released.
  void ReleaseCollected(Lock& lock, TaskRecord& record, bool notifyCollected);
  // Empties every container; returns the records whose task is still held.
  std::vector<TaskRecord*> TakeHeldRecords();

  // Returns when a task is handed to the worker, when stop begins, after a
  // while, or with true when queued tasks wait for the worker to take them
  // under the lock. Needs no lock.
  bool WatchForWork(WorkerRecord& worker);
  // Watches, and runs the tasks handed to the worker meanwhile, listing
  // their ends. Returns with the lock taken when queued tasks wait for the
  // worker; false when nothing was handed to it.
  bool RunHandedTasks(WorkerRecord& worker, Lock& lock);
  // Lists a run that ended on the worker, for the next hold of the lock.
  void ListEndedRun(WorkerRecord& worker, TaskRecord& record);
  void StartWorker();
  void RunWorker(WorkerRecord& worker);
  // A task that throws on a worker ends the process: there is no caller to
  // hand the exception to.
  static void RunOnWorker(TaskRecord& record);

  ManagerLock m_lock;
  // Signalled when a run that a caller waits for ends; stop waits on it
  // for the runs on callers' threads.
  std::condition_variable_any m_runEnded;
  PendingQueue m_pending;
  TaskTable m_table;
  RecordPool m_records;
  RecordList m_finished;
  RecordList m_runsOnCallers;
  std::vector<std::unique_ptr<WorkerRecord>> m_workers;
  // The workers that a task may be handed to once their handoff is open:
  // those that watch, and those that run a task and will watch after it
  // until they come back to the lock. Room for every worker is reserved
  // when they start.
  std::vector<WorkerRecord*> m_watchers;
  // Where the next look for a watcher to hand a task to begins.
  size_t m_nextWatcher = 0;
  // The workers in each state, so that adding to a busy pool decides
  // without looking at each worker.
  size_t m_searchingWorkers = 0;
  size_t m_sleepingWorkers = 0;
  // What workers read or write without the lock, each on a line of its own
  // away from what the holder of the lock writes, so that neither side
  // moves the other's lines.
  //
  // From the start of stop to its end; read by watching workers.
  alignas(kCacheLineSize) std::atomic<bool> m_stopping{false};
  // finishTask callers that wait for a run on a worker: a worker that lists
  // an ended run while one waits takes the lock to end it.
  std::atomic<uint32_t> m_runWaiters{0};
  // Raised when a worker lists a run it ended without the lock.
  alignas(kCacheLineSize) std::atomic<bool> m_runsListed{false};
  // Wake-ups decided under the lock and sent after it; stop frees no
  // worker record while one is on its way.
  alignas(kCacheLineSize) std::atomic<uint32_t> m_wakesInFlight{0};
  alignas(kCacheLineSize) uint64_t m_nextAddedOrder = 0;
  // The nice value of the thread that started the workers.
  int m_normalNice = 0;
};

}  // namespace QuvUtils::Threading

// The one implementation of the background task manager.
//
// One recursive lock guards everything below; it is recursive so that a
// task's hooks that run with it held may call the manager again. Every
// record lives in exactly one of: the pending queue (queued), a worker or a
// finishTask caller (running), the finished queue (finished); registered
// records are also in the task table.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "quvutils/threading/background_task_manager.h"
#include "threading/finished_queue.h"
#include "threading/pending_queue.h"
#include "threading/spinning_recursive_mutex.h"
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
  using Lock = std::unique_lock<SpinningRecursiveMutex>;

  bool AddTask(Task* task, TaskKey key, int32_t priority);
  void RemoveTask(const TaskKey& key);
  bool HasTask(const TaskKey& key);
  void FinishTask(const TaskKey& key);
  void SetTaskPriority(const TaskKey& key, int32_t priority);
  bool CollectTask(const TaskKey& key);

  // The helpers below expect the lock held.
  TaskRecord* Find(const TaskKey& key) const { return m_table.Find(key.text, key.hash); }
  bool IsRegistered(const TaskRecord& record) const;
  void Unregister(TaskRecord& record);
  // Null when the queue is empty; the worker then falls asleep if it may.
  TaskRecord* TakeTask(WorkerRecord& worker, bool mayFallAsleep);
  void EndRun(TaskRecord& record);
  // The first sleeping worker, to wake for a task just queued; it counts as
  // awake from now on. Null when no worker sleeps.
  WorkerRecord* ChooseWorkerToWake();
  // Ownership of a record that is in no queue and no table, unless a
  // finishTask caller still waits on it; that caller then frees it.
  static std::unique_ptr<TaskRecord> Retire(TaskRecord& record);
  // Gives a finished, unregistered record its last calls without the lock
  // and frees it. Returns with the lock released.
  static void ReleaseCollected(Lock& lock, TaskRecord& record, bool notifyCollected);
  // Empties every container; returns the records whose task is still held.
  std::vector<TaskRecord*> TakeHeldRecords();

  // Returns when a task seems queued, or after a while. Needs no lock.
  void WatchForWork() const;
  void StartWorker();
  void RunWorker(WorkerRecord& worker);

  SpinningRecursiveMutex m_lock;
  std::condition_variable_any m_runEnded;
  PendingQueue m_pending;
  TaskTable m_table;
  FinishedQueue m_finished;
  std::vector<std::unique_ptr<WorkerRecord>> m_workers;
  // The workers marked asleep, so that adding to a busy pool finds none
  // without looking at each.
  size_t m_sleepingWorkers = 0;
  uint64_t m_nextAddedOrder = 0;
  // The nice value of the thread that started the workers.
  int m_normalNice = 0;
};

}  // namespace QuvUtils::Threading

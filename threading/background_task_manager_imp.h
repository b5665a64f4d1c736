// The one implementation of the background task manager.
//
// One recursive lock guards everything below; it is recursive so that a
// task's hooks that run with it held may call the manager again. Every
// record lives in exactly one of: the pending queue (queued), a worker or a
// finishTask caller (running), the finished queue (finished); registered
// records are also in the task table, whose keys view the records' own keys.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "quvutils/threading/background_task_manager.h"
#include "threading/finished_queue.h"
#include "threading/pending_queue.h"
#include "threading/task_record.h"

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
  using Lock = std::unique_lock<std::recursive_mutex>;
  using TaskTable = std::map<std::u16string_view, TaskRecord*, std::less<>>;

  bool AddTask(Task* task, std::u16string key, int32_t priority);
  void RemoveTask(std::u16string_view key);
  bool HasTask(std::u16string_view key);
  void FinishTask(std::u16string_view key);
  void SetTaskPriority(std::u16string_view key, int32_t priority);
  bool CollectTask(std::u16string_view key);

  // The helpers below expect the lock held.
  TaskRecord* Find(std::u16string_view key) const;
  bool IsRegistered(const TaskRecord& record) const;
  void Unregister(const TaskRecord& record);
  TaskRecord* TakeTask(WorkerRecord& worker);
  void EndRun(TaskRecord& record);
  // The idle worker to wake for a task just queued, marked woken; null
  // when every worker is busy or already woken.
  WorkerRecord* ChooseWorkerToWake();
  // Ownership of a record that is in no queue and no table, unless a
  // finishTask caller still waits on it; that caller then frees it.
  static std::unique_ptr<TaskRecord> Retire(TaskRecord& record);
  // Gives a finished, unregistered record its last calls without the lock
  // and frees it. Returns with the lock released.
  static void ReleaseCollected(Lock& lock, TaskRecord& record, bool notifyCollected);
  // Empties every container; returns the records whose task is still held.
  std::vector<TaskRecord*> TakeHeldRecords();

  void StartWorker();
  void RunWorker(WorkerRecord& worker);

  std::recursive_mutex m_lock;
  std::condition_variable_any m_runEnded;
  PendingQueue m_pending;
  TaskTable m_table;
  FinishedQueue m_finished;
  std::vector<std::unique_ptr<WorkerRecord>> m_workers;
  uint64_t m_nextAddedOrder = 0;
  // The nice value of the thread that started the workers.
  int m_normalNice = 0;
};

}  // namespace QuvUtils::Threading

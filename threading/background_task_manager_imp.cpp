#include "threading/background_task_manager_imp.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <thread>

#include "threading/processor_count.h"
#include "threading/task_key.h"

namespace QuvUtils::Threading {
namespace {

// One processor is left to the application's own threads.
constexpr unsigned WorkerCountFor(unsigned processors) { return processors > 1 ? processors - 1 : 1; }

// How often a worker that found the queue empty looks again, yielding its
// processor in between, before it goes to sleep.
constexpr int kWatchesBeforeSleep = 64;

}  // namespace

BackgroundTaskManagerImp::~BackgroundTaskManagerImp() {
  for (TaskRecord* record : TakeHeldRecords()) delete record;
}

// The public forms build the key and defer to the forms by key.

bool BackgroundTaskManagerImp::addTask(Task* task, const char16_t* id, int32_t priority, const char16_t* category) {
  return AddTask(task, MakeTaskKey(category, id), priority);
}
bool BackgroundTaskManagerImp::addTask(Task* task, const void* id, int32_t priority, const char16_t* category) {
  return AddTask(task, MakeTaskKey(category, id), priority);
}
void BackgroundTaskManagerImp::removeTask(const char16_t* id, const char16_t* category) {
  RemoveTask(MakeTaskKey(category, id));
}
void BackgroundTaskManagerImp::removeTask(const void* id, const char16_t* category) {
  RemoveTask(MakeTaskKey(category, id));
}
bool BackgroundTaskManagerImp::hasTask(const char16_t* id, const char16_t* category) {
  return HasTask(MakeTaskKey(category, id));
}
bool BackgroundTaskManagerImp::hasTask(const void* id, const char16_t* category) {
  return HasTask(MakeTaskKey(category, id));
}
void BackgroundTaskManagerImp::finishTask(const char16_t* id, const char16_t* category) {
  FinishTask(MakeTaskKey(category, id));
}
void BackgroundTaskManagerImp::finishTask(const void* id, const char16_t* category) {
  FinishTask(MakeTaskKey(category, id));
}
void BackgroundTaskManagerImp::reservedOperation(uint32_t) {}
void BackgroundTaskManagerImp::setTaskPriority(const char16_t* id, const char16_t* category, int32_t priority) {
  SetTaskPriority(MakeTaskKey(category, id), priority);
}
void BackgroundTaskManagerImp::setTaskPriority(const void* id, const char16_t* category, int32_t priority) {
  SetTaskPriority(MakeTaskKey(category, id), priority);
}
bool BackgroundTaskManagerImp::collectTask(const char16_t* id, const char16_t* category) {
  return CollectTask(MakeTaskKey(category, id));
}
bool BackgroundTaskManagerImp::collectTask(const void* id, const char16_t* category) {
  return CollectTask(MakeTaskKey(category, id));
}

bool BackgroundTaskManagerImp::AddTask(Task* task, TaskKey key, int32_t priority) {
  if (!task) return false;
  // Built before the lock is taken, and freed after it is released when the
  // key turns out to be taken.
  auto record = std::make_unique<TaskRecord>(task, std::move(key.text), priority);
  record->keyHash = key.hash;
  Lock lock(m_lock);
  const bool inserted = m_table.Insert(record.get());
  if (inserted) {
    record->addedOrder = m_nextAddedOrder++;
    try {
      m_pending.Push(record.get());
    } catch (...) {
      m_table.Remove(record.get());
      throw;
    }
    record.release();
  }
  // Set under the lock: once it is released, stop may join the chosen
  // worker and free its record (a task that adds tasks while stop runs).
  if (WorkerRecord* woken = ChooseWorkerToWake()) woken->wake.Set();
  return inserted;
}

void BackgroundTaskManagerImp::RemoveTask(const TaskKey& key) {
  std::unique_ptr<TaskRecord> retired;  // freed once the lock is released
  Lock lock(m_lock);
  TaskRecord* record = Find(key);
  if (!record) return;
  Unregister(*record);
  if (record->state == TaskState::Running) {
    // The run goes on; its end renames the record out of every key.
    record->removed = true;
    record->task->quitTask();
    return;
  }
  // Out of its queue before the hooks run, so that a hook calling the
  // manager again cannot reach the record a second time.
  if (record->state == TaskState::Queued)
    m_pending.Remove(record);
  else
    m_finished.Remove(record);
  Task* task = record->task;
  retired = Retire(*record);
  task->quitTask();
  task->releaseTask();
}

bool BackgroundTaskManagerImp::HasTask(const TaskKey& key) {
  Lock lock(m_lock);
  return Find(key) != nullptr;
}

void BackgroundTaskManagerImp::FinishTask(const TaskKey& key) {
  Lock lock(m_lock);
  TaskRecord* record = Find(key);
  if (!record) return;
  record->waited = true;
  switch (record->state) {
    case TaskState::Queued:
      // No worker will take it now: it runs here, without prepareTask.
      m_pending.Remove(record);
      record->state = TaskState::Running;
      lock.unlock();
      record->task->runTask();
      lock.lock();
      EndRun(*record);
      break;
    case TaskState::Running: {
      // On a worker, the worker runs above normal until the wait ends; on
      // the thread of another finishTask call it keeps its priority.
      std::optional<ThreadId> boosted;
      if (record->worker) {
        boosted = record->worker->threadId;
        SetThreadPriority(*boosted, ThreadPriority::AboveNormal, m_normalNice);
      }
      ++record->waiters;
      m_runEnded.wait(lock, [record] { return record->state == TaskState::Finished; });
      if (boosted) SetThreadPriority(*boosted, ThreadPriority::BelowNormal, m_normalNice);
      --record->waiters;
      if (record->retired) {
        // Collected by another caller while this one waited.
        if (record->waiters == 0) delete record;
        return;
      }
      break;
    }
    case TaskState::Finished:
      break;
  }
  // Only this call's own record: the key may name a newer task by now, or
  // none when the record was removed while it ran.
  if (!IsRegistered(*record)) return;
  Unregister(*record);
  m_finished.Remove(record);
  ReleaseCollected(lock, *record, !record->removed);
}

void BackgroundTaskManagerImp::SetTaskPriority(const TaskKey& key, int32_t priority) {
  Lock lock(m_lock);
  TaskRecord* record = Find(key);
  if (!record) return;
  record->priority = priority;
  if (record->state == TaskState::Queued) m_pending.Reorder(record);
}

bool BackgroundTaskManagerImp::CollectTask(const TaskKey& key) {
  Lock lock(m_lock);
  TaskRecord* record = Find(key);
  if (!record || record->state != TaskState::Finished) return false;
  Unregister(*record);
  m_finished.Remove(record);
  ReleaseCollected(lock, *record, !record->removed);
  return true;
}

void BackgroundTaskManagerImp::collectFinishedTasks() {
  Lock lock(m_lock);
  while (TaskRecord* record = m_finished.PopFront()) {
    // A record removed while it ran is registered no more.
    m_table.Remove(record);
    ReleaseCollected(lock, *record, true);
    lock.lock();
  }
}

void BackgroundTaskManagerImp::start() {
  const unsigned count = WorkerCountFor(AvailableProcessorCount());
  {
    Lock lock(m_lock);
    m_normalNice = CurrentThreadNice();
    // Room for every worker up front: a started thread must always find
    // its place in the list, without an allocation that could fail.
    m_workers.reserve(m_workers.size() + count);
  }
  for (unsigned started = 0; started < count; ++started) StartWorker();
}

void BackgroundTaskManagerImp::StartWorker() {
  // Held until the worker is in the list, which its first look at the queue
  // needs.
  Lock lock(m_lock);
  auto worker = std::make_unique<WorkerRecord>();
  try {
    worker->thread = std::thread([this, record = worker.get()] { RunWorker(*record); });
  } catch (const std::system_error&) {
    return;  // the pool stays smaller
  }
  m_workers.push_back(std::move(worker));
}

void BackgroundTaskManagerImp::RunWorker(WorkerRecord& worker) {
  {
    Lock lock(m_lock);
    worker.threadId = CurrentThreadId();
    SetThreadPriority(worker.threadId, ThreadPriority::BelowNormal, m_normalNice);
  }
  // Ending one run and taking the next task share one hold of the lock.
  TaskRecord* ended = nullptr;
  bool watched = false;
  for (;;) {
    TaskRecord* record;
    {
      Lock lock(m_lock);
      if (ended) EndRun(*ended);
      if (!worker.running) return;
      record = TakeTask(worker, watched);
    }
    ended = record;
    if (record) {
      watched = false;
      // A running record is freed by no one but the worker that ends its run.
      record->task->prepareTask();
      record->task->runTask();
    } else if (!watched) {
      WatchForWork();
      watched = true;
    } else {
      worker.wake.Wait();
      watched = false;
    }
  }
}

void BackgroundTaskManagerImp::stop() {
  {
    Lock lock(m_lock);
    for (const auto& worker : m_workers) {
      if (worker->task) worker->task->task->quitTask();
      worker->running = false;
      worker->wake.Set();
    }
  }
  for (;;) {
    std::unique_ptr<WorkerRecord> worker;
    {
      Lock lock(m_lock);
      if (m_workers.empty()) break;
      worker = std::move(m_workers.front());
      m_workers.erase(m_workers.begin());
      // Its running flag is clear, so it takes no task and sleeps no more.
      if (worker->asleep) --m_sleepingWorkers;
    }
    worker->thread.join();
  }
  Lock lock(m_lock);
  for (TaskRecord* record : TakeHeldRecords()) {
    Task* task = record->task;
    const std::unique_ptr<TaskRecord> retired = Retire(*record);
    task->releaseTask();
  }
}

bool BackgroundTaskManagerImp::IsRegistered(const TaskRecord& record) const {
  return m_table.Find(record.key, record.keyHash) == &record;
}

void BackgroundTaskManagerImp::Unregister(TaskRecord& record) { m_table.Remove(&record); }

void BackgroundTaskManagerImp::WatchForWork() const {
  // Tasks added in quick succession find a worker still watching and need
  // no wake-up: sleeping and waking cost two system calls and two switches
  // of thread per task.
  for (int look = 0; look < kWatchesBeforeSleep && m_pending.SeemsEmpty(); ++look) std::this_thread::yield();
}

TaskRecord* BackgroundTaskManagerImp::TakeTask(WorkerRecord& worker, bool mayFallAsleep) {
  if (m_pending.empty()) {
    if (!mayFallAsleep) return nullptr;
    // Reset under the lock and waited on outside it: a task added in
    // between sets the event again.
    worker.wake.Reset();
    if (!worker.asleep) {
      worker.asleep = true;
      ++m_sleepingWorkers;
    }
    return nullptr;
  }
  // Awake without a wake-up of its own (at stop, or woken late for a task
  // that another worker took).
  if (worker.asleep) {
    worker.asleep = false;
    --m_sleepingWorkers;
  }
  TaskRecord* record = m_pending.PopFirst();
  record->state = TaskState::Running;
  record->worker = &worker;
  worker.task = record;
  return record;
}

void BackgroundTaskManagerImp::EndRun(TaskRecord& record) {
  if (record.waited) m_runEnded.notify_all();
  if (record.removed) record.key = kRemovedTaskKey;
  m_finished.PushBack(&record);
  record.state = TaskState::Finished;
  if (record.worker) {
    record.worker->task = nullptr;
    record.worker = nullptr;
  }
}

WorkerRecord* BackgroundTaskManagerImp::ChooseWorkerToWake() {
  // One worker per call: an awake worker keeps taking tasks until the
  // queue is empty. A worker already woken but not yet back for its task
  // does not count, or tasks added in a burst would all wake the same
  // worker and leave the others asleep beside a full queue.
  if (m_sleepingWorkers == 0) return nullptr;
  const auto sleeping =
      std::find_if(m_workers.begin(), m_workers.end(), [](const auto& worker) { return worker->asleep; });
  (*sleeping)->asleep = false;
  --m_sleepingWorkers;
  return sleeping->get();
}

std::unique_ptr<TaskRecord> BackgroundTaskManagerImp::Retire(TaskRecord& record) {
  if (record.waiters == 0) return std::unique_ptr<TaskRecord>(&record);
  record.retired = true;
  return nullptr;
}

void BackgroundTaskManagerImp::ReleaseCollected(Lock& lock, TaskRecord& record, bool notifyCollected) {
  Task* task = record.task;
  const std::unique_ptr<TaskRecord> retired = Retire(record);
  lock.unlock();
  if (notifyCollected) task->taskCollected();
  task->releaseTask();
}

std::vector<TaskRecord*> BackgroundTaskManagerImp::TakeHeldRecords() {
  std::vector<TaskRecord*> held = m_table.TakeAll();
  // Records removed while they ran are in no table, but still hold a task.
  while (TaskRecord* record = m_finished.PopFront())
    if (record->removed) held.push_back(record);
  m_pending.Clear();
  return held;
}

}  // namespace QuvUtils::Threading

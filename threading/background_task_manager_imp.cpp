#include "threading/background_task_manager_imp.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "threading/processor_count.h"
#include "threading/processor_pause.h"
#include "threading/task_key.h"

namespace QuvUtils::Threading {
namespace {

// One processor is left to the application's own threads.
constexpr unsigned WorkerCountFor(unsigned processors) { return processors > 1 ? processors - 1 : 1; }

// How long a worker that found the queue empty watches it before it
// sleeps: longer than the gaps between tasks added in a burst, far shorter
// than anything an idle process would notice.
constexpr auto kWatchTime = std::chrono::microseconds(50);
// Looks at the queue between two looks at the clock.
constexpr int kWatchesPerClockRead = 16;
// A watcher handed no task for this long while tasks are queued takes them
// under the lock: adding has paused. Longer than the gaps between tasks
// added in a burst, far shorter than a task that is worth a thread.
constexpr auto kAddingPause = std::chrono::microseconds(2);
// A watcher that has not said for this long that it is still looking has
// most likely lost its processor to another thread.
constexpr auto kWatcherSilence = std::chrono::microseconds(20);
// How often a watcher says that it is still looking.
constexpr auto kStampInterval = std::chrono::microseconds(4);

// Workers watching the queue at once; more would only fight over each new
// task.
constexpr size_t kMaxSearchingWorkers = 2;
// Finished records taken off the queue under one hold of the lock.
constexpr size_t kCollectBatch = 256;

int64_t NowTicks() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

// The key as printable ASCII, other units as \uXXXX.
std::string PrintableKey(std::u16string_view key) {
  constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::string printable;
  for (const char16_t unit : key) {
    if (unit >= 0x20 && unit < 0x7F && unit != u'\\') {
      printable += static_cast<char>(unit);
      continue;
    }
    printable += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) printable += kHexDigits[(unit >> shift) & 0xF];
  }
  return printable;
}

[[noreturn]] void EndProcessForFailedTask(std::u16string_view key, const char* what) {
  std::fprintf(stderr, "quvutils: the background task \"%s\" threw an exception on a worker thread: %s\n",
               PrintableKey(key).c_str(), what ? what : "(not a std::exception)");
  std::fflush(stderr);
  std::abort();
}

}  // namespace

BackgroundTaskManagerImp::~BackgroundTaskManagerImp() {
  for (TaskRecord* record : TakeHeldRecords()) m_records.Recycle(record);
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
  // Adding does not depend on whether other runs have ended, so the runs
  // listed meanwhile are left to the next collecting, which ends them in
  // one go.
  Lock lock(m_lock);
  if (Find(key)) return false;
  TaskRecord* record = m_records.Make(task, std::move(key), priority);
  try {
    m_table.Add(record);
  } catch (...) {
    m_records.Recycle(record);
    throw;
  }
  record->addedOrder = m_nextAddedOrder++;
  // A watching worker gets the task that any worker would take next: the
  // new one when the queue is empty, the first queued one otherwise.
  // The clock is read once, and not at all without watchers.
  const int64_t now = m_watchers.empty() ? 0 : NowTicks();
  WorkerRecord* const watcher = OpenWatcher(now);
  if (watcher && m_pending.empty()) {
    HandTask(*watcher, *record);
    return true;
  }
  try {
    m_pending.Push(record);
  } catch (...) {
    m_table.Remove(record);
    m_records.Recycle(record);
    throw;
  }
  if (watcher) {
    HandTask(*watcher, *m_pending.PopFirst());
    HandQueuedTasks(now);
    return true;
  }
  // A watching worker will take the task by itself, unless it has lost
  // its processor. A worker busy with a run may not come back for long, so
  // then one more searches.
  if (m_searchingWorkers < kMaxSearchingWorkers && WatchersFellSilent(now)) WakeWorker(lock);
  return true;
}

void BackgroundTaskManagerImp::RemoveTask(const TaskKey& key) {
  Lock lock = Hold();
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
  Retire(*record);
  task->quitTask();
  task->releaseTask();
}

bool BackgroundTaskManagerImp::HasTask(const TaskKey& key) {
  Lock lock = Hold();
  return Find(key) != nullptr;
}

void BackgroundTaskManagerImp::FinishTask(const TaskKey& key) {
  Lock lock = Hold();
  TaskRecord* record = Find(key);
  if (!record) return;
  switch (record->state) {
    case TaskState::Queued: {
      // Once stop has begun, queued tasks are released without running.
      if (m_stopping.load(std::memory_order_relaxed)) return;
      // No worker will take it now: it runs here, without prepareTask.
      record->waited = true;
      m_pending.Remove(record);
      record->state = TaskState::Running;
      m_runsOnCallers.PushBack(record);
      std::exception_ptr failure;
      lock.unlock();
      try {
        record->task->runTask();
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      EndListedRuns();
      m_runsOnCallers.Remove(record);
      EndRun(*record);
      // Finished and still registered: collected like any other.
      if (failure) std::rethrow_exception(failure);
      break;
    }
    case TaskState::Running:
      record->waited = true;
      // Counted before looking at the listed runs again, so that a run
      // that ends on a worker is either seen now or ended for this waiter.
      m_runWaiters.fetch_add(1);
      EndListedRuns();
      if (record->state == TaskState::Running) {
        // On a worker, the worker runs above normal until the run ends; on
        // the thread of another finishTask call it keeps its priority.
        if (WorkerRecord* worker = record->worker) {
          SetThreadPriority(worker->threadId, ThreadPriority::AboveNormal, m_normalNice);
          worker->boosted = true;
        }
        ++record->waiters;
        m_runEnded.wait(lock, [record] { return record->state == TaskState::Finished; });
        --record->waiters;
      }
      m_runWaiters.fetch_sub(1);
      if (record->retired) {
        // Collected by another caller while this one waited.
        if (record->waiters == 0) m_records.Recycle(record);
        return;
      }
      break;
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
  Lock lock = Hold();
  TaskRecord* record = Find(key);
  if (!record) return;
  record->priority = priority;
  if (record->state == TaskState::Queued) m_pending.Reorder(record);
}

bool BackgroundTaskManagerImp::CollectTask(const TaskKey& key) {
  Lock lock = Hold();
  TaskRecord* record = Find(key);
  if (!record || record->state != TaskState::Finished) return false;
  Unregister(*record);
  m_finished.Remove(record);
  ReleaseCollected(lock, *record, !record->removed);
  return true;
}

void BackgroundTaskManagerImp::collectFinishedTasks() {
  // In batches: one hold of the lock takes many records, and their hooks
  // then run without it, in the order the runs ended. Tasks that finish
  // meanwhile are collected too, as if taken one by one.
  for (;;) {
    std::array<Task*, kCollectBatch> batch;
    size_t count = 0;
    {
      Lock lock = Hold();
      // Watchers wait while the lock is held for long; they get the queue.
      if (!m_pending.empty() && !m_watchers.empty()) HandQueuedTasks(NowTicks());
      for (; count < kCollectBatch; ++count) {
        TaskRecord* record = m_finished.PopFront();
        if (!record) break;
        // A record removed while it ran is registered no more.
        m_table.Remove(record);
        batch[count] = record->task;
        Retire(*record);
      }
    }
    if (count == 0) return;
    for (size_t index = 0; index < count; ++index) {
      batch[index]->taskCollected();
      batch[index]->releaseTask();
    }
  }
}

void BackgroundTaskManagerImp::start() {
  const unsigned count = WorkerCountFor(AvailableProcessorCount());
  {
    Lock lock = Hold();
    m_normalNice = CurrentThreadNice();
    // Room for every worker up front: a started thread must always find
    // its place in the list, without an allocation that could fail.
    m_workers.reserve(m_workers.size() + count);
    m_watchers.reserve(m_workers.capacity());
  }
  for (unsigned started = 0; started < count; ++started) StartWorker();
}

void BackgroundTaskManagerImp::StartWorker() {
  // Held until the worker is in the list, which its first look at the queue
  // needs.
  Lock lock = Hold();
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
    const Lock lock(m_lock);
    worker.threadId = CurrentThreadId();
    SetThreadPriority(worker.threadId, ThreadPriority::BelowNormal, m_normalNice);
  }
  // Every run a worker ends is listed, so that runs end in the order they
  // ended, and a worker's hold of the lock only takes its next task.
  TaskRecord* ended = nullptr;
  bool watched = false;
  // Held already when the worker took it while watching.
  Lock lock(m_lock, std::defer_lock);
  for (;;) {
    if (ended) ListEndedRun(worker, *ended);
    TaskRecord* record = nullptr;
    if (!lock.owns_lock()) lock.lock();
    const WorkerStep step = TakeTask(lock, worker, watched, record);
    if (lock.owns_lock()) lock.unlock();
    ended = record;
    switch (step) {
      case WorkerStep::Exit:
        return;
      case WorkerStep::Run:
        // A running record is freed by no one but the worker that ends its
        // run.
        RunOnWorker(*record);
        watched = false;
        // Listed as a watcher, it waits for the next task to be handed to
        // it, so that the lock stays with the adding thread.
        if (worker.watching && !m_stopping.load(std::memory_order_relaxed)) {
          ListEndedRun(worker, *record);
          ended = nullptr;
          worker.handoff.store(Handoff::Open, std::memory_order_release);
          watched = !RunHandedTasks(worker, lock);
        }
        break;
      case WorkerStep::Watch:
        // A worker that watched and still finds nothing (another worker
        // took the task) sleeps: spinning workers beyond the one that
        // takes the next task only fight over the lock.
        watched = !RunHandedTasks(worker, lock);
        break;
      case WorkerStep::Sleep:
        worker.wake.Wait();
        watched = false;
        break;
    }
  }
}

void BackgroundTaskManagerImp::RunOnWorker(TaskRecord& record) {
  try {
    record.task->prepareTask();
    record.task->runTask();
  } catch (const std::exception& error) {
    EndProcessForFailedTask(record.key.text(), error.what());
  } catch (...) {
    EndProcessForFailedTask(record.key.text(), nullptr);
  }
}

void BackgroundTaskManagerImp::stop() {
  {
    Lock lock = Hold();
    m_stopping.store(true, std::memory_order_relaxed);
    for (const auto& worker : m_workers) {
      if (worker->task) worker->task->task->quitTask();
      worker->running = false;
      worker->wake.Set();
    }
    for (TaskRecord* record = m_runsOnCallers.first(); record; record = RecordList::next(record))
      record->task->quitTask();
  }
  for (;;) {
    std::unique_ptr<WorkerRecord> worker;
    {
      Lock lock = Hold();
      if (m_workers.empty()) break;
      worker = std::move(m_workers.front());
      m_workers.erase(m_workers.begin());
    }
    worker->thread.join();
    // A wake-up chosen while the worker was still listed may not have left
    // yet; the record must outlive it.
    while (m_wakesInFlight.load(std::memory_order_acquire) != 0) std::this_thread::yield();
  }
  Lock lock = Hold();
  // A record that a finishTask caller runs is the caller's until its run
  // ends; the caller then collects it itself.
  m_runEnded.wait(lock, [this] { return m_runsOnCallers.empty(); });
  for (TaskRecord* record : TakeHeldRecords()) {
    Task* task = record->task;
    Retire(*record);
    task->releaseTask();
  }
  m_searchingWorkers = 0;
  m_sleepingWorkers = 0;
  m_watchers.clear();
  m_stopping.store(false, std::memory_order_relaxed);
}

bool BackgroundTaskManagerImp::IsRegistered(const TaskRecord& record) const {
  return m_table.Find(record.key.text(), record.key.hash()) == &record;
}

void BackgroundTaskManagerImp::Unregister(TaskRecord& record) { m_table.Remove(&record); }

bool BackgroundTaskManagerImp::WatchForWork(WorkerRecord& worker) {
  // Tasks added in quick succession find a worker still watching and need
  // no wake-up: sleeping and waking cost two system calls and two switches
  // of thread per task.
  const auto start = std::chrono::steady_clock::now();
  worker.lastLook.store(start.time_since_epoch().count(), std::memory_order_relaxed);
  auto stamped = start;
  const auto deadline = start + kWatchTime;
  // While tasks are being added, adding hands each watcher the first
  // queued task; the queue is taken under the lock only once adding pauses
  // and the lock is free, so that the lock stays with the application's
  // threads, which hand out the queue whenever they hold it. The lock is
  // looked at seldom: each look takes its line from the holder.
  auto nextLockLook = worker.lastHanded + kAddingPause;
  for (;;) {
    for (int watch = 0; watch < kWatchesPerClockRead; ++watch) {
      if (worker.handoff.load(std::memory_order_relaxed) == Handoff::Handed ||
          m_stopping.load(std::memory_order_relaxed))
        return false;
      PauseProcessor();
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - stamped >= kStampInterval) {
      worker.lastLook.store(now.time_since_epoch().count(), std::memory_order_relaxed);
      stamped = now;
    }
    if (!m_pending.SeemsEmpty() && now >= nextLockLook) {
      if (m_lock.seemsFree()) return true;
      nextLockLook = now + kAddingPause;
    }
    if (now >= deadline) return false;
  }
}

bool BackgroundTaskManagerImp::RunHandedTasks(WorkerRecord& worker, Lock& lock) {
  bool ran = false;
  for (;;) {
    const bool queueWaits = WatchForWork(worker);
    // An open handoff is closed under the lock, where a task handed in
    // between is still taken.
    if (worker.handoff.load(std::memory_order_acquire) != Handoff::Handed) {
      // Whoever holds the lock hands out queued tasks; a worker that waited
      // for it would only make the holder wake it.
      if (!queueWaits || lock.try_lock()) return ran;
      continue;
    }
    ran = true;
    // Marked running on this worker under the lock before it was handed.
    TaskRecord& record = *worker.handedRecord;
    RunOnWorker(record);
    ListEndedRun(worker, record);
    // Stop is met under the lock. Nothing is handed while the handoff says
    // Handed, so it may close after the listing.
    if (m_stopping.load(std::memory_order_relaxed)) {
      worker.handoff.store(Handoff::Closed, std::memory_order_relaxed);
      return true;
    }
    // Read after the run, which the clock would only delay.
    worker.lastHanded = std::chrono::steady_clock::now();
    worker.handoff.store(Handoff::Open, std::memory_order_release);
  }
}

void BackgroundTaskManagerImp::ListEndedRun(WorkerRecord& worker, TaskRecord& record) {
  if (!worker.endedRuns.TryAppend(&record)) {
    // Nobody has ended runs for a long while: this worker ends its own,
    // in order, this one last.
    const Lock lock = Hold();
    EndRunsListedBy(worker);
    EndRun(record);
    return;
  }
  // Raised after the append, and only looked at before it is raised again,
  // so that every holder that finds it lowered has seen the appends before.
  if (!m_runsListed.load()) m_runsListed.store(true);
  // The record may be gone from here on. A finishTask caller that counted
  // itself before this record was listed waits for a hold of the lock.
  if (m_runWaiters.load() != 0) {
    const Lock lock = Hold();
    EndRunsListedBy(worker);
  }
}

BackgroundTaskManagerImp::Lock BackgroundTaskManagerImp::Hold() {
  Lock lock(m_lock);
  EndListedRuns();
  return lock;
}

void BackgroundTaskManagerImp::EndListedRuns() {
  if (!m_runsListed.load()) return;
  // Lowered before the logs are read: a run listed after a log was read
  // raises it again.
  m_runsListed.store(false);
  for (const auto& worker : m_workers) EndRunsListedBy(*worker);
}

void BackgroundTaskManagerImp::EndRunsListedBy(WorkerRecord& worker) {
  worker.endedRuns.TakeAll([this](TaskRecord& record) { EndRun(record); });
}

BackgroundTaskManagerImp::WorkerStep BackgroundTaskManagerImp::TakeTask(Lock& lock, WorkerRecord& worker,
                                                                      bool watched, TaskRecord*& taken) {
  // A task handed while the worker came back is its next run, also once
  // stop has begun: it counts as running already.
  if (TaskRecord* handed = StopWatching(worker)) {
    taken = handed;
    return WorkerStep::Run;
  }
  if (!worker.running) {
    // Its own runs end while the worker is alive, since ending a run may
    // change the priority of its thread; stop frees its record after, and
    // has taken it out of the list of workers already.
    EndRunsListedBy(worker);
    return WorkerStep::Exit;
  }
  if (m_pending.empty()) {
    if (!watched && (worker.state == WorkerState::Searching || m_searchingWorkers < kMaxSearchingWorkers)) {
      SetWorkerState(worker, WorkerState::Searching);
      ListAsWatcher(worker);
      worker.handoff.store(Handoff::Open, std::memory_order_relaxed);
      return WorkerStep::Watch;
    }
    // Reset under the lock and waited on outside it: a task added in
    // between sets the event again.
    SetWorkerState(worker, WorkerState::Asleep);
    worker.wake.Reset();
    return WorkerStep::Sleep;
  }
  SetWorkerState(worker, WorkerState::Busy);
  TaskRecord* record = m_pending.PopFirst();
  record->state = TaskState::Running;
  record->worker = &worker;
  worker.task = record;
  taken = record;
  // Closed until the run ends; the worker then opens its handoff itself.
  ListAsWatcher(worker);
  // More tasks than the awake workers will soon take: one more worker
  // joins, and it wakes the next in turn if the queue stays full.
  if (!m_pending.empty() && m_searchingWorkers == 0 && WatchersFellSilent(NowTicks())) WakeWorker(lock);
  return WorkerStep::Run;
}

bool BackgroundTaskManagerImp::WatchersFellSilent(int64_t nowTicks) const {
  return std::none_of(m_watchers.begin(), m_watchers.end(),
                      [nowTicks](const WorkerRecord* watcher) { return StillWatching(*watcher, nowTicks); });
}

bool BackgroundTaskManagerImp::StillWatching(const WorkerRecord& worker, int64_t nowTicks) {
  // Acquired, so that the worker is done with the record handed before.
  return worker.handoff.load(std::memory_order_acquire) == Handoff::Open &&
         std::chrono::steady_clock::duration(nowTicks - worker.lastLook.load(std::memory_order_relaxed)) <=
             kWatcherSilence;
}

WorkerRecord* BackgroundTaskManagerImp::OpenWatcher(int64_t nowTicks) {
  // Stop takes no new runs.
  if (m_stopping.load(std::memory_order_relaxed)) return nullptr;
  // In turn, starting after the watcher chosen last: it is the likeliest to
  // be busy still, and each look at a watcher moves its line. A watcher
  // that has lost its processor would hold a task until it gets one back;
  // the task then waits in the queue for whichever worker is first.
  const size_t count = m_watchers.size();
  for (size_t step = 0; step < count; ++step) {
    const size_t index = (m_nextWatcher + step) % count;
    WorkerRecord& watcher = *m_watchers[index];
    if (StillWatching(watcher, nowTicks)) {
      m_nextWatcher = index + 1;
      return &watcher;
    }
  }
  return nullptr;
}

void BackgroundTaskManagerImp::HandQueuedTasks(int64_t nowTicks) {
  while (!m_pending.empty())
    if (WorkerRecord* watcher = OpenWatcher(nowTicks))
      HandTask(*watcher, *m_pending.PopFirst());
    else
      return;
}

void BackgroundTaskManagerImp::HandTask(WorkerRecord& worker, TaskRecord& record) {
  // Busy by the count from now on, as the task may run for long: a task
  // queued while it runs wakes a sleeper once the worker falls silent. It
  // watches again after the run, still busy by the count, and a worker
  // that is handed nothing for a while comes back to the lock.
  SetWorkerState(worker, WorkerState::Busy);
  record.state = TaskState::Running;
  record.worker = &worker;
  worker.task = &record;
  worker.handedRecord = &record;
  worker.handoff.store(Handoff::Handed, std::memory_order_release);
}

void BackgroundTaskManagerImp::ListAsWatcher(WorkerRecord& worker) {
  worker.watching = true;
  m_watchers.push_back(&worker);
}

TaskRecord* BackgroundTaskManagerImp::StopWatching(WorkerRecord& worker) {
  if (!worker.watching) return nullptr;
  worker.watching = false;
  m_watchers.erase(std::find(m_watchers.begin(), m_watchers.end(), &worker));
  const Handoff handoff = worker.handoff.load(std::memory_order_acquire);
  worker.handoff.store(Handoff::Closed, std::memory_order_relaxed);
  return handoff == Handoff::Handed ? worker.handedRecord : nullptr;
}

void BackgroundTaskManagerImp::SetWorkerState(WorkerRecord& worker, WorkerState state) {
  if (worker.state == state) return;
  if (worker.state == WorkerState::Searching) --m_searchingWorkers;
  if (worker.state == WorkerState::Asleep) --m_sleepingWorkers;
  if (state == WorkerState::Searching) ++m_searchingWorkers;
  if (state == WorkerState::Asleep) ++m_sleepingWorkers;
  worker.state = state;
}

void BackgroundTaskManagerImp::EndRun(TaskRecord& record) {
  if (record.waited) m_runEnded.notify_all();
  if (record.removed) record.key = TaskKey(kRemovedTaskKey);
  m_finished.PushBack(&record);
  record.state = TaskState::Finished;
  if (WorkerRecord* worker = record.worker) {
    // The worker's thread is alive, so the id cannot name another.
    if (worker->boosted) {
      SetThreadPriority(worker->threadId, ThreadPriority::BelowNormal, m_normalNice);
      worker->boosted = false;
    }
    // A worker that ends its runs without the lock may have been handed
    // its next task before this one was ended.
    if (worker->task == &record) worker->task = nullptr;
    record.worker = nullptr;
  }
}

void BackgroundTaskManagerImp::WakeWorker(Lock& lock) {
  // One worker per call. A woken worker counts as searching until it is
  // back, so tasks added in a burst do not all wake it again while the
  // others sleep beside a full queue.
  if (m_sleepingWorkers == 0) return;
  const auto sleeping = std::find_if(m_workers.begin(), m_workers.end(),
                                     [](const auto& worker) { return worker->state == WorkerState::Asleep; });
  WorkerRecord& worker = **sleeping;
  SetWorkerState(worker, WorkerState::Searching);
  if (!worker.wake.Signal()) return;
  // The system call waits until the lock is free, so that the others do
  // not wait for it. Until then stop frees no worker record.
  m_wakesInFlight.fetch_add(1, std::memory_order_relaxed);
  lock.unlock();
  worker.wake.WakeWaiters();
  m_wakesInFlight.fetch_sub(1, std::memory_order_release);
}

void BackgroundTaskManagerImp::Retire(TaskRecord& record) {
  if (record.waiters == 0)
    m_records.Recycle(&record);
  else
    record.retired = true;
}

void BackgroundTaskManagerImp::ReleaseCollected(Lock& lock, TaskRecord& record, bool notifyCollected) {
  Task* task = record.task;
  Retire(record);
  lock.unlock();
  if (notifyCollected) task->taskCollected();
  task->releaseTask();
}

std::vector<TaskRecord*> BackgroundTaskManagerImp::TakeHeldRecords() {
  EndListedRuns();
  std::vector<TaskRecord*> held = m_table.TakeAll();
  // Records removed while they ran are in no table, but still hold a task.
  while (TaskRecord* record = m_finished.PopFront())
    if (record->removed) held.push_back(record);
  m_pending.Clear();
  return held;
}

}  // namespace QuvUtils::Threading

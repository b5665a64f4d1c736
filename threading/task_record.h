// The task manager's bookkeeping for one task and for one worker thread.
// Every field is guarded by the manager lock unless it says otherwise.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <utility>

#include "quvutils/threading/task.h"
#include "threading/cache_line.h"
#include "threading/ended_run_log.h"
#include "threading/manual_reset_event.h"
#include "threading/task_key.h"
#include "threading/thread_priority.h"

namespace QuvUtils::Threading {

enum class TaskState : uint8_t { Queued = 0, Running = 1, Finished = 2 };

struct WorkerRecord;

// On lines of its own: the first holds what a worker reads for a run, and
// what the holder of the lock changes when the run ends.
struct alignas(kCacheLineSize) TaskRecord {
  TaskRecord(Task* task, TaskKey key, int32_t priority) : task(task), priority(priority), key(std::move(key)) {}

  Task* const task;
  // The worker running it; null unless running on a worker.
  WorkerRecord* worker = nullptr;
  TaskState state = TaskState::Queued;
  // A finishTask caller waits for the run to end.
  bool waited = false;
  // Removed while it ran: no longer registered under its key.
  bool removed = false;
  int32_t priority;
  // Its neighbours in a record list: the finished queue while it is
  // finished, the runs on callers' threads while one runs it.
  TaskRecord* listPrevious = nullptr;
  TaskRecord* listNext = nullptr;

  // The next record in its bucket of the task table while registered;
  // beside the key's hash, so that walking a bucket reads one cache line
  // of each record.
  alignas(kCacheLineSize) TaskRecord* tableNext = nullptr;
  // The key it was registered under. Changed only once its run has ended,
  // so that the run's own thread may read it without the lock.
  TaskKey key;
  // Position in the order of adding; breaks ties between equal priorities.
  uint64_t addedOrder = 0;

  // Where the record is while it is queued: the priority whose bucket holds
  // it, whether it is in that bucket's heap of late records, and its slot
  // there or its position in the bucket's order of adding.
  int32_t queuedPriority = 0;
  bool inLateHeap = false;
  uint64_t pendingSlot = 0;

  // finishTask callers still waiting on this record. A record collected
  // meanwhile is only marked retired, and the last of them frees it.
  uint32_t waiters = 0;
  bool retired = false;
};

// What a worker is doing, as the manager counts it.
enum class WorkerState : uint8_t {
  // Running a task, or on its way to its first look at the queue.
  Busy,
  // Awake without a task: watching the queue, or woken for a task just
  // added and not yet back for it.
  Searching,
  // Waiting for its wake event.
  Asleep,
};

enum class Handoff : uint8_t {
  // The worker takes its tasks under the lock.
  Closed,
  // The worker watches and takes a task handed to it.
  Open,
  // A task is handed to the worker, which runs it.
  Handed,
};

struct WorkerRecord {
  // The task it runs; null when idle.
  TaskRecord* task = nullptr;
  std::thread thread;
  // Known once the worker has started; needed to change its priority.
  ThreadId threadId = 0;
  ManualResetEvent wake;
  // When the worker was last handed a task; touched by its own thread only.
  std::chrono::steady_clock::time_point lastHanded;
  // Whether a task may be handed straight to the worker while it watches
  // the queue, or has been, so that tasks added in quick succession cost
  // their workers no lock. Each state has one writer, so no update needs a
  // read-modify-write: Open is left under the lock only, by the adder that
  // hands a task or by the worker that comes back; Handed is left by the
  // worker alone, without the lock, once it has run the task. On a cache
  // line of their own with what the adder writes beside it; a watcher only
  // reads the line, so that the adder's copy stays good while it watches.
  alignas(kCacheLineSize) std::atomic<Handoff> handoff{Handoff::Closed};
  // Written by the adder before it marks the task handed.
  TaskRecord* handedRecord = nullptr;
  WorkerState state = WorkerState::Busy;
  // Listed among the watchers that a task may be handed to; it stays listed
  // while it runs the tasks handed to it, until it is back at the lock.
  bool watching = false;
  // Raised above normal for a finishTask caller; the worker lowers itself
  // again when the run ends, while its thread is certainly alive.
  bool boosted = false;
  bool running = true;
  // When the worker, watching, last said that it is still looking, in
  // steady-clock ticks; a watcher silent for long has lost its processor.
  // On a line of its own, and stamped only every few microseconds, as each
  // stamp takes the line from the adder.
  alignas(kCacheLineSize) std::atomic<int64_t> lastLook{0};
  // The runs it ended without the lock.
  EndedRunLog endedRuns;
};

}  // namespace QuvUtils::Threading

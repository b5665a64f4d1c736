// The task manager's bookkeeping for one task and for one worker thread.
// Every field is guarded by the manager lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>

#include "quvutils/threading/task.h"
#include "threading/manual_reset_event.h"
#include "threading/thread_priority.h"

namespace QuvUtils::Threading {

enum class TaskState : uint8_t { Queued = 0, Running = 1, Finished = 2 };

struct WorkerRecord;

struct TaskRecord {
  TaskRecord(Task* task, std::u16string key, int32_t priority) : task(task), key(std::move(key)), priority(priority) {}

  Task* const task;
  std::u16string key;
  // The hash of the key it was registered under.
  size_t keyHash = 0;
  int32_t priority;
  // Position in the order of adding; breaks ties between equal priorities.
  uint64_t addedOrder = 0;
  TaskState state = TaskState::Queued;
  // A finishTask caller waits for the run to end.
  bool waited = false;
  // Removed while it ran: no longer registered under its key.
  bool removed = false;
  // The worker running it; null unless running on a worker.
  WorkerRecord* worker = nullptr;

  // The next record in its bucket of the task table while registered.
  TaskRecord* tableNext = nullptr;
  // The record's place in the pending queue while it is queued.
  size_t pendingSlot = 0;
  // Its neighbours in the finished queue while it is finished.
  TaskRecord* finishedPrevious = nullptr;
  TaskRecord* finishedNext = nullptr;

  // finishTask callers still waiting on this record. A record collected
  // meanwhile is only marked retired, and the last of them frees it.
  uint32_t waiters = 0;
  bool retired = false;
};

struct WorkerRecord {
  // The task it runs; null when idle.
  TaskRecord* task = nullptr;
  std::thread thread;
  // Known once the worker has started; needed to change its priority.
  ThreadId threadId = 0;
  ManualResetEvent wake;
  // Found the queue empty and waits for its event; no wake-up was sent
  // since.
  bool asleep = false;
  bool running = true;
};

}  // namespace QuvUtils::Threading

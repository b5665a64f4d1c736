// The background task manager against a plain pool, and how its costs grow
// with the number of queued tasks.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "quvutils/threading.h"

namespace {

using QuvUtils::BackgroundTaskManager;
using QuvUtils::Task;

constexpr int kCollectEvery = 1024;
constexpr int kThroughputTasks = 1'000'000;

// The manager's rule: one worker fewer than the processors this process
// may use, and at least one.
int WorkerCount() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  const int processors = sched_getaffinity(0, sizeof mask, &mask) == 0 ? CPU_COUNT(&mask) : 1;
  return std::max(1, processors - 1);
}

// Does nothing but count its collection.
class EmptyTask final : public Task {
 public:
  explicit EmptyTask(int* collected = nullptr) : m_collected(collected) {}
  void prepareTask() override {}
  void runTask() override {}
  void taskCollected() override { ++*m_collected; }
  void releaseTask() override {}
  void SetCounter(int* collected) { m_collected = collected; }

 private:
  int* m_collected;
};

// Holds a worker in runTask until opened.
class GateTask final : public Task {
 public:
  void prepareTask() override {}
  void runTask() override {
    std::unique_lock<std::mutex> guard(m_mutex);
    m_started = true;
    m_changed.notify_all();
    m_changed.wait(guard, [this] { return m_open; });
  }
  void taskCollected() override {}
  void releaseTask() override {}
  void WaitStarted() {
    std::unique_lock<std::mutex> guard(m_mutex);
    m_changed.wait(guard, [this] { return m_started; });
  }
  void Open() {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_open = true;
    m_changed.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_started = false;
  bool m_open = false;
};

// The yardstick: the same workers over one mutex, a deque and a condition
// variable, with a second deque for the finished tasks.
class PlainPool {
 public:
  explicit PlainPool(int workers) {
    for (int i = 0; i < workers; ++i) m_workers.emplace_back([this] { Work(); });
  }
  ~PlainPool() {
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      m_stopping = true;
    }
    m_wake.notify_all();
    for (auto& worker : m_workers) worker.join();
  }

  void Add(Task* task) {
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      m_pending.push_back(task);
    }
    m_wake.notify_one();
  }
  void Collect() {
    std::deque<Task*> finished;
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      finished.swap(m_finished);
    }
    for (Task* task : finished) {
      task->taskCollected();
      task->releaseTask();
    }
  }

 private:
  void Work() {
    std::unique_lock<std::mutex> guard(m_mutex);
    for (;;) {
      m_wake.wait(guard, [this] { return m_stopping || !m_pending.empty(); });
      if (m_stopping) return;
      Task* task = m_pending.front();
      m_pending.pop_front();
      guard.unlock();
      task->prepareTask();
      task->runTask();
      guard.lock();
      m_finished.push_back(task);
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<Task*> m_pending;
  std::deque<Task*> m_finished;
  bool m_stopping = false;
  std::vector<std::thread> m_workers;
};

void BM_ManagerEmptyTasks(benchmark::State& state) {
  BackgroundTaskManager& manager = BackgroundTaskManager::instance();
  manager.start();
  int collected = 0;
  std::vector<EmptyTask> tasks(kThroughputTasks, EmptyTask(&collected));
  for (auto _ : state) {
    collected = 0;
    for (int i = 0; i < kThroughputTasks; ++i) {
      manager.addTask(&tasks[i], &tasks[i], 0, u"bench");
      if (i % kCollectEvery == 0) manager.collectFinishedTasks();
    }
    while (collected < kThroughputTasks) {
      manager.collectFinishedTasks();
      std::this_thread::yield();
    }
  }
  manager.stop();
  state.SetItemsProcessed(state.iterations() * kThroughputTasks);
  state.counters["workers"] = WorkerCount();
}

void BM_PlainPoolEmptyTasks(benchmark::State& state) {
  PlainPool pool(WorkerCount());
  int collected = 0;
  std::vector<EmptyTask> tasks(kThroughputTasks, EmptyTask(&collected));
  for (auto _ : state) {
    collected = 0;
    for (int i = 0; i < kThroughputTasks; ++i) {
      pool.Add(&tasks[i]);
      if (i % kCollectEvery == 0) pool.Collect();
    }
    while (collected < kThroughputTasks) {
      pool.Collect();
      std::this_thread::yield();
    }
  }
  state.SetItemsProcessed(state.iterations() * kThroughputTasks);
  state.counters["workers"] = WorkerCount();
}

BENCHMARK(BM_ManagerEmptyTasks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PlainPoolEmptyTasks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Every worker held in a gate while n tasks are queued, so that the queue
// is full when the workers start taking.
class FullQueue {
 public:
  explicit FullQueue(int64_t count) : m_manager(BackgroundTaskManager::instance()), m_tasks(count) {
    m_manager.start();
    m_gates.reserve(WorkerCount());
    for (int i = 0; i < WorkerCount(); ++i) {
      m_gates.push_back(std::make_unique<GateTask>());
      m_manager.addTask(m_gates.back().get(), m_gates.back().get(), 0, u"gate");
    }
    for (auto& gate : m_gates) gate->WaitStarted();
    for (auto& task : m_tasks) task.SetCounter(&m_collected);
  }
  ~FullQueue() { m_manager.stop(); }

  // Spread priorities, so that the queue's order is not the adding order.
  static int32_t PriorityOf(size_t index) { return static_cast<int32_t>(index * 7919 % 1000); }

  void AddAll() {
    for (size_t i = 0; i < m_tasks.size(); ++i) m_manager.addTask(&m_tasks[i], &m_tasks[i], PriorityOf(i), u"queued");
  }
  void ChangeEveryPriority() {
    for (size_t i = 0; i < m_tasks.size(); ++i) m_manager.setTaskPriority(&m_tasks[i], u"queued", PriorityOf(i + 1));
  }
  void RemoveAll() {
    for (size_t i = 0; i < m_tasks.size(); ++i) m_manager.removeTask(&m_tasks[i], u"queued");
  }
  void OpenGates() {
    for (auto& gate : m_gates) gate->Open();
  }
  void CollectAll() {
    m_manager.collectFinishedTasks();
    while (m_collected < static_cast<int>(m_tasks.size())) {
      m_manager.collectFinishedTasks();
      std::this_thread::yield();
    }
  }

 private:
  BackgroundTaskManager& m_manager;
  std::vector<EmptyTask> m_tasks;
  std::vector<std::unique_ptr<GateTask>> m_gates;
  int m_collected = 0;
};

double Seconds(std::chrono::steady_clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

// Adding n tasks to a full queue, then letting the workers take and run all
// of them; the counters give the cost per task of each phase.
void BM_QueuedAddAndTake(benchmark::State& state) {
  const int64_t count = state.range(0);
  double adding = 0, taking = 0;
  for (auto _ : state) {
    FullQueue queue(count);
    const auto start = std::chrono::steady_clock::now();
    queue.AddAll();
    const auto added = std::chrono::steady_clock::now();
    queue.OpenGates();
    queue.CollectAll();
    const auto taken = std::chrono::steady_clock::now();
    adding += Seconds(added - start);
    taking += Seconds(taken - added);
    state.SetIterationTime(Seconds(taken - start));
  }
  const double tasks = static_cast<double>(count) * static_cast<double>(state.iterations());
  state.counters["add_ns_per_task"] = adding / tasks * 1e9;
  state.counters["take_ns_per_task"] = taking / tasks * 1e9;
  state.SetComplexityN(count);
}

// Changing the priority of, then removing, each of n queued tasks.
void BM_QueuedReprioritiseAndRemove(benchmark::State& state) {
  const int64_t count = state.range(0);
  double changing = 0, removing = 0;
  for (auto _ : state) {
    FullQueue queue(count);
    queue.AddAll();
    const auto start = std::chrono::steady_clock::now();
    queue.ChangeEveryPriority();
    const auto changed = std::chrono::steady_clock::now();
    queue.RemoveAll();
    const auto removed = std::chrono::steady_clock::now();
    queue.OpenGates();
    changing += Seconds(changed - start);
    removing += Seconds(removed - changed);
    state.SetIterationTime(Seconds(removed - start));
  }
  const double tasks = static_cast<double>(count) * static_cast<double>(state.iterations());
  state.counters["priority_ns_per_task"] = changing / tasks * 1e9;
  state.counters["remove_ns_per_task"] = removing / tasks * 1e9;
  state.SetComplexityN(count);
}

BENCHMARK(BM_QueuedAddAndTake)
    ->Arg(12'500)
    ->Arg(25'000)
    ->Arg(50'000)
    ->Arg(100'000)
    ->Arg(200'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);
BENCHMARK(BM_QueuedReprioritiseAndRemove)
    ->Arg(12'500)
    ->Arg(25'000)
    ->Arg(50'000)
    ->Arg(100'000)
    ->Arg(200'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

}  // namespace

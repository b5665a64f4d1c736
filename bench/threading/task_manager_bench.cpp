// The background task manager against a plain pool (and oneTBB's task_group,
// in task_group_bench.cpp, where it is installed): throughput of empty
// tasks, the latency of one task on a warm pool, the processor time of an
// idle pool, and how the costs grow with the number of queued tasks.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "pool_bench_support.h"
#include "quvutils/threading.h"

namespace {

using QuvUtils::BackgroundTaskManager;
using QuvUtils::Task;
using QuvBench::EmptyTask;
using QuvBench::kCollectEvery;
using QuvBench::kThroughputTasks;

// The manager's rule: one worker fewer than the processors this process
// may use, and at least one.
int WorkerCount() {
  return std::max(1, QuvTest::AllowedProcessorCount() - 1);
}

// The manager started with the workers of one processor more than asked,
// and stopped at the end of the benchmark. Workers run five nice steps
// below the thread that starts them; it is started from a thread five
// steps above normal where the process may raise priorities, so that its
// workers compete for processors as oneTBB's do, at normal priority.
class StartedManager {
 public:
  explicit StartedManager(int workers) {
    std::thread([&] {
      const int nice = getpriority(PRIO_PROCESS, 0);
      static_cast<void>(setpriority(PRIO_PROCESS, 0, nice - 5));
      QuvTest::ProcessorLimit limit(workers + 1);
      available = limit.available();
      if (available) manager.start();
      workerNice = getpriority(PRIO_PROCESS, 0) + 5;
    }).join();
  }
  ~StartedManager() {
    if (available) manager.stop();
  }
  StartedManager(const StartedManager&) = delete;
  StartedManager& operator=(const StartedManager&) = delete;

  BackgroundTaskManager& manager = BackgroundTaskManager::instance();
  bool available = false;
  int workerNice = 0;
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

// One thread adds empty tasks and collects them now and then, as an
// application would; the figure is tasks per second from adding to
// collecting.
void BM_ManagerEmptyTasks(benchmark::State& state) {
  StartedManager started(static_cast<int>(state.range(0)));
  if (!started.available) return state.SkipWithError("not enough processors");
  BackgroundTaskManager& manager = started.manager;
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
  state.SetItemsProcessed(state.iterations() * kThroughputTasks);
  state.counters["worker_nice"] = started.workerNice;
}

// Raises a flag when it runs.
class FlagTask final : public Task {
 public:
  void prepareTask() override {}
  void runTask() override { ran.store(true, std::memory_order_release); }
  void taskCollected() override {}
  void releaseTask() override {}

  std::atomic<bool> ran{false};
};

// One task at a time on a pool that has just been busy: from addTask until
// collectTask takes the finished task.
void BM_ManagerHotLatency(benchmark::State& state) {
  StartedManager started(static_cast<int>(state.range(0)));
  if (!started.available) return state.SkipWithError("not enough processors");
  BackgroundTaskManager& manager = started.manager;
  FlagTask task;
  for (auto _ : state) {
    task.ran.store(false, std::memory_order_relaxed);
    manager.addTask(&task, &task, 0, u"latency");
    QuvBench::WaitFor(task.ran);
    // The worker ends the run under the lock that collectTask takes: a
    // poll without a pause would keep the worker from it.
    while (!manager.collectTask(&task, u"latency")) QuvBench::PauseBriefly();
  }
  state.counters["worker_nice"] = started.workerNice;
}

double ProcessCpuSeconds() {
  rusage usage = {};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The processor time of the whole process over one idle second after a
// burst of tasks; an idle pool should use none.
void BM_IdleManagerCpu(benchmark::State& state) {
  StartedManager started(WorkerCount());
  BackgroundTaskManager& manager = started.manager;
  int collected = 0;
  std::vector<EmptyTask> tasks(10'000, EmptyTask(&collected));
  double used = 0;
  for (auto _ : state) {
    collected = 0;
    for (auto& task : tasks) manager.addTask(&task, &task, 0, u"idle");
    while (collected < static_cast<int>(tasks.size())) manager.collectFinishedTasks();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const double before = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    used += ProcessCpuSeconds() - before;
  }
  state.counters["cpu_ms_per_idle_s"] = used / static_cast<double>(state.iterations()) * 1e3;
}

void BM_PlainPoolEmptyTasks(benchmark::State& state) {
  const int workers = static_cast<int>(state.range(0));
  std::unique_ptr<PlainPool> started;
  {
    QuvTest::ProcessorLimit limit(workers + 1);
    if (!limit.available()) return state.SkipWithError("not enough processors");
    started = std::make_unique<PlainPool>(workers);
  }
  PlainPool& pool = *started;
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
}

BENCHMARK(BM_ManagerEmptyTasks)->ArgName("workers")->Arg(3)->Arg(14)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainPoolEmptyTasks)->ArgName("workers")->Arg(3)->Arg(14)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ManagerHotLatency)->ArgName("workers")->Arg(3)->Arg(14)->UseRealTime();
BENCHMARK(BM_IdleManagerCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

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

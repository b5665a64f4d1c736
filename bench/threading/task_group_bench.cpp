// oneTBB, what a user would pick for a pool of workers, doing the work of
// the manager's benchmarks: empty tasks from one thread through a
// task_group, and one task at a time on a warm arena. Built only where
// oneTBB is installed.
#include <benchmark/benchmark.h>

#include <atomic>

#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include "pool_bench_support.h"

namespace {

// An arena of the workers and the adding thread, as the manager runs its
// workers beside the application's thread.
oneapi::tbb::task_arena ArenaFor(const benchmark::State& state) {
  return oneapi::tbb::task_arena(static_cast<int>(state.range(0)) + 1);
}

void BM_TbbTaskGroupEmptyTasks(benchmark::State& state) {
  oneapi::tbb::task_arena arena = ArenaFor(state);
  for (auto _ : state) {
    arena.execute([] {
      oneapi::tbb::task_group group;
      for (int i = 0; i < QuvBench::kThroughputTasks; ++i) group.run([] {});
      group.wait();
    });
  }
  state.SetItemsProcessed(state.iterations() * QuvBench::kThroughputTasks);
}

// The task is handed to the arena from outside, as addTask hands it to the
// manager's workers: a task_group spawned by a thread that then spins is
// left to that thread, which never takes it while it spins.
void BM_TbbArenaHotLatency(benchmark::State& state) {
  oneapi::tbb::task_arena arena = ArenaFor(state);
  std::atomic<bool> ran{false};
  for (auto _ : state) {
    ran.store(false, std::memory_order_relaxed);
    arena.enqueue([&] { ran.store(true, std::memory_order_release); });
    QuvBench::WaitFor(ran);
  }
}

BENCHMARK(BM_TbbTaskGroupEmptyTasks)->ArgName("workers")->Arg(3)->Arg(14)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TbbArenaHotLatency)->ArgName("workers")->Arg(3)->Arg(14)->UseRealTime();

}  // namespace

// oneTBB's task_group, what a user would pick for a pool of workers, doing
// the work of the manager's benchmarks: empty tasks from one thread, and
// one task at a time on a warm pool. Built only where oneTBB is installed.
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
      for (int i = 0; i < pool_bench::kThroughputTasks; ++i) group.run([] {});
      group.wait();
    });
  }
  state.SetItemsProcessed(state.iterations() * pool_bench::kThroughputTasks);
}

void BM_TbbTaskGroupHotLatency(benchmark::State& state) {
  oneapi::tbb::task_arena arena = ArenaFor(state);
  arena.execute([&] {
    oneapi::tbb::task_group group;
    std::atomic<bool> ran{false};
    for (auto _ : state) {
      ran.store(false, std::memory_order_relaxed);
      group.run([&] { ran.store(true, std::memory_order_release); });
      pool_bench::WaitFor(ran);
    }
    group.wait();
  });
}

BENCHMARK(BM_TbbTaskGroupEmptyTasks)->ArgName("workers")->Arg(3)->Arg(14)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TbbTaskGroupHotLatency)->ArgName("workers")->Arg(3)->Arg(14)->UseRealTime();

}  // namespace

// Shared acquisitions of ThreadLock against std::shared_mutex used
// directly, from several threads at once.
#include <benchmark/benchmark.h>

#include <mutex>
#include <shared_mutex>

#include "quvutils/threading.h"

namespace {

// Each on a cache line of its own, so that neither lock shares a line with
// the other or with the data.
alignas(64) ThreadLock g_threadLock;
alignas(64) std::shared_mutex g_sharedMutex;
alignas(64) int g_guarded = 0;

void BM_ThreadLockShared(benchmark::State& state) {
  for (auto _ : state) {
    ReadLock guard(g_threadLock);
    benchmark::DoNotOptimize(g_guarded);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_SharedMutexShared(benchmark::State& state) {
  for (auto _ : state) {
    std::shared_lock<std::shared_mutex> guard(g_sharedMutex);
    benchmark::DoNotOptimize(g_guarded);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ThreadLockExclusive(benchmark::State& state) {
  for (auto _ : state) {
    WriteLock guard(g_threadLock);
    benchmark::DoNotOptimize(++g_guarded);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_SharedMutexExclusive(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_lock<std::shared_mutex> guard(g_sharedMutex);
    benchmark::DoNotOptimize(++g_guarded);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ThreadLockShared)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_SharedMutexShared)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_ThreadLockExclusive)->Threads(1)->UseRealTime();
BENCHMARK(BM_SharedMutexExclusive)->Threads(1)->UseRealTime();

}  // namespace

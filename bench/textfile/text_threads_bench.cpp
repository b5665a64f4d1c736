// Reading the 128 MiB UTF-8 text line by line in a process that has once
// started a second thread, as every program with a worker thread is: the
// text file's reader against getline and the same converter.
#include <benchmark/benchmark.h>

#include <thread>

#include "textfile/text_fixture.h"

namespace {

// Before any benchmark runs: from here on the process counts as threaded.
const bool kThreadStarted = [] {
  std::thread([] {}).join();
  return true;
}();

void BM_ReadStringWithThreads(benchmark::State& state) {
  benchmark::DoNotOptimize(kThreadStarted);
  QuvBench::ReadLinesWithTextFile(state);
}

void BM_GetlineThenConvertWithThreads(benchmark::State& state) { QuvBench::ReadLinesWithGetline(state); }

BENCHMARK(BM_ReadStringWithThreads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetlineThenConvertWithThreads)->Unit(benchmark::kMillisecond);

}  // namespace

// What the task-pool benchmarks share: pools of a chosen number of workers,
// an empty task and the wait for a flag.
#pragma once

#include <atomic>
#include <chrono>

#include "quvutils/threading.h"
#include "support/processor_limit.h"

namespace QuvBench {

// Tasks per throughput round, and how often the adding thread collects.
inline constexpr int kThroughputTasks = 1'000'000;
inline constexpr int kCollectEvery = 1024;

// Does nothing but count its collection.
class EmptyTask final : public QuvUtils::Task {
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

// A quarter of a microsecond, by the clock.
inline void PauseBriefly() {
  const auto end = std::chrono::steady_clock::now() + std::chrono::nanoseconds(250);
  while (std::chrono::steady_clock::now() < end) {
  }
}

// Spins: the latency figures are below the cost of sleeping and waking.
inline void WaitFor(const std::atomic<bool>& flag) {
  while (!flag.load(std::memory_order_acquire)) {
  }
}

}  // namespace QuvBench

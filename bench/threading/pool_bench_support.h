// What the task-pool benchmarks share: pools of a chosen number of workers,
// an empty task and the wait for a flag.
#pragma once

#include <sched.h>

#include <atomic>
#include <chrono>

#include "quvutils/threading.h"

namespace pool_bench {

// Tasks per throughput round, and how often the adding thread collects.
inline constexpr int kThroughputTasks = 1'000'000;
inline constexpr int kCollectEvery = 1024;

// Restricts the calling thread to its first n allowed processors while it
// lives; threads it starts meanwhile keep the restriction, so that a pool
// started inside gets the workers of n processors.
class ProcessorLimit {
 public:
  explicit ProcessorLimit(int processors) {
    CPU_ZERO(&m_saved);
    m_available = sched_getaffinity(0, sizeof m_saved, &m_saved) == 0 && CPU_COUNT(&m_saved) >= processors;
    if (!m_available) return;
    cpu_set_t limited;
    CPU_ZERO(&limited);
    for (int cpu = 0, chosen = 0; cpu < CPU_SETSIZE && chosen < processors; ++cpu)
      if (CPU_ISSET(cpu, &m_saved)) {
        CPU_SET(cpu, &limited);
        ++chosen;
      }
    m_available = sched_setaffinity(0, sizeof limited, &limited) == 0;
  }
  ~ProcessorLimit() {
    if (m_available) sched_setaffinity(0, sizeof m_saved, &m_saved);
  }
  ProcessorLimit(const ProcessorLimit&) = delete;
  ProcessorLimit& operator=(const ProcessorLimit&) = delete;

  bool available() const { return m_available; }

 private:
  cpu_set_t m_saved;
  bool m_available = false;
};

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

}  // namespace pool_bench

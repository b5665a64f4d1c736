// Restricts the calling thread to its first n allowed processors while it
// lives; threads it starts meanwhile keep the restriction, so that a pool
// started inside gets the workers of n processors. For the tests and the
// benchmarks of the task manager.
#pragma once

#include <sched.h>

namespace QuvTest {

// The processors this process may run on: its affinity mask, which a
// container or taskset may make smaller than the machine's count.
inline int AllowedProcessorCount() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  return sched_getaffinity(0, sizeof mask, &mask) == 0 && CPU_COUNT(&mask) > 0 ? CPU_COUNT(&mask) : 1;
}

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

}  // namespace QuvTest

// The runs that one worker ended without the manager lock, in the order it
// ended them, until a holder of the lock ends them there: a ring with one
// writer (the worker) and one reader (whoever holds the lock).
//
// The worker writes only the ring, never the records, so that the records
// stay in the reader's cache and ending a hundred runs costs the reader a
// few lines of the ring instead of a line of every record.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "threading/cache_line.h"

namespace QuvUtils::Threading {

struct TaskRecord;

class EndedRunLog {
 public:
  // By the worker. False when the ring is full: the reader is behind.
  bool TryAppend(TaskRecord* record) {
    const uint32_t tail = m_tail.load(std::memory_order_relaxed);
    if (tail - m_headSeen == kCapacity) {
      m_headSeen = m_head.load(std::memory_order_acquire);
      if (tail - m_headSeen == kCapacity) return false;
    }
    m_slots[tail % kCapacity] = record;
    // Sequentially consistent, like the reader's look, so that a worker and
    // a finishTask caller that counts itself as waiting cannot both miss
    // each other.
    m_tail.store(tail + 1, std::memory_order_seq_cst);
    return true;
  }

  // By the holder of the manager lock: each record appended so far, in
  // order, to end.
  template <typename End>
  void TakeAll(End&& end) {
    const uint32_t tail = m_tail.load(std::memory_order_seq_cst);
    uint32_t head = m_head.load(std::memory_order_relaxed);
    if (head == tail) return;
    for (; head != tail; ++head) end(*m_slots[head % kCapacity]);
    m_head.store(head, std::memory_order_release);
  }

 private:
  // Room for the runs of a few collections' worth of small tasks.
  static constexpr uint32_t kCapacity = 1024;

  // The worker's line: what it appends at, and the reader's place as it
  // last saw it, so that it looks at the reader's line only when full.
  alignas(kCacheLineSize) std::atomic<uint32_t> m_tail{0};
  uint32_t m_headSeen = 0;
  alignas(kCacheLineSize) std::atomic<uint32_t> m_head{0};
  alignas(kCacheLineSize) std::array<TaskRecord*, kCapacity> m_slots{};
};

}  // namespace QuvUtils::Threading

// The queued task records, ordered for taking: the highest priority first,
// and among equal priorities the record added first. A four-way heap that
// keeps each record's place in the record itself, so that adding, taking,
// removing and reordering one record each cost O(log n). The heap holds the
// ordering fields beside each record, so that sifting compares within the
// heap's own memory instead of visiting records scattered over the heap.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "threading/task_record.h"

namespace QuvUtils::Threading {

class PendingQueue {
 public:
  bool empty() const { return m_heap.empty(); }
  size_t size() const { return m_heap.size(); }
  // Readable without the manager lock, for a worker that watches for work
  // before it goes to sleep; a hint only, to be confirmed under the lock.
  bool SeemsEmpty() const { return m_publishedSize.load(std::memory_order_relaxed) == 0; }

  // The record's priority and adding order decide its place.
  void Push(TaskRecord* record);
  // The record to run next, taken off the queue. The queue must not be empty.
  TaskRecord* PopFirst();
  void Remove(TaskRecord* record);
  // Restores the order after the record's priority changed.
  void Reorder(TaskRecord* record);
  void Clear() {
    m_heap.clear();
    Publish();
  }

 private:
  struct Entry {
    int32_t priority;
    uint64_t addedOrder;
    TaskRecord* record;
  };

  static bool RunsBefore(const Entry& first, const Entry& second) {
    if (first.priority != second.priority) return first.priority > second.priority;
    return first.addedOrder < second.addedOrder;
  }

  void Publish() { m_publishedSize.store(m_heap.size(), std::memory_order_relaxed); }
  void Place(size_t slot, const Entry& entry) {
    m_heap[slot] = entry;
    entry.record->pendingSlot = slot;
  }
  void Restore(size_t slot);
  void SiftUp(size_t slot);
  void SiftDown(size_t slot);

  std::vector<Entry> m_heap;
  std::atomic<size_t> m_publishedSize{0};
};

}  // namespace QuvUtils::Threading

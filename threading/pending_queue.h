// The queued task records, ordered for taking: the highest priority first,
// and among equal priorities the record added first.
//
// One bucket per priority holds its records in the order they were added,
// so that the usual case (records added, then taken) costs O(1) and touches
// only the bucket and the record taken. A record that leaves the queue
// leaves a hole, filled in when the holes outnumber the records. A record
// whose priority changes to one whose bucket already holds later records
// goes into a small heap of its bucket, ordered by adding; taking compares
// the first of each.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "threading/cache_line.h"
#include "threading/task_record.h"

namespace QuvUtils::Threading {

class PendingQueue {
 public:
  bool empty() const { return m_size == 0; }
  size_t size() const { return m_size; }
  // Readable without the manager lock, for a worker that watches for work
  // before it goes to sleep; a hint only, to be confirmed under the lock.
  bool SeemsEmpty() const { return !m_seemsNonEmpty.load(std::memory_order_relaxed); }

  // The record's priority and adding order decide its place.
  void Push(TaskRecord* record);
  // The record to run next, taken off the queue. The queue must not be empty.
  TaskRecord* PopFirst();
  void Remove(TaskRecord* record);
  // Restores the order after the record's priority changed.
  void Reorder(TaskRecord* record);
  void Clear();

 private:
  struct Bucket {
    // In the order of adding; null where a record left.
    std::deque<TaskRecord*> inOrder;
    // The position of inOrder's first slot, counted since the bucket was
    // made, so that a record's position stays valid while the front goes.
    uint64_t firstPosition = 0;
    // The adding order of the last record appended to inOrder.
    uint64_t lastAddedOrder = 0;
    // Records that came in behind later ones: a heap, earliest added first.
    std::vector<TaskRecord*> late;
    size_t holes = 0;

    bool empty() const { return inOrder.empty() && late.empty(); }
  };

  // Written only when the queue turns empty or stops being empty, so that
  // watching workers keep their copy of the line while tasks come and go.
  void Publish() {
    if ((m_size != 0) == m_publishedNonEmpty) return;
    m_publishedNonEmpty = m_size != 0;
    m_seemsNonEmpty.store(m_publishedNonEmpty, std::memory_order_relaxed);
  }
  Bucket& BucketFor(int32_t priority);
  void Append(Bucket& bucket, TaskRecord* record);
  void TakeOut(Bucket& bucket, TaskRecord* record);
  static void DropLeadingHoles(Bucket& bucket);
  static void FillHoles(Bucket& bucket);
  // Empty buckets are kept for reuse, but not without bound.
  void ForgetEmptyBuckets();

  // The late heap, kept by the slots the records hold.
  static bool AddedBefore(const TaskRecord* first, const TaskRecord* second) {
    return first->addedOrder < second->addedOrder;
  }
  static void PlaceLate(Bucket& bucket, size_t slot, TaskRecord* record);
  static void PushLate(Bucket& bucket, TaskRecord* record);
  static void RemoveLate(Bucket& bucket, size_t slot);
  static void SiftLateUp(Bucket& bucket, size_t slot);
  static void SiftLateDown(Bucket& bucket, size_t slot);

  std::map<int32_t, Bucket, std::greater<>> m_buckets;
  size_t m_size = 0;
  size_t m_emptyBuckets = 0;
  bool m_publishedNonEmpty = false;
  alignas(kCacheLineSize) std::atomic<bool> m_seemsNonEmpty{false};
};

}  // namespace QuvUtils::Threading

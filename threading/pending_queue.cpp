#include "threading/pending_queue.h"

#include <algorithm>

namespace QuvUtils::Threading {
namespace {

// Four children per slot: half the levels of a binary heap, and the
// children of a slot share one or two cache lines, so that taking from a
// long queue touches half as many lines.
constexpr size_t kChildren = 4;
constexpr size_t Parent(size_t slot) { return (slot - 1) / kChildren; }
constexpr size_t FirstChild(size_t slot) { return kChildren * slot + 1; }

}  // namespace

void PendingQueue::Push(TaskRecord* record) {
  m_heap.push_back({record->priority, record->addedOrder, record});
  record->pendingSlot = m_heap.size() - 1;
  SiftUp(m_heap.size() - 1);
  Publish();
}

TaskRecord* PendingQueue::PopFirst() {
  TaskRecord* first = m_heap.front().record;
  Remove(first);
  return first;
}

void PendingQueue::Remove(TaskRecord* record) {
  const size_t slot = record->pendingSlot;
  const Entry last = m_heap.back();
  m_heap.pop_back();
  Publish();
  if (slot == m_heap.size()) return;
  Place(slot, last);
  Restore(slot);
}

void PendingQueue::Reorder(TaskRecord* record) {
  m_heap[record->pendingSlot].priority = record->priority;
  Restore(record->pendingSlot);
}

void PendingQueue::Restore(size_t slot) {
  if (slot > 0 && RunsBefore(m_heap[slot], m_heap[Parent(slot)]))
    SiftUp(slot);
  else
    SiftDown(slot);
}

void PendingQueue::SiftUp(size_t slot) {
  const Entry entry = m_heap[slot];
  while (slot > 0 && RunsBefore(entry, m_heap[Parent(slot)])) {
    Place(slot, m_heap[Parent(slot)]);
    slot = Parent(slot);
  }
  Place(slot, entry);
}

void PendingQueue::SiftDown(size_t slot) {
  const Entry entry = m_heap[slot];
  const size_t count = m_heap.size();
  for (size_t first = FirstChild(slot); first < count; first = FirstChild(slot)) {
    size_t child = first;
    for (size_t other = first + 1; other < std::min(first + kChildren, count); ++other)
      if (RunsBefore(m_heap[other], m_heap[child])) child = other;
    if (!RunsBefore(m_heap[child], entry)) break;
    Place(slot, m_heap[child]);
    slot = child;
  }
  Place(slot, entry);
}

}  // namespace QuvUtils::Threading

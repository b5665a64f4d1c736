/*
 * Threads records into a doubly linked list, where a null neighbour means the queue's own end
 * pointer is updated instead.
 */
#include "threading/finished_queue.h"

namespace QuvUtils::Threading {

// The record must be in no queue, since its links are overwritten.
void FinishedQueue::PushBack(TaskRecord* record) {
  record->finishedPrevious = m_last;
  record->finishedNext = nullptr;
  (m_last ? m_last->finishedNext : m_first) = record;
  m_last = record;
}

// The record must be in this queue: an unlinked one looks like the sole entry, and both ends would
// become null.
void FinishedQueue::Remove(TaskRecord* record) {
  (record->finishedPrevious ? record->finishedPrevious->finishedNext : m_first) = record->finishedNext;
  (record->finishedNext ? record->finishedNext->finishedPrevious : m_last) = record->finishedPrevious;
  record->finishedPrevious = record->finishedNext = nullptr;
}

TaskRecord* FinishedQueue::PopFront() {
  TaskRecord* first = m_first;
  if (first) Remove(first);
  return first;
}

}  // namespace QuvUtils::Threading

/*
 * Links and unlinks records through their own pointers; where a neighbour is missing, the list's
 * first or last pointer is updated in its place.
 */
#include "threading/record_list.h"

namespace QuvUtils::Threading {

void RecordList::PushBack(TaskRecord* record) {
  record->listPrevious = m_last;
  record->listNext = nullptr;
  (m_last ? m_last->listNext : m_first) = record;
  m_last = record;
}

void RecordList::Remove(TaskRecord* record) {
  (record->listPrevious ? record->listPrevious->listNext : m_first) = record->listNext;
  (record->listNext ? record->listNext->listPrevious : m_last) = record->listPrevious;
  // Cleared only now, because both updates above read these links.
  record->listPrevious = record->listNext = nullptr;
}

TaskRecord* RecordList::PopFront() {
  TaskRecord* first = m_first;
  if (first) Remove(first);
  return first;
}

}  // namespace QuvUtils::Threading

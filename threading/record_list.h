// Task records in the order they were appended: the finished queue, and the
// records that finishTask callers run on their own threads. The links live
// in the records (a record is in one list at most), so that a record leaves
// its list from anywhere in O(1) and a list never allocates.
#pragma once

#include "threading/task_record.h"

namespace QuvUtils::Threading {

class RecordList {
 public:
  bool empty() const { return m_first == nullptr; }
  TaskRecord* first() const { return m_first; }
  static TaskRecord* next(const TaskRecord* record) { return record->listNext; }

  void PushBack(TaskRecord* record);
  void Remove(TaskRecord* record);
  // The first record, taken off the list; null when the list is empty.
  TaskRecord* PopFront();

 private:
  TaskRecord* m_first = nullptr;
  TaskRecord* m_last = nullptr;
};

}  // namespace QuvUtils::Threading

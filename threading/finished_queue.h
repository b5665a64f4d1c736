// The finished task records in the order their runs ended. The links live
// in the records, so that a record leaves the queue from anywhere in O(1)
// and the queue never allocates.
#pragma once

#include "threading/task_record.h"

namespace QuvUtils::Threading {

class FinishedQueue {
 public:
  bool empty() const { return m_first == nullptr; }

  void PushBack(TaskRecord* record);
  void Remove(TaskRecord* record);
  // The first record, taken off the queue; null when the queue is empty.
  TaskRecord* PopFront();

 private:
  TaskRecord* m_first = nullptr;
  TaskRecord* m_last = nullptr;
};

}  // namespace QuvUtils::Threading

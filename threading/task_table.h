// The registered task records by key: a hash table whose links live in the
// records, so that registering and unregistering never allocate under the
// manager lock (but for the rare doubling of the buckets when the records
// outnumber them). Each record carries its key's hash, computed before the
// lock is taken.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "threading/task_record.h"

namespace QuvUtils::Threading {

class TaskTable {
 public:
  size_t size() const { return m_size; }

  // The record under the key, whose hash is given, or null.
  TaskRecord* Find(std::u16string_view key, size_t hash) const;
  // The record's key must not be registered yet.
  void Add(TaskRecord* record);
  // Takes out the record if it is the one registered under its key; false
  // when it is not registered.
  bool Remove(TaskRecord* record);
  // Takes out every record, in no particular order.
  std::vector<TaskRecord*> TakeAll();

 private:
  size_t BucketOf(size_t hash) const { return hash & (m_buckets.size() - 1); }
  void Grow();

  std::vector<TaskRecord*> m_buckets;
  size_t m_size = 0;
};

}  // namespace QuvUtils::Threading

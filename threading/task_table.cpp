/*
 * Finds, adds and removes records in chains linked through tableNext, with the newest record at
 * the head of its chain. There are no buckets until the first Add; from then on their number is a
 * power of two, so that a mask of the hash picks the bucket.
 */
#include "threading/task_table.h"


namespace QuvUtils::Threading {
namespace {

constexpr size_t kFirstBucketCount = 64;

}  // namespace

TaskRecord* TaskTable::Find(std::u16string_view key, size_t hash) const {
  if (m_buckets.empty()) return nullptr;
  for (TaskRecord* record = m_buckets[BucketOf(hash)]; record; record = record->tableNext)
    if (record->key.hash() == hash && record->key.text() == key) return record;
  return nullptr;
}

void TaskTable::Add(TaskRecord* record) {
  // Growing must come before the bucket is picked, as the choice depends on the bucket count. The
  // first Add makes 64 buckets and the 65th record doubles them.
  if (m_size >= m_buckets.size()) Grow();
  TaskRecord*& head = m_buckets[BucketOf(record->key.hash())];
  record->tableNext = head;
  head = record;
  ++m_size;
}

bool TaskTable::Remove(TaskRecord* record) {
  if (m_buckets.empty()) return false;
  // Walking the links rather than the records lets the head and a later record be unhooked the
  // same way.
  for (TaskRecord** link = &m_buckets[BucketOf(record->key.hash())]; *link; link = &(*link)->tableNext) {
    if (*link != record) continue;
    *link = record->tableNext;
    record->tableNext = nullptr;
    --m_size;
    return true;
  }
  return false;
}

std::vector<TaskRecord*> TaskTable::TakeAll() {
  std::vector<TaskRecord*> records;
  records.reserve(m_size);
  for (TaskRecord*& head : m_buckets) {
    for (TaskRecord* record = head; record;) {
      TaskRecord* next = record->tableNext;
      record->tableNext = nullptr;
      records.push_back(record);
      record = next;
    }
    head = nullptr;
  }
  m_size = 0;
  return records;
}

void TaskTable::Grow() {
  // The only allocation comes before any link changes, so a failure leaves the table as it was.
  std::vector<TaskRecord*> grown(m_buckets.empty() ? kFirstBucketCount : 2 * m_buckets.size(), nullptr);
  const size_t mask = grown.size() - 1;
  for (TaskRecord* record : m_buckets) {
    while (record) {
      TaskRecord* next = record->tableNext;
      // Going from 64 to 128 buckets, a record with hash 200 moves from bucket 8 to bucket 72.
      TaskRecord*& head = grown[record->key.hash() & mask];
      record->tableNext = head;
      head = record;
      record = next;
    }
  }
  m_buckets.swap(grown);
}

}  // namespace QuvUtils::Threading

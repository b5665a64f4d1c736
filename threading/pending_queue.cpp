/*
 * Keeps queued records in buckets by priority and notes in each record where it sits, so that it
 * can be taken out without a search. Push files a record in its bucket's deque when that keeps the
 * deque in adding order, and in the bucket's late heap otherwise. PopFirst and Remove both end in
 * TakeOut, which undoes either placement, and Reorder is a Remove followed by a Push. The size,
 * the count of empty buckets and the published flag have to follow each such change.
 */
#include "threading/pending_queue.h"

#include <iterator>
#include <utility>

namespace QuvUtils::Threading {
namespace {

// Holes are filled once they outnumber the records by this much, so that a
// bucket never holds more than about twice the records queued in it.
constexpr size_t kHolesBeforeFilling = 64;
constexpr size_t kEmptyBucketsKept = 16;

// Slots 3 and 4 have parent 1, and the first child of slot 1 is 3. Slot 0 has no parent and the
// subtraction would wrap, so callers check for it first.
constexpr size_t Parent(size_t slot) { return (slot - 1) / 2; }
constexpr size_t FirstChild(size_t slot) { return 2 * slot + 1; }

}  // namespace

void PendingQueue::Push(TaskRecord* record) {
  Bucket& bucket = BucketFor(record->priority);
  record->queuedPriority = record->priority;
  // After orders 5 and 9 were appended, 12 is appended too, but 7 goes to the late heap. An empty
  // deque takes any record, as nothing is left for it to be out of order with.
  if (bucket.inOrder.empty() || record->addedOrder > bucket.lastAddedOrder)
    Append(bucket, record);
  else
    PushLate(bucket, record);
  ++m_size;
  Publish();
}

TaskRecord* PendingQueue::PopFirst() {
  // Buckets kept empty are stepped over without an end check, which relies on the queue holding at
  // least one record.
  auto first = m_buckets.begin();
  while (first->second.empty()) ++first;
  Bucket& bucket = first->second;
  TaskRecord* record;
  // The front of inOrder is never null here, because TakeOut drops leading holes before it
  // returns.
  if (bucket.late.empty() || (!bucket.inOrder.empty() && AddedBefore(bucket.inOrder.front(), bucket.late.front())))
    record = bucket.inOrder.front();
  else
    record = bucket.late.front();
  TakeOut(bucket, record);
  return record;
}

// The bucket is found by queuedPriority because priority may have changed since the record was
// queued.
void PendingQueue::Remove(TaskRecord* record) { TakeOut(m_buckets.find(record->queuedPriority)->second, record); }

void PendingQueue::Reorder(TaskRecord* record) {
  if (record->priority == record->queuedPriority) return;
  Remove(record);
  Push(record);
}

void PendingQueue::Clear() {
  m_buckets.clear();
  m_size = 0;
  m_emptyBuckets = 0;
  Publish();
}

PendingQueue::Bucket& PendingQueue::BucketFor(int32_t priority) {
  auto [place, made] = m_buckets.try_emplace(priority);
  // A bucket found empty was counted as such and is about to be filled; one made just now was
  // never counted.
  if (!made && place->second.empty()) --m_emptyBuckets;
  return place->second;
}

void PendingQueue::Append(Bucket& bucket, TaskRecord* record) {
  bucket.inOrder.push_back(record);
  bucket.lastAddedOrder = record->addedOrder;
  record->inLateHeap = false;
  // With firstPosition 10 and three slots after the append, the record gets position 12. Once the
  // front slot is dropped, firstPosition is 11 and the record is found at index 1.
  record->pendingSlot = bucket.firstPosition + bucket.inOrder.size() - 1;
}

void PendingQueue::TakeOut(Bucket& bucket, TaskRecord* record) {
  if (record->inLateHeap) {
    RemoveLate(bucket, record->pendingSlot);
  } else {
    bucket.inOrder[record->pendingSlot - bucket.firstPosition] = nullptr;
    ++bucket.holes;
    DropLeadingHoles(bucket);
    // Of 100 slots, 82 holes beside 18 records are left alone, while 83 beside 17 are filled. A
    // fill thus walks fewer than two slots per hole, which spreads its cost over the removals.
    if (bucket.holes > bucket.inOrder.size() - bucket.holes + kHolesBeforeFilling) FillHoles(bucket);
  }
  --m_size;
  Publish();
  if (bucket.empty()) {
    ++m_emptyBuckets;
    // This may erase the bucket, so the reference must not be used afterwards.
    ForgetEmptyBuckets();
  }
}

void PendingQueue::DropLeadingHoles(Bucket& bucket) {
  while (!bucket.inOrder.empty() && !bucket.inOrder.front()) {
    bucket.inOrder.pop_front();
    ++bucket.firstPosition;
    --bucket.holes;
  }
}

void PendingQueue::FillHoles(Bucket& bucket) {
  std::deque<TaskRecord*> filled;
  const uint64_t firstPosition = bucket.firstPosition + bucket.inOrder.size();
  for (TaskRecord* record : bucket.inOrder) {
    if (!record) continue;
    record->pendingSlot = firstPosition + filled.size();
    filled.push_back(record);
  }
  bucket.inOrder = std::move(filled);
  bucket.firstPosition = firstPosition;
  bucket.holes = 0;
}

void PendingQueue::ForgetEmptyBuckets() {
  // The 17th empty bucket sets off a sweep that erases all of them, so the count restarts at zero.
  if (m_emptyBuckets <= kEmptyBucketsKept) return;
  for (auto bucket = m_buckets.begin(); bucket != m_buckets.end();)
    bucket = bucket->second.empty() ? m_buckets.erase(bucket) : std::next(bucket);
  m_emptyBuckets = 0;
}

void PendingQueue::PlaceLate(Bucket& bucket, size_t slot, TaskRecord* record) {
  bucket.late[slot] = record;
  record->pendingSlot = slot;
}

void PendingQueue::PushLate(Bucket& bucket, TaskRecord* record) {
  record->inLateHeap = true;
  bucket.late.push_back(record);
  record->pendingSlot = bucket.late.size() - 1;
  SiftLateUp(bucket, bucket.late.size() - 1);
}

void PendingQueue::RemoveLate(Bucket& bucket, size_t slot) {
  TaskRecord* const last = bucket.late.back();
  bucket.late.pop_back();
  // The record held the last slot itself, so no gap is left to fill.
  if (slot == bucket.late.size()) return;
  PlaceLate(bucket, slot, last);
  // The last record may come from another branch of the heap and be earlier than its new parent.
  // It then has to rise; otherwise only the slots below can be out of order.
  if (slot > 0 && AddedBefore(last, bucket.late[Parent(slot)]))
    SiftLateUp(bucket, slot);
  else
    SiftLateDown(bucket, slot);
}

void PendingQueue::SiftLateUp(Bucket& bucket, size_t slot) {
  TaskRecord* const record = bucket.late[slot];
  while (slot > 0 && AddedBefore(record, bucket.late[Parent(slot)])) {
    PlaceLate(bucket, slot, bucket.late[Parent(slot)]);
    slot = Parent(slot);
  }
  PlaceLate(bucket, slot, record);
}

void PendingQueue::SiftLateDown(Bucket& bucket, size_t slot) {
  TaskRecord* const record = bucket.late[slot];
  const size_t count = bucket.late.size();
  for (size_t child = FirstChild(slot); child < count; child = FirstChild(slot)) {
    // The earlier child moves up, since it becomes the parent of the other.
    if (child + 1 < count && AddedBefore(bucket.late[child + 1], bucket.late[child])) ++child;
    if (!AddedBefore(bucket.late[child], record)) break;
    PlaceLate(bucket, slot, bucket.late[child]);
    slot = child;
  }
  PlaceLate(bucket, slot, record);
}

}  // namespace QuvUtils::Threading

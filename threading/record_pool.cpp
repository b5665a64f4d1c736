#include "threading/record_pool.h"

#include <new>

namespace QuvUtils::Threading {
namespace {

// Enough for the tasks that a busy pool holds between two collections; the
// storage of a larger burst goes back to the allocator.
constexpr size_t kRecordsKept = 4096;

static_assert(sizeof(TaskRecord) >= sizeof(void*) && alignof(TaskRecord) >= alignof(void*));

}  // namespace

RecordPool::~RecordPool() {
  while (m_free) Free(TakeKept());
}

void RecordPool::Recycle(TaskRecord* record) {
  std::destroy_at(record);
  if (m_keptCount == kRecordsKept) return Free(record);
  m_free = ::new (static_cast<void*>(record)) KeptStorage{m_free};
  ++m_keptCount;
}

void* RecordPool::Allocate() { return ::operator new(sizeof(TaskRecord), std::align_val_t(alignof(TaskRecord))); }

void RecordPool::Free(void* storage) { ::operator delete(storage, std::align_val_t(alignof(TaskRecord))); }

void* RecordPool::TakeKept() {
  KeptStorage* kept = m_free;
  m_free = kept->next;
  --m_keptCount;
  return kept;
}

}  // namespace QuvUtils::Threading

// The storage of task records, kept for reuse. Tasks come and go by the
// million in a busy application; taking the storage of a collected record
// for the next one saves the allocator's round trip and hands out memory
// that is still in the adding thread's cache. Guarded by the manager lock.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

#include "threading/task_record.h"

namespace QuvUtils::Threading {

class RecordPool {
 public:
  RecordPool() = default;
  ~RecordPool();
  RecordPool(const RecordPool&) = delete;
  RecordPool& operator=(const RecordPool&) = delete;

  // A new record in kept storage, or in storage allocated now; throws
  // std::bad_alloc when there is none.
  template <typename... Arguments>
  TaskRecord* Make(Arguments&&... arguments) {
    void* storage = m_free ? TakeKept() : Allocate();
    return ::new (storage) TaskRecord(std::forward<Arguments>(arguments)...);
  }
  // Ends the record; keeps its storage unless enough is kept already.
  void Recycle(TaskRecord* record);

  size_t kept() const { return m_keptCount; }

 private:
  // What kept storage holds while it waits for its next record.
  struct KeptStorage {
    KeptStorage* next;
  };

  static void* Allocate();
  static void Free(void* storage);
  void* TakeKept();

  KeptStorage* m_free = nullptr;
  size_t m_keptCount = 0;
};

}  // namespace QuvUtils::Threading

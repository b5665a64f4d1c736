// What the library's families use of the PROPVARIANT family beyond its
// public header.
#pragma once

#include "quvutils/platform/propvariant.h"

namespace QuvUtils::PropVariant {

// The allocator that makes a read value releasable with PropVariantClear:
// blocks from the task allocator.
class TaskMemoryAllocator final : public PMemoryAllocator {
 public:
  void* Allocate(ULONG size) override { return CoTaskMemAlloc(size); }
  void Free(void* block) override { CoTaskMemFree(block); }
};

}  // namespace QuvUtils::PropVariant

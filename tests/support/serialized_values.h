// Serialized property values in tests: writing a value into exactly its
// bytes, reading bytes held in a block of exactly their size, and allocators
// for the reader: the task allocator, one that
// counts what it hands out, and one that runs dry after a number of blocks.
#pragma once

#include <string>
#include <vector>

#include "quvutils/platform/propvariant.h"

namespace QuvTest {

class TaskAllocator : public PMemoryAllocator {
 public:
  void* Allocate(ULONG size) override {
    ++allocations;
    return CoTaskMemAlloc(size);
  }
  void Free(void* block) override { CoTaskMemFree(block); }

  int allocations = 0;
};

class FailingAllocator : public TaskAllocator {
 public:
  explicit FailingAllocator(int blocks_before_failing) : m_left(blocks_before_failing) {}
  void* Allocate(ULONG size) override { return m_left-- > 0 ? TaskAllocator::Allocate(size) : nullptr; }

 private:
  int m_left;
};

inline std::vector<uint8_t> Serialize(const PROPVARIANT& value, USHORT code_page = CP_WINUNICODE) {
  ULONG size = 0;
  StgConvertVariantToProperty(&value, code_page, nullptr, &size, PID_ILLEGAL, FALSE, nullptr);
  if (size == 0) return {};
  std::vector<uint8_t> bytes(size, 0xEE);
  ULONG room = size;
  auto* out = reinterpret_cast<SERIALIZEDPROPERTYVALUE*>(bytes.data());
  if (StgConvertVariantToProperty(&value, code_page, out, &room, PID_ILLEGAL, FALSE, nullptr) != out ||
      room != size)
    return {};
  return bytes;
}

inline BOOL Deserialize(const std::vector<uint8_t>& bytes, PROPVARIANT& value, PMemoryAllocator& allocator,
                        ULONG* consumed = nullptr, USHORT code_page = CP_WINUNICODE) {
  // A copy of exactly the bytes, so that the address sanitizer sees any
  // read beyond them.
  std::vector<uint8_t> exact(bytes);
  return StgConvertPropertyToVariantBounded(reinterpret_cast<const SERIALIZEDPROPERTYVALUE*>(exact.data()),
                                            static_cast<ULONG>(exact.size()), code_page, &value, &allocator,
                                            consumed);
}

}  // namespace QuvTest

// Serialized property values from any bytes: the first byte picks the code
// page, the rest is the value. The bounded reader never reads beyond the
// bytes it is given (they are copied into a block of exactly their size),
// refuses them with nothing left allocated, or gives a value that writes to
// bytes which read back and write the same again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "quvutils/platform/propvariant.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

class TaskAllocator final : public PMemoryAllocator {
 public:
  void* Allocate(ULONG size) override { return CoTaskMemAlloc(size); }
  void Free(void* block) override { CoTaskMemFree(block); }
};

constexpr USHORT kCodePages[] = {CP_WINUNICODE, 1252, 65001, 932};

bool Read(const std::vector<uint8_t>& bytes, USHORT code_page, PROPVARIANT& value, ULONG& consumed) {
  TaskAllocator allocator;
  return StgConvertPropertyToVariantBounded(reinterpret_cast<const SERIALIZEDPROPERTYVALUE*>(bytes.data()),
                                            static_cast<ULONG>(bytes.size()), code_page, &value, &allocator,
                                            &consumed) != FALSE;
}

std::vector<uint8_t> Write(const PROPVARIANT& value, USHORT code_page) {
  ULONG size = 0;
  StgConvertVariantToProperty(&value, code_page, nullptr, &size, PID_ILLEGAL, FALSE, nullptr);
  Require(size >= 4 && size % 4 == 0);
  std::vector<uint8_t> bytes(size);
  Require(StgConvertVariantToProperty(&value, code_page, reinterpret_cast<SERIALIZEDPROPERTYVALUE*>(bytes.data()),
                                      &size, PID_ILLEGAL, FALSE, nullptr) != nullptr);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const USHORT code_page = kCodePages[data[0] % std::size(kCodePages)];
  const std::vector<uint8_t> bytes(data + 1, data + size);
  PROPVARIANT value;
  ULONG consumed = 0;
  if (!Read(bytes, code_page, value, consumed)) {
    Require(value.vt == VT_EMPTY);
    Require(consumed <= bytes.size());
    return 0;
  }
  Require(consumed <= bytes.size());
  const std::vector<uint8_t> written = Write(value, code_page);
  PROPVARIANT again;
  ULONG consumed_again = 0;
  Require(Read(written, code_page, again, consumed_again));
  Require(consumed_again == written.size());
  // Conversions between code pages may settle only after a round; UTF-16
  // keeps every unit.
  if (code_page == CP_WINUNICODE) Require(Write(again, code_page) == written);
  Require(PropVariantClear(&again) == S_OK);
  Require(PropVariantClear(&value) == S_OK);
  return 0;
}

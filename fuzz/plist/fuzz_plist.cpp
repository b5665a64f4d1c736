// Property lists from any bytes: Read either refuses them with FormatError
// or gives a list and header that write back and read again unchanged, and
// it never reads past the stream or crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "plist/layout.h"
#include "quvutils/plist.h"
#include "quvutils/streams.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

uint32_t FieldAt(const uint8_t* data, size_t size, uint64_t at) {
  return at + 4 <= size ? PList::Layout::LoadUInt32(data + at) : 0;
}

// The format reads bytes a stream lacks as zeros, so a few input bytes may
// rightly claim gigabytes of header or data; such inputs say nothing new.
bool ClaimsMoreThanItHolds(const uint8_t* data, size_t size) {
  const auto count = static_cast<int32_t>(FieldAt(data, size, 4));
  const uint64_t offsetTable = FieldAt(data, size, 8);
  if (count < 0 || offsetTable < 16) return false;
  if (offsetTable - 16 > size) return true;
  const uint64_t first = FieldAt(data, size, offsetTable);
  const uint64_t last = FieldAt(data, size, offsetTable + 4 * static_cast<uint64_t>(count));
  return last > first && last - first > size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (ClaimsMoreThanItHolds(data, size)) return 0;
  std::vector<uint8_t> header;
  PList::PropertyList list;
  try {
    list = PList::Read(QuvUtils::MemStream::Open(data, static_cast<unsigned>(size)), header);
  } catch (const PList::FormatError&) {
    return 0;
  }

  std::vector<uint8_t> bytes;
  PList::Write(list, QuvUtils::MemStream::Create(bytes), header.data(), static_cast<uint32_t>(header.size()));
  std::vector<uint8_t> headerAgain;
  const PList::PropertyList again = PList::Read(QuvUtils::MemStream::Open(bytes), headerAgain);
  Require(again == list);
  Require(headerAgain == header);
  return 0;
}

// Property lists from any bytes: Read either refuses them with FormatError
// or gives a list and header that write back and read again unchanged, and
// it never reads past the stream or crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "quvutils/plist.h"
#include "quvutils/streams.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Any claim goes: memory follows the bytes that arrive, and libFuzzer's
  // limit on one allocation (the -rss_limit_mb of the run) catches a read
  // that allocates what a size claims.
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

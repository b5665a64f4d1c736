// Arbitrary bytes read as a text file: every line comes back, the lines
// together never hold more code units than the file had bytes, and the end
// stays the end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "quvutils/platform/codepage.h"
#include "quvutils/streams.h"
#include "quvutils/textfile.h"

namespace {

constexpr uint32_t kCodePages[] = {CP_ACP, CP_UTF8, 1252, 932, 936, 949, 950, 874, 20127};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint32_t code_page = kCodePages[data[0] % (sizeof kCodePages / sizeof kCodePages[0])];
  QuvUtils::Stream stream = QuvUtils::MemStream::Open(data + 1, static_cast<unsigned>(size - 1));
  CIUnicodeFile reader(stream, code_page);
  std::u16string line;
  size_t units = 0, lines = 0;
  while (!reader.ReadString(line)) {
    units += line.size();
    if (++lines > size) std::abort();  // every line takes at least one byte
  }
  if (units > size || !line.empty() || !reader.ReadString(line)) std::abort();
  return 0;
}

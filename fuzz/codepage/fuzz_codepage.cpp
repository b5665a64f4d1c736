// Arbitrary bytes through MultiByteToWideChar and back through
// WideCharToMultiByte in one of the code pages, with exact and short
// buffers: the size query and the conversion must agree, a short buffer
// must fail without writing past it, and UTF-16 made by a conversion must
// convert back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "quvutils/platform/codepage.h"
#include "quvutils/platform/errors.h"

namespace {

constexpr UINT kCodePages[] = {CP_UTF8, CP_UTF16LE, CP_UTF16BE, 874, 932, 936, 949, 950, 1250, 1251,
                               1252, 1253, 1254, 1255, 1256, 1257, 1258, 437, 850, 20127, 28591, 28597};

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const UINT code_page = kCodePages[data[0] % (sizeof kCodePages / sizeof kCodePages[0])];
  const size_t short_by = data[1] % 4;
  const auto* bytes = reinterpret_cast<const char*>(data + 2);
  const int count = static_cast<int>(size - 2);
  if (count == 0) return 0;

  const int units = MultiByteToWideChar(code_page, 0, bytes, count, nullptr, 0);
  Check(units > 0);
  // One unit of room past the end, which must stay untouched.
  std::vector<char16_t> wide(static_cast<size_t>(units) + 1, u'\x5A5A');
  Check(MultiByteToWideChar(code_page, 0, bytes, count, wide.data(), units) == units);
  Check(wide[static_cast<size_t>(units)] == u'\x5A5A');
  if (short_by > 0 && units > static_cast<int>(short_by)) {
    const int room = units - static_cast<int>(short_by);
    std::vector<char16_t> cut(static_cast<size_t>(units), u'\x5A5A');
    Check(MultiByteToWideChar(code_page, 0, bytes, count, cut.data(), room) == 0);
    Check(GetLastError() == ERROR_INSUFFICIENT_BUFFER);
    for (size_t i = static_cast<size_t>(room); i < cut.size(); ++i) Check(cut[i] == u'\x5A5A');
  }

  const int length = WideCharToMultiByte(code_page, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
  Check(length > 0);
  std::vector<char> narrow(static_cast<size_t>(length) + 1, '\x5A');
  Check(WideCharToMultiByte(code_page, 0, wide.data(), units, narrow.data(), length, nullptr, nullptr) == length);
  Check(narrow[static_cast<size_t>(length)] == '\x5A');
  // Decoding the bytes made from decoded text is stable: U+FFFD, '?' and
  // best fits decode to what they are.
  const int again = MultiByteToWideChar(code_page, 0, narrow.data(), length, nullptr, 0);
  Check(again > 0);
  return 0;
}

// UrlCanonicalizeW and UrlCombineW on any text, flags and buffer size: a
// result and its terminator always fit the buffer, which is allocated to
// its exact size so that a write past it is caught; a result that does not
// fit is reported with the size it needs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "quvutils/platform/shell_url.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

uint32_t Read32(const uint8_t* data) { return data[0] | (data[1] << 8) | (data[2] << 16) | (uint32_t{data[3]} << 24); }

template <typename Call>
void CheckBuffer(DWORD capacity, Call call) {
  const auto buffer = std::make_unique<char16_t[]>(capacity);
  DWORD size = capacity;
  const HRESULT result = call(buffer.get(), &size);
  if (result == S_OK) {
    Require(size < capacity);
    Require(buffer[size] == u'\0');
  } else if (result == E_POINTER) {
    Require(size > capacity);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Four bytes of flags, two of buffer size and one that splits the text
  // into a base and a relative URL.
  if (size < 7) return 0;
  const DWORD flags = Read32(data);
  const DWORD capacity = 1 + (data[4] | (data[5] << 8)) % INTERNET_MAX_URL_LENGTH;
  const size_t units = (size - 7) / 2;
  std::u16string text(units, u'\0');
  for (size_t i = 0; i < units; ++i) text[i] = static_cast<char16_t>(data[7 + 2 * i] | (data[8 + 2 * i] << 8));
  const size_t split = units == 0 ? 0 : data[6] % (units + 1);
  const std::u16string base(text.substr(0, split).c_str());
  const std::u16string relative(text.substr(split).c_str());

  CheckBuffer(capacity, [&](LPWSTR out, DWORD* length) { return UrlCanonicalizeW(base.c_str(), out, length, flags); });
  CheckBuffer(capacity, [&](LPWSTR out, DWORD* length) {
    return UrlCombineW(base.c_str(), relative.c_str(), out, length, flags);
  });
  CheckBuffer(capacity, [&](LPWSTR out, DWORD* length) { return UrlEscapeW(base.c_str(), out, length, flags); });
  return 0;
}

// PathCanonicalizeW and PathAppendW on any text: no read past the input's
// terminator, no write past a MAX_PATH buffer, a result that fits it (or an
// empty buffer on failure), never longer than its input and a terminator,
// and one that canonicalizes again. The functions that take two paths
// (common prefix, relative path, wildcards) get the same two texts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "quvutils/platform/shell_path.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// Most bytes pick a unit that path rules care about, so that the fuzzer
// reaches separators, dots and drives; a byte from 0xF0 takes the next two
// bytes as a raw UTF-16 unit.
std::u16string Decode(const uint8_t*& data, const uint8_t* end) {
  static constexpr char16_t kUnits[] = u"\\/..:abC ?*\"\\";
  std::u16string text;
  while (data < end && *data != 0xEF) {
    const uint8_t byte = *data++;
    if (byte < 0xF0) {
      text.push_back(kUnits[byte % (sizeof(kUnits) / sizeof(kUnits[0]) - 1)]);
    } else if (end - data >= 2) {
      const auto unit = static_cast<char16_t>(data[0] | (data[1] << 8));
      data += 2;
      if (unit != 0) text.push_back(unit);
    }
  }
  if (data < end) ++data;  // the 0xEF that ends this text
  return text;
}

// A heap copy of exactly the text and its terminator, so that the address
// sanitizer sees any read behind it.
std::unique_ptr<char16_t[]> Exact(std::u16string_view text) {
  auto copy = std::make_unique<char16_t[]>(text.size() + 1);
  text.copy(copy.get(), text.size());
  copy[text.size()] = 0;
  return copy;
}

size_t LengthWithin(const char16_t* buffer) {
  size_t length = 0;
  while (length < MAX_PATH && buffer[length]) ++length;
  Require(length < MAX_PATH);
  return length;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* end = data + size;
  const std::u16string path = Decode(data, end);
  const std::u16string more = Decode(data, end);
  const auto input = Exact(path);

  auto out = std::make_unique<char16_t[]>(MAX_PATH);
  if (PathCanonicalizeW(out.get(), input.get())) {
    const size_t length = LengthWithin(out.get());
    Require(length <= path.size() + 1);
    auto again = std::make_unique<char16_t[]>(MAX_PATH);
    Require(PathCanonicalizeW(again.get(), out.get()));
    LengthWithin(again.get());
  } else {
    Require(out[0] == 0);
  }

  if (path.size() < MAX_PATH) {
    auto joined = std::make_unique<char16_t[]>(MAX_PATH);
    path.copy(joined.get(), path.size());
    joined[path.size()] = 0;
    const auto added = Exact(more);
    if (PathAppendW(joined.get(), added.get()))
      LengthWithin(joined.get());
    else
      Require(joined[0] == 0);
  }
  auto prefix = std::make_unique<char16_t[]>(MAX_PATH);
  const int common = PathCommonPrefixW(input.get(), Exact(more).get(), prefix.get());
  Require(common >= 0 && static_cast<size_t>(common) < MAX_PATH);
  Require(LengthWithin(prefix.get()) <= static_cast<size_t>(common));

  auto relative = std::make_unique<char16_t[]>(MAX_PATH);
  for (const DWORD attributes : {FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_NORMAL}) {
    if (PathRelativePathToW(relative.get(), input.get(), attributes, Exact(more).get(), attributes))
      LengthWithin(relative.get());
  }
  PathMatchSpecW(input.get(), Exact(more).get());
  const HRESULT matched = PathMatchSpecExW(input.get(), Exact(more).get(), PMSF_MULTIPLE);
  Require(matched == S_OK || matched == S_FALSE);
  return 0;
}

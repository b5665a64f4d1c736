// UTF-8 and UTF-16 both ways, through every form of the converter and
// through code page 65001: the string, appending and counting forms and
// MultiByteToWideChar / WideCharToMultiByte all give the same units, the
// counts stay within the documented bounds, and text that went through
// one direction comes back from the other unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/fuzz_input.h"
#include "quvutils/platform/codepage.h"
#include "quvutils/unicode.h"

namespace {

using QuvFuzz::Require;
namespace Unicode = QuvUtils::Unicode;

std::u16string ByCodePage(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int count = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  Require(count > 0);
  std::u16string wide(static_cast<size_t>(count), u'\0');
  Require(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), count) == count);
  return wide;
}

std::string ByCodePage(std::u16string_view utf16) {
  if (utf16.empty()) return {};
  const int count =
      WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0, nullptr, nullptr);
  Require(count > 0);
  std::string bytes(static_cast<size_t>(count), '\0');
  Require(WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), bytes.data(), count,
                              nullptr, nullptr) == count);
  return bytes;
}

bool IsWellFormed(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      ++i;
    }
  }
  return true;
}

void FromUtf8(std::string_view bytes) {
  const std::u16string wide = Unicode::Utf8ToUtf16(bytes);
  Require(wide.size() <= bytes.size());
  Require(IsWellFormed(wide));
  std::vector<char16_t> counted(bytes.size() + 1);
  Require(Unicode::Utf8ToUtf16(bytes, nullptr) == wide.size());
  Require(Unicode::Utf8ToUtf16(bytes, counted.data()) == wide.size());
  Require(std::u16string_view(counted.data(), wide.size()) == wide);
  // Appending in two pieces cut at a sequence boundary gives the same.
  size_t cut = bytes.size() / 2;
  while (cut > 0 && cut < bytes.size() && (static_cast<uint8_t>(bytes[cut]) & 0xC0) == 0x80) --cut;
  std::u16string appended = u"x";
  Unicode::AppendUtf8AsUtf16(bytes.substr(0, cut), appended);
  Unicode::AppendUtf8AsUtf16(bytes.substr(cut), appended);
  Require(appended.substr(1) == wide);
  Require(ByCodePage(bytes) == wide);
  // Well-formed UTF-16 goes back to UTF-8 and returns unchanged.
  const std::string again = Unicode::Utf16ToUtf8(wide);
  Require(Unicode::Utf8ToUtf16(again) == wide);
}

void FromUtf16(std::u16string_view units) {
  const std::string bytes = Unicode::Utf16ToUtf8(units);
  Require(bytes.size() <= 3 * units.size());
  std::vector<char> counted(3 * units.size() + 1);
  Require(Unicode::Utf16ToUtf8(units, nullptr) == bytes.size());
  Require(Unicode::Utf16ToUtf8(units, counted.data()) == bytes.size());
  Require(std::string_view(counted.data(), bytes.size()) == bytes);
  std::string appended = "x";
  Unicode::AppendUtf16AsUtf8(units, appended);
  Require(appended.substr(1) == bytes);
  Require(ByCodePage(units) == bytes);
  const std::u16string back = Unicode::Utf8ToUtf16(bytes);
  if (IsWellFormed(units)) Require(back == units);
  Require(IsWellFormed(back));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 14) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  FromUtf8(bytes);
  std::u16string units(size / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  FromUtf16(units);
  return 0;
}

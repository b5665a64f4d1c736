/*
 * Converts text between UTF-8 and UTF-16 one scalar value at a time, appending to the caller's
 * string. The two Append functions hold the loops, and the forms that return a string start from
 * an empty one and call them. No error is reported: an ill-formed sequence or a lone surrogate
 * becomes kReplacementCharacter and the conversion goes on after it.
 */
#include "quvutils/unicode.h"

#include <cstdint>

namespace QuvUtils::Unicode {
namespace {

constexpr bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }
constexpr bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Decodes one scalar value at in[0..]; returns the bytes used. On
// ill-formed input returns the length of the maximal subpart (at least 1)
// and sets `valid` to false.
size_t DecodeUtf8(const unsigned char* in, size_t available, char32_t& value, bool& valid) {
  // Needs at least one byte, since this read comes before any look at `available`. After a bad
  // lead byte `value` is still unset, so the caller must test `valid` before reading it.
  const unsigned char lead = in[0];
  valid = false;
  size_t length;
  char32_t minimum;
  // The second byte alone decides whether a form is overlong or out of range, so its limits narrow
  // by lead: E0 80 would begin an overlong form, and F4 90 would begin U+110000.
  unsigned char second_low = 0x80, second_high = 0xBF;
  if (lead < 0x80) {
    value = lead;
    valid = true;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, minimum = 0x80, value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, minimum = 0x800, value = lead & 0x0F;
    if (lead == 0xE0) second_low = 0xA0;
    if (lead == 0xED) second_high = 0x9F;  // no encoded surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, minimum = 0x10000, value = lead & 0x07;
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;
  } else {
    return 1;
  }
  // E2 82 AC gives 2, then 0x82, then 0x20AC. A byte that does not fit is left unconsumed, so E2
  // 41 returns 1 and the 41 is decoded next as a letter.
  for (size_t i = 1; i < length; ++i) {
    if (i >= available) return i;
    const unsigned char byte = in[i];
    if (i == 1 ? (byte < second_low || byte > second_high) : !IsContinuation(byte)) return i;
    value = (value << 6) | (byte & 0x3F);
  }
  valid = value >= minimum;
  return length;
}

// Does not look for surrogates itself; AppendUtf16AsUtf8 replaces lone ones before it calls.
void AppendScalarAsUtf8(char32_t value, std::string& out) {
  if (value < 0x80) {
    out.push_back(static_cast<char>(value));
  } else if (value < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (value >> 6)));
    out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  } else if (value < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (value >> 12)));
    out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (value >> 18)));
    out.push_back(static_cast<char>(0x80 | ((value >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  }
}

}  // namespace

void AppendUtf8AsUtf16(std::string_view utf8, std::u16string& out) {
  const auto* in = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t size = utf8.size();
  // A sequence never makes more units than it has bytes, so this one reservation covers the whole
  // loop.
  out.reserve(out.size() + size);
  size_t i = 0;
  while (i < size) {
    if (in[i] < 0x80) {
      out.push_back(in[i++]);
      continue;
    }
    char32_t value;
    bool valid;
    i += DecodeUtf8(in + i, size - i, value, valid);
    if (!valid) {
      out.push_back(kReplacementCharacter);
    } else if (value < 0x10000) {
      out.push_back(static_cast<char16_t>(value));
    } else {
      // U+1F600 leaves 0xF600: the top bits 0x3D make D83D and the low ten bits 0x200 make DE00.
      value -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (value >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
    }
  }
}

void AppendUtf16AsUtf8(std::u16string_view utf16, std::string& out) {
  out.reserve(out.size() + utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    const char16_t unit = utf16[i];
    if (unit < 0x80) {
      out.push_back(static_cast<char>(unit));
    } else if (IsHighSurrogate(unit) && i + 1 < utf16.size() && IsLowSurrogate(utf16[i + 1])) {
      const char32_t value = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(utf16[i + 1]) - 0xDC00);
      AppendScalarAsUtf8(value, out);
      // The low half is already part of `value`; without this step it would be met again as a lone
      // surrogate.
      ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      AppendScalarAsUtf8(kReplacementCharacter, out);
    } else {
      AppendScalarAsUtf8(unit, out);
    }
  }
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  AppendUtf8AsUtf16(utf8, out);
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  AppendUtf16AsUtf8(utf16, out);
  return out;
}

}  // namespace QuvUtils::Unicode

/*
 * Writes bytes as UTF-16 base64 in lines of 64 characters, framed by BEGIN and END lines if the
 * format has them. CryptBinaryToStringW first has Measure work out the exact length, and answers
 * size queries and short buffers from that alone. Only then do Put, EncodeBody and its helpers
 * write, each returning the position after its output. They check no bounds, so Measure and the
 * writing code must agree to the character.
 */
#include <array>
#include <cstring>

#include "base64_format.h"
#include "quvutils/platform/errors.h"

namespace {

using QuvUtils::Crypt::HeaderFormat;

// Two output characters for every 12 bits, so that a group of three bytes
// costs two look-ups.
struct PairTable {
  std::array<std::array<char16_t, 2>, 4096> pairs{};
  constexpr PairTable() {
    for (size_t i = 0; i < pairs.size(); ++i) {
      // The index is a 12-bit value: its upper six bits choose the first character and its lower
      // six the second.
      pairs[i][0] = static_cast<char16_t>(QuvUtils::Crypt::kAlphabet[i >> 6]);
      pairs[i][1] = static_cast<char16_t>(QuvUtils::Crypt::kAlphabet[i & 63]);
    }
  }
};
constexpr PairTable kPairs;

// CRYPT_STRING_NOCRLF wins if both flags are set.
std::u16string_view LineBreak(DWORD flags) noexcept {
  if (flags & CRYPT_STRING_NOCRLF) return u"";
  if (flags & CRYPT_STRING_NOCR) return u"\n";
  return u"\r\n";
}

// CRYPT_STRING_NOCRLF has no say here, because the header lines must stay apart from the body even
// when the body is unbroken.
std::u16string_view HeaderLineBreak(DWORD flags) noexcept { return (flags & CRYPT_STRING_NOCR) ? u"\n" : u"\r\n"; }

struct Layout {
  uint64_t body_characters = 0;  // base64 characters without line breaks
  uint64_t lines = 0;
  uint64_t total = 0;            // everything, without the terminator
};

// Counts in 64 bits, as the text is longer than its bytes and could overflow a DWORD. For 49
// bytes, 51 / 3 * 4 gives 68 characters and (68 + 63) / 64 gives 2 lines, so plain base64 with CR
// LF comes to 72.
Layout Measure(uint64_t bytes, const HeaderFormat& format, DWORD flags) noexcept {
  Layout layout;
  layout.body_characters = (bytes + 2) / 3 * 4;
  layout.lines = (layout.body_characters + QuvUtils::Crypt::kCharactersPerLine - 1) / QuvUtils::Crypt::kCharactersPerLine;
  layout.total = layout.body_characters + layout.lines * LineBreak(flags).size();
  if (format.has_header) {
    const uint64_t line_break = HeaderLineBreak(flags).size();
    const uint64_t label = format.label.size();
    layout.total += QuvUtils::Crypt::kBeginMarker.size() + label + QuvUtils::Crypt::kDashes.size() + line_break;
    layout.total += QuvUtils::Crypt::kEndMarker.size() + label + QuvUtils::Crypt::kDashes.size() + line_break;
    // Without breaks in the body the END line still needs a line of its own.
    if (LineBreak(flags).empty() && layout.lines > 0) layout.total += line_break;
  }
  return layout;
}

char16_t* Put(char16_t* out, std::u16string_view text) noexcept {
  std::memcpy(out, text.data(), text.size() * sizeof(char16_t));
  return out + text.size();
}

inline char16_t* EncodeGroup(char16_t* out, const BYTE* in) noexcept {
  // For "Man" v is 0x4D616E: the upper 12 bits, 0x4D6, look up "TW" and the lower, 0x16E, look up
  // "Fu".
  const uint32_t v = static_cast<uint32_t>(in[0]) << 16 | static_cast<uint32_t>(in[1]) << 8 | in[2];
  std::memcpy(out, kPairs.pairs[v >> 12].data(), 2 * sizeof(char16_t));
  std::memcpy(out + 2, kPairs.pairs[v & 0xFFF].data(), 2 * sizeof(char16_t));
  return out + 4;
}

// Takes one or two bytes, and reads in[1] only if it exists. A lone M gives 19, 16 and two pads,
// "TQ==".
char16_t* EncodeTail(char16_t* out, const BYTE* in, size_t count) noexcept {
  const uint32_t v = static_cast<uint32_t>(in[0]) << 16 | (count > 1 ? static_cast<uint32_t>(in[1]) << 8 : 0u);
  *out++ = static_cast<char16_t>(QuvUtils::Crypt::kAlphabet[v >> 18]);
  *out++ = static_cast<char16_t>(QuvUtils::Crypt::kAlphabet[(v >> 12) & 63]);
  *out++ = count > 1 ? static_cast<char16_t>(QuvUtils::Crypt::kAlphabet[(v >> 6) & 63]) : u'=';
  *out++ = u'=';
  return out;
}

char16_t* EncodeBody(char16_t* out, const BYTE* in, size_t size, std::u16string_view line_break) noexcept {
  while (size >= QuvUtils::Crypt::kBytesPerLine) {
    for (size_t group = 0; group < QuvUtils::Crypt::kBytesPerLine; group += 3) out = EncodeGroup(out, in + group);
    out = Put(out, line_break);
    in += QuvUtils::Crypt::kBytesPerLine;
    size -= QuvUtils::Crypt::kBytesPerLine;
  }
  // Input that is an exact multiple of 48 bytes has had its last break already; going on would add
  // an empty line that Measure did not count.
  if (size == 0) return out;
  for (; size >= 3; size -= 3, in += 3) out = EncodeGroup(out, in);
  if (size > 0) out = EncodeTail(out, in, size);
  return Put(out, line_break);
}

}  // namespace

extern "C" BOOL CryptBinaryToStringW(const BYTE* binary, DWORD binary_size, DWORD flags, LPWSTR text,
                                     DWORD* text_size) noexcept {
  const auto format = QuvUtils::Crypt::WriterFormat(flags & ~QuvUtils::Crypt::kModifierFlags);
  // A null input is accepted together with a size of zero.
  if (!format || text_size == nullptr || (binary == nullptr && binary_size > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const Layout layout = Measure(binary_size, *format, flags);
  if (layout.total + 1 > 0xFFFFFFFFu) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto needed = static_cast<DWORD>(layout.total + 1);
  // The size reported here and for a short buffer includes the NUL; the one after a successful
  // write does not.
  if (text == nullptr) {
    *text_size = needed;
    return TRUE;
  }
  if (*text_size < needed) {
    *text_size = needed;
    SetLastError(ERROR_MORE_DATA);
    return FALSE;
  }
  // The platform writes nothing at all, not even the NUL, for no bytes.
  if (binary_size == 0 && !format->has_header) {
    *text_size = 0;
    return TRUE;
  }
  char16_t* out = text;
  const std::u16string_view header_break = HeaderLineBreak(flags);
  if (format->has_header) {
    out = Put(out, QuvUtils::Crypt::kBeginMarker);
    out = Put(out, format->label);
    out = Put(out, QuvUtils::Crypt::kDashes);
    out = Put(out, header_break);
  }
  out = EncodeBody(out, binary, binary_size, LineBreak(flags));
  if (format->has_header) {
    // The same condition stands in Measure, and the two must change together. With no bytes there
    // are no lines, and the END line directly follows the BEGIN line.
    if (LineBreak(flags).empty() && layout.lines > 0) out = Put(out, header_break);
    out = Put(out, QuvUtils::Crypt::kEndMarker);
    out = Put(out, format->label);
    out = Put(out, QuvUtils::Crypt::kDashes);
    out = Put(out, header_break);
  }
  *out = u'\0';
  *text_size = static_cast<DWORD>(out - text);
  return TRUE;
}

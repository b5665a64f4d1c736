// Conversions between UTF-8 and UTF-16, the two forms text takes at the
// library's edges (native file names and terminals speak UTF-8, the API
// speaks UTF-16). This is also the converter behind code page 65001 of
// MultiByteToWideChar and WideCharToMultiByte, so both give the same
// answers.
//
// Ill-formed input never fails; it is replaced as the platform's UTF-8 code
// page replaces it:
// - a byte that cannot start a sequence (80..C1, F5..FF) is one U+FFFD;
// - a lead byte whose first continuation byte lies outside the range the
//   lead allows (an overlong form, an encoded surrogate, a value above
//   U+10FFFF: E0 80, ED A0, F0 8F, F4 90) is one U+FFFD together with that
//   continuation byte; the continuation bytes after it are one U+FFFD each;
// - a well-formed but incomplete sequence, cut by a byte that is no
//   continuation or by the end of the input, is one U+FFFD, and decoding
//   goes on with the byte that cut it.
// In the other direction each unpaired surrogate becomes EF BF BD (U+FFFD).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "quvutils/export.h"

namespace QuvUtils::Unicode {

inline constexpr char16_t kReplacementCharacter = u'\uFFFD';

constexpr bool IsHighSurrogate(char16_t unit) noexcept { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool IsLowSurrogate(char16_t unit) noexcept { return unit >= 0xDC00 && unit <= 0xDFFF; }
constexpr bool IsSurrogate(char16_t unit) noexcept { return unit >= 0xD800 && unit <= 0xDFFF; }

QUVUTILS_API std::u16string Utf8ToUtf16(std::string_view utf8);
QUVUTILS_API std::string Utf16ToUtf8(std::u16string_view utf16);

// Appending forms for callers that convert piece by piece into one buffer.
QUVUTILS_API void AppendUtf8AsUtf16(std::string_view utf8, std::u16string& out);
QUVUTILS_API void AppendUtf16AsUtf8(std::u16string_view utf16, std::string& out);

// Buffer forms: with a null `out` they only count; otherwise `out` must
// have room for the count they answer (at most utf8.size() units, at most
// 3 * utf16.size() bytes). Both answer the number of units or bytes.
QUVUTILS_API size_t Utf8ToUtf16(std::string_view utf8, char16_t* out) noexcept;
QUVUTILS_API size_t Utf16ToUtf8(std::u16string_view utf16, char* out) noexcept;

}  // namespace QuvUtils::Unicode

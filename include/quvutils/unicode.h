// Conversions between UTF-8 and UTF-16, the two forms text takes at the
// library's edges (native file names and terminals speak UTF-8, the API
// speaks UTF-16). Ill-formed input never fails: each maximal ill-formed
// subsequence becomes U+FFFD, as the platform's UTF-8 code page does.
#pragma once

#include <string>
#include <string_view>

#include "quvutils/export.h"

namespace QuvUtils::Unicode {

inline constexpr char16_t kReplacementCharacter = u'\uFFFD';

QUVUTILS_API std::u16string Utf8ToUtf16(std::string_view utf8);
QUVUTILS_API std::string Utf16ToUtf8(std::u16string_view utf16);

// Appending forms for callers that convert piece by piece into one buffer.
QUVUTILS_API void AppendUtf8AsUtf16(std::string_view utf8, std::u16string& out);
QUVUTILS_API void AppendUtf16AsUtf8(std::u16string_view utf16, std::string& out);

}  // namespace QuvUtils::Unicode

// Small helpers for the texts the API takes by pointer and the ASCII-only
// comparisons of the formats it reads (URL schemes, hex digits), shared by
// every family so that each answers the same for a null text.
#pragma once

#include <string_view>

namespace QuvUtils::Text {

// The view of a null-terminated UTF-16 text; a null pointer is an empty text.
constexpr std::u16string_view ViewOf(const char16_t* text) noexcept {
  return text != nullptr ? std::u16string_view(text) : std::u16string_view();
}

// 'A' to 'Z' in lower case; every other unit as it is.
constexpr char16_t AsciiLower(char16_t c) noexcept { return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c; }

}  // namespace QuvUtils::Text

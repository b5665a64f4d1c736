// The white space the text encoding skips before numbers and the list
// helpers trim from tokens.
#pragma once

#include <string_view>

namespace QuvUtils::PropText {

constexpr bool IsSpace(char16_t c) noexcept {
  if (c <= u' ') return c == u' ' || (c >= u'\t' && c <= u'\r');
  if (c < 0x85) return false;
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

constexpr std::u16string_view SkipSpace(std::u16string_view text) noexcept {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  return text.substr(i);
}

constexpr std::u16string_view Trim(std::u16string_view text) noexcept {
  text = SkipSpace(text);
  size_t end = text.size();
  while (end > 0 && IsSpace(text[end - 1])) --end;
  return text.substr(0, end);
}

}  // namespace QuvUtils::PropText

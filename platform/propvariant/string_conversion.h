// The string conversions of serialized values: UTF-16 to and from the
// property set's code page, and the ANSI code page of VT_LPSTR in memory.
#pragma once

#include <climits>
#include <string>
#include <string_view>

#include "quvutils/platform/codepage.h"

namespace QuvUtils::PropVariant {

// False when the code-page layer cannot convert (an unknown code page, or
// a text too long for its counts); an empty text converts to empty.
inline bool WideToCodePage(std::u16string_view text, UINT code_page, std::string& out) {
  out.clear();
  if (text.empty()) return true;
  if (text.size() > INT_MAX) return false;
  const int count = static_cast<int>(text.size());
  const int needed = WideCharToMultiByte(code_page, 0, text.data(), count, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return false;
  out.resize(static_cast<size_t>(needed));
  return WideCharToMultiByte(code_page, 0, text.data(), count, out.data(), needed, nullptr, nullptr) == needed;
}

inline bool CodePageToWide(std::string_view bytes, UINT code_page, std::u16string& out) {
  out.clear();
  if (bytes.empty()) return true;
  if (bytes.size() > INT_MAX) return false;
  const int count = static_cast<int>(bytes.size());
  const int needed = MultiByteToWideChar(code_page, 0, bytes.data(), count, nullptr, 0);
  if (needed <= 0) return false;
  out.resize(static_cast<size_t>(needed));
  return MultiByteToWideChar(code_page, 0, bytes.data(), count, out.data(), needed) == needed;
}

// Multibyte text from one code page to another, through UTF-16 unless the
// two are the same.
inline bool RecodeMultiByte(std::string_view bytes, UINT from, UINT to, std::string& out) {
  if (from == to) {
    out.assign(bytes);
    return true;
  }
  std::u16string wide;
  return CodePageToWide(bytes, from, wide) && WideToCodePage(wide, to, out);
}

}  // namespace QuvUtils::PropVariant

// What the shell's path functions share: separators, the native-path rule,
// case-blind comparison of letters, and bounded copies into path buffers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "internal.h"
#include "quvutils/platform/shell_path.h"
#include "quvutils/text_view.h"

namespace QuvUtils::ShellPath {

constexpr char16_t kBackslash = u'\\';
constexpr char16_t kSlash = u'/';

constexpr bool IsSeparator(char16_t c) noexcept { return c == kBackslash || c == kSlash; }

using Text::ViewOf;

// The separator a function adds to these texts: '/' when they use '/' and
// no '\' (a native path), else '\'.
inline char16_t SeparatorFor(std::u16string_view text, std::u16string_view more = {}) noexcept {
  const bool backslash = text.find(kBackslash) != text.npos || more.find(kBackslash) != more.npos;
  const bool slash = text.find(kSlash) != text.npos || more.find(kSlash) != more.npos;
  return slash && !backslash ? kSlash : kBackslash;
}

// '\\' or '//' (or a mix) at the start.
inline bool StartsWithUnc(std::u16string_view path) noexcept {
  return path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
}

// Any unit followed by ':' at the start.
inline bool StartsWithDrive(std::u16string_view path) noexcept { return path.size() >= 2 && path[1] == u':'; }

inline size_t CountSeparators(std::u16string_view text) noexcept {
  size_t count = 0;
  for (char16_t c : text) count += IsSeparator(c) ? 1 : 0;
  return count;
}

// Whether the platform counts the unit as a lower-case letter.
bool IsLowerCaseLetter(char16_t c) noexcept;

// Copies `text` and a terminator into `out` of `capacity` units; false (and
// nothing written) when it does not fit. The two may overlap: callers pass
// one buffer as input and output.
inline bool StoreBounded(LPWSTR out, std::u16string_view text, size_t capacity = MAX_PATH) noexcept {
  if (text.size() >= capacity) return false;
  std::char_traits<char16_t>::move(out, text.data(), text.size());
  out[text.size()] = 0;
  return true;
}

// A path put together piece by piece in a buffer of the platform's size.
// Append refuses, adding nothing, a piece that would leave no room for the
// terminator.
class BoundedPath {
 public:
  bool Append(std::u16string_view text) noexcept {
    if (m_length + text.size() > MAX_PATH - 1) return false;
    text.copy(m_units + m_length, text.size());
    m_length += text.size();
    return true;
  }
  bool Append(char16_t unit) noexcept { return Append(std::u16string_view(&unit, 1)); }
  std::u16string_view view() const noexcept { return std::u16string_view(m_units, m_length); }

 private:
  char16_t m_units[MAX_PATH];
  size_t m_length = 0;
};

}  // namespace QuvUtils::ShellPath

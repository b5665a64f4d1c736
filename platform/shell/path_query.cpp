// The shell's questions about the form of a path: relative, root, network.
#include "path_text.h"

using QuvUtils::ShellPath::CountSeparators;
using QuvUtils::ShellPath::IsSeparator;
using QuvUtils::ShellPath::StartsWithUnc;
using QuvUtils::ShellPath::ViewOf;

extern "C" {

BOOL PathIsRelativeW(LPCWSTR path) noexcept {
  const std::u16string_view text = ViewOf(path);
  if (text.empty()) return TRUE;
  // Only the start counts: 'C:foo' is not relative because its second unit is ':', and neither is
  // '\foo'.
  return IsSeparator(text[0]) || QuvUtils::ShellPath::StartsWithDrive(text) ? FALSE : TRUE;
}

BOOL PathIsRootW(LPCWSTR path) noexcept {
  const std::u16string_view text = ViewOf(path);
  if (text.empty()) return FALSE;
  // Separators are counted behind the leading two: '\\server' has none and '\\server\share' has
  // one, so both are roots, while '\\server\share\' has two and is not.
  if (StartsWithUnc(text)) return CountSeparators(text.substr(2)) <= 1;
  if (IsSeparator(text[0])) return text.size() == 1;
  // A drive needs its separator to be a root: 'C:\' is one, 'C:' is not.
  return text.size() == 3 && text[1] == u':' && IsSeparator(text[2]);
}

BOOL PathIsUNCW(LPCWSTR path) noexcept { return StartsWithUnc(ViewOf(path)); }

BOOL PathIsNetworkPathW(LPCWSTR path) noexcept { return PathIsUNCW(path); }

BOOL PathIsUNCServerW(LPCWSTR path) noexcept {
  const std::u16string_view text = ViewOf(path);
  return StartsWithUnc(text) && CountSeparators(text.substr(2)) == 0;
}

BOOL PathIsUNCServerShareW(LPCWSTR path) noexcept {
  const std::u16string_view text = ViewOf(path);
  return StartsWithUnc(text) && CountSeparators(text.substr(2)) == 1;
}

}  // extern "C"

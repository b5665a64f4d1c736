// The shell's path functions that find parts of a path or change it in
// place: separators, extensions, the last component, quotes and case.
#include <algorithm>

#include "path_text.h"

using QuvUtils::ShellPath::IsSeparator;
using QuvUtils::ShellPath::ViewOf;

namespace {

// A path that does not fit a path buffer cannot have been given in one.
constexpr size_t kMaxLength = MAX_PATH - 1;

}  // namespace

extern "C" {

LPWSTR PathAddBackslashW(LPWSTR path) noexcept {
  if (!path) return nullptr;
  const std::u16string_view text(path);
  if (text.size() > kMaxLength) return nullptr;
  if (text.empty() || IsSeparator(text.back())) return path + text.size();
  if (text.size() + 1 > kMaxLength) return nullptr;
  path[text.size()] = QuvUtils::ShellPath::SeparatorFor(text);
  path[text.size() + 1] = 0;
  return path + text.size() + 1;
}

LPWSTR PathRemoveBackslashW(LPWSTR path) noexcept {
  if (!path) return nullptr;
  const size_t length = std::u16string_view(path).size();
  if (length == 0) return path;
  LPWSTR last = path + length - 1;
  if (IsSeparator(*last) && !PathIsRootW(path)) *last = 0;
  return last;
}

LPWSTR PathFindExtensionW(LPCWSTR path) noexcept {
  if (!path) return nullptr;
  LPCWSTR dot = nullptr;
  LPCWSTR p = path;
  for (; *p; ++p) {
    if (IsSeparator(*p) || *p == u' ')
      dot = nullptr;
    else if (*p == u'.')
      dot = p;
  }
  return const_cast<LPWSTR>(dot ? dot : p);
}

LPWSTR PathFindFileNameW(LPCWSTR path) noexcept {
  if (!path) return nullptr;
  LPCWSTR name = path;
  for (LPCWSTR p = path; *p; ++p)
    if ((IsSeparator(*p) || *p == u':') && p[1] && !IsSeparator(p[1])) name = p + 1;
  return const_cast<LPWSTR>(name);
}

void PathRemoveExtensionW(LPWSTR path) noexcept {
  if (path) *PathFindExtensionW(path) = 0;
}

BOOL PathRenameExtensionW(LPWSTR path, LPCWSTR extension) noexcept {
  if (!path || !extension) return FALSE;
  LPWSTR dot = PathFindExtensionW(path);
  const std::u16string_view added(extension);
  if (static_cast<size_t>(dot - path) + added.size() > kMaxLength) return FALSE;
  added.copy(dot, added.size());
  dot[added.size()] = 0;
  return TRUE;
}

BOOL PathRemoveFileSpecW(LPWSTR path) noexcept {
  if (!path) return FALSE;
  // The cut falls on the last separator, except that the separator of a
  // root stays: the one or two that start the path, and one behind a ':'.
  LPWSTR cut = path;
  LPWSTR p = path;
  if (IsSeparator(*p)) cut = ++p;
  if (IsSeparator(*p)) cut = ++p;
  while (*p) {
    if (IsSeparator(*p)) {
      cut = p;
    } else if (*p == u':') {
      // The unit behind the ':' is passed over, whatever it is.
      cut = ++p;
      if (IsSeparator(*p)) ++cut;
      if (!*p) break;
    }
    ++p;
  }
  if (!*cut) return FALSE;
  *cut = 0;
  return TRUE;
}

BOOL PathStripToRootW(LPWSTR path) noexcept {
  if (!path) return FALSE;
  while (!PathIsRootW(path))
    if (!PathRemoveFileSpecW(path)) return FALSE;
  return TRUE;
}

BOOL PathMakePrettyW(LPWSTR path) noexcept {
  if (!path) return FALSE;
  const std::u16string_view text(path);
  if (std::any_of(text.begin(), text.end(), QuvUtils::ShellPath::IsLowerCaseLetter)) return FALSE;
  for (size_t i = 1; i < text.size(); ++i)
    if (path[i] >= u'A' && path[i] <= u'Z') path[i] = static_cast<char16_t>(path[i] + (u'a' - u'A'));
  return TRUE;
}

BOOL PathQuoteSpacesW(LPWSTR path) noexcept {
  if (!path) return FALSE;
  const std::u16string_view text(path);
  // Two quotes and the terminator, with a unit to spare as the platform
  // keeps it.
  if (text.find(u' ') == text.npos || text.size() + 3 >= MAX_PATH) return FALSE;
  const size_t length = text.size();
  std::copy_backward(path, path + length, path + length + 1);
  path[0] = u'"';
  path[length + 1] = u'"';
  path[length + 2] = 0;
  return TRUE;
}

BOOL PathUnquoteSpacesW(LPWSTR path) noexcept {
  const std::u16string_view text = ViewOf(path);
  if (text.empty() || text.front() != u'"' || text.back() != u'"') return FALSE;
  const size_t inner = text.size() >= 2 ? text.size() - 2 : 0;
  std::copy(path + 1, path + 1 + inner, path);
  path[inner] = 0;
  return TRUE;
}

}  // extern "C"

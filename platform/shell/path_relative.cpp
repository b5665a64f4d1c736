// How two paths relate: their common prefix, their roots, and the relative
// path from one to the other.
#include <algorithm>

#include "path_text.h"

using QuvUtils::ShellPath::EqualNoCase;
using QuvUtils::ShellPath::IsSeparator;
using QuvUtils::ShellPath::ViewOf;

namespace {

// Length of the common prefix of whole components (blind to case); a
// shared drive counts with its root separator.
size_t CommonPrefixLength(std::u16string_view first, std::u16string_view second) noexcept {
  // Network paths share nothing with other paths, and their '\\' is no
  // component of its own.
  const bool network = QuvUtils::ShellPath::StartsWithUnc(first);
  if (network != QuvUtils::ShellPath::StartsWithUnc(second)) return 0;
  size_t common = 0;
  for (size_t i = network ? 2 : 0;; ++i) {
    const char16_t a = i < first.size() ? first[i] : u'\0';
    const char16_t b = i < second.size() ? second[i] : u'\0';
    if ((a == 0 || IsSeparator(a)) && (b == 0 || IsSeparator(b))) common = i;
    if (a == 0 || !EqualNoCase(a, b)) break;
  }
  // A prefix of two units ('C:') takes the separator behind it along.
  return common == 2 ? 3 : common;
}

// The length of the root of `path` with the separator behind it ('C:\',
// '\', '\\server\share\'), or 0 when it has none.
size_t RootLength(std::u16string_view path) noexcept {
  if (QuvUtils::ShellPath::StartsWithUnc(path)) {
    size_t separators = 0;
    for (size_t i = 2; i < path.size(); ++i)
      if (IsSeparator(path[i]) && ++separators == 2) return i + 1;
    return 0;
  }
  if (path.size() >= 3 && path[1] == u':' && IsSeparator(path[2])) return 3;
  return 0;
}

}  // namespace

extern "C" {

int PathCommonPrefixW(LPCWSTR path1, LPCWSTR path2, LPWSTR out) noexcept {
  // `out` may be one of the paths: it is written once the prefix is known.
  const size_t common = path1 && path2 ? CommonPrefixLength(path1, path2) : 0;
  if (common >= MAX_PATH) {
    if (out) *out = 0;
    return 0;
  }
  if (out) QuvUtils::ShellPath::StoreBounded(out, std::u16string_view(path1 ? path1 : u"").substr(0, common));
  return static_cast<int>(common);
}

BOOL PathIsSameRootW(LPCWSTR path1, LPCWSTR path2) noexcept {
  if (!path1 || !path2) return FALSE;
  const std::u16string_view first(path1);
  // Every native absolute path stands on the one root '/'.
  const std::u16string_view second(path2);
  if (!first.empty() && first[0] == QuvUtils::ShellPath::kSlash && !QuvUtils::ShellPath::StartsWithUnc(first))
    return !second.empty() && IsSeparator(second[0]) && !QuvUtils::ShellPath::StartsWithUnc(second);
  size_t root = RootLength(first);
  if (root == 0) return FALSE;
  if (QuvUtils::ShellPath::StartsWithUnc(first)) --root;
  return CommonPrefixLength(first, second) >= root;
}

BOOL PathRelativePathToW(LPWSTR out, LPCWSTR from, DWORD from_attributes, LPCWSTR to, DWORD to_attributes) noexcept {
  if (!out) return FALSE;
  // `out` may be one of the paths: both are copied before it is written.
  char16_t from_folder[MAX_PATH];
  char16_t to_folder[MAX_PATH];
  char16_t target[MAX_PATH];
  if (!from || !to || !QuvUtils::ShellPath::StoreBounded(from_folder, from) ||
      !QuvUtils::ShellPath::StoreBounded(to_folder, to) || !QuvUtils::ShellPath::StoreBounded(target, to)) {
    *out = 0;
    return FALSE;
  }
  const char16_t separator = QuvUtils::ShellPath::SeparatorFor(from_folder, to_folder);
  *out = 0;
  if (!(from_attributes & FILE_ATTRIBUTE_DIRECTORY)) PathRemoveFileSpecW(from_folder);
  if (!(to_attributes & FILE_ATTRIBUTE_DIRECTORY)) PathRemoveFileSpecW(to_folder);
  const std::u16string_view source(from_folder);
  const size_t common = CommonPrefixLength(source, to_folder);
  if (common == 0) return FALSE;

  QuvUtils::ShellPath::BoundedPath result;
  std::u16string_view rest = common < source.size() ? source.substr(common) : std::u16string_view();
  if (rest.empty()) {
    result.Append(u".");
  } else {
    if (IsSeparator(rest.front())) rest.remove_prefix(1);
    while (!rest.empty()) {
      // One step up per component; a doubled separator counts once.
      size_t next = std::min(rest.size(), rest.find_first_of(u"\\/"));
      if (next + 1 < rest.size() && IsSeparator(rest[next + 1])) ++next;
      rest.remove_prefix(std::min(rest.size(), next + 1));
      if (!result.Append(u"..")) return FALSE;
      if (!rest.empty() && !result.Append(separator)) return FALSE;
    }
  }
  const std::u16string_view destination(target);
  // The target's rest starts with the separator behind the prefix, or with
  // the unit before a rest that has none.
  size_t start = std::min(common, destination.size());
  if (start > 0 && start < destination.size() && !IsSeparator(destination[start])) --start;
  const std::u16string_view tail = destination.substr(start);
  if (!result.Append(tail)) return FALSE;
  return QuvUtils::ShellPath::StoreBounded(out, result.view());
}

}  // extern "C"

// Wildcard matching of file names: PathMatchSpecW and PathMatchSpecExW.
#include "path_text.h"

using QuvUtils::ShellPath::EqualNoCase;

namespace {

// Whether `name` matches `pattern` ('*' any run, '?' one unit), blind to
// case. Iterative, with one backtrack point: the last '*' seen.
bool Matches(std::u16string_view name, std::u16string_view pattern) noexcept {
  // The old wildcard for every file, whether its name has a dot or not.
  if (pattern == u"*.*") return true;
  size_t n = 0;
  size_t p = 0;
  size_t star = std::u16string_view::npos;
  size_t star_name = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      star_name = n;
    } else if (p < pattern.size() && (pattern[p] == u'?' || EqualNoCase(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (star != std::u16string_view::npos) {
      p = star + 1;
      n = ++star_name;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

// Whether `name` matches one pattern of the ';'-separated list; each
// pattern loses its leading spaces unless `keep_spaces`.
bool MatchesList(std::u16string_view name, std::u16string_view list, bool keep_spaces) noexcept {
  while (true) {
    if (!keep_spaces) {
      const size_t start = list.find_first_not_of(u' ');
      list.remove_prefix(start == list.npos ? list.size() : start);
    }
    const size_t end = list.find(u';');
    const std::u16string_view pattern = list.substr(0, end);
    if (Matches(name, pattern)) return true;
    if (end == list.npos) return false;
    list.remove_prefix(end + 1);
  }
}

}  // namespace

extern "C" {

BOOL PathMatchSpecW(LPCWSTR file, LPCWSTR spec) noexcept {
  if (!file || !spec || !*spec) return FALSE;
  return MatchesList(file, spec, false);
}

HRESULT PathMatchSpecExW(LPCWSTR file, LPCWSTR spec, DWORD flags) noexcept {
  if (!file || !spec) return E_INVALIDARG;
  if (flags & ~(PMSF_MULTIPLE | PMSF_DONT_STRIP_SPACES)) return E_INVALIDARG;
  const std::u16string_view name(file);
  const std::u16string_view pattern(spec);
  if (pattern.empty()) return S_FALSE;
  const bool match = (flags & PMSF_MULTIPLE) ? MatchesList(name, pattern, (flags & PMSF_DONT_STRIP_SPACES) != 0)
                                             : Matches(name, pattern);
  return match ? S_OK : S_FALSE;
}

}  // extern "C"

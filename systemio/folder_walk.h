// What the file and folder operations share: null texts, trailing
// separators, joining enumerated names to their folder, and walking the
// entries of one folder.
#pragma once

#include <string>
#include <string_view>

#include "quvutils/platform/files.h"

namespace SystemIO::Detail {

inline const char16_t* OrEmpty(const char16_t* text) noexcept { return text != nullptr ? text : u""; }

inline bool IsSeparator(char16_t c) noexcept { return c == u'\\' || c == u'/'; }

// A copy without one trailing separator (a root keeps its own).
std::u16string WithoutTrailingSeparator(const char16_t* path);

// `folder` joined with an enumerated name, taken literally: names such as
// "..." or "a\..\.." are real names on this system, and a join that read
// them as path syntax would step outside the folder. The separator added
// is '\' for a folder written with '\', '/' for any other (native, or a
// bare name such as "." or "weird"). Empty when the
// name holds a '\', which no path of the library can reach.
std::u16string JoinEntry(std::u16string_view folder, const char16_t* name);

inline bool IsLink(DWORD attributes) noexcept { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
inline bool IsFolderEntry(DWORD attributes) noexcept { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

// Closes a search on every path and keeps the last error of the failure
// that ended it.
class Search {
 public:
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;
  explicit Search(HANDLE handle) noexcept : m_handle(handle) {}
  ~Search() {
    if (m_handle == INVALID_HANDLE_VALUE) return;
    const DWORD error = GetLastError();
    FindClose(m_handle);
    SetLastError(error);
  }
  bool Started() const noexcept { return m_handle != INVALID_HANDLE_VALUE; }
  HANDLE Get() const noexcept { return m_handle; }

 private:
  HANDLE m_handle;
};

enum class WalkResult { kNotStarted, kFinished, kStopped };

// Calls `visit` with every entry of `folder` but "." and "..", in the order
// the file system reports them, until it answers false.
template <typename Visit>
WalkResult ForEachEntry(std::u16string_view folder, Visit&& visit) {
  const std::u16string pattern = JoinEntry(folder, u"*.*");
  WIN32_FIND_DATAW entry{};
  const Search search(FindFirstFileW(pattern.c_str(), &entry));
  if (!search.Started()) return WalkResult::kNotStarted;
  do {
    const std::u16string_view name = entry.cFileName;
    if (name == u"." || name == u"..") continue;
    if (!visit(static_cast<const WIN32_FIND_DATAW&>(entry))) return WalkResult::kStopped;
  } while (FindNextFileW(search.Get(), &entry));
  return WalkResult::kFinished;
}

}  // namespace SystemIO::Detail

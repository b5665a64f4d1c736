// What the file functions share: turning the paths they are given into the
// native paths they name, describing entries as the platform does, and the
// platform's ways of handing text back.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "quvutils/platform/files.h"

namespace QuvUtils::Platform {

// The native path that `path` names, or nothing with the last error set
// (see files.h for the rules). A null text counts as an empty one.
std::optional<std::string> ToNativePath(std::u16string_view path);
inline std::optional<std::string> ToNativePath(LPCWSTR path) {
  return ToNativePath(path == nullptr ? std::u16string_view() : std::u16string_view(path));
}

// Without the separators that end it (a lone "/" stays).
std::string_view WithoutTrailingSeparators(std::string_view native) noexcept;
bool EndsWithSeparator(std::string_view native) noexcept;
// The last name of a native path.
std::string_view LastName(std::string_view native) noexcept;

// An entry as the platform describes it. `is_link`: the entry itself is a
// symbolic link, whose target (if any) the other fields describe.
struct EntryInfo {
  DWORD attributes = 0;
  FILETIME creation{};
  FILETIME last_access{};
  FILETIME last_write{};
  uint64_t size = 0;
  mode_t mode = 0;
  dev_t device = 0;
  ino_t inode = 0;
  bool is_link = false;
};

// Describes the entry `name` in the folder `folder` (AT_FDCWD for paths);
// answers the errno of the failure, or 0.
int DescribeEntry(int folder, const char* name, EntryInfo& info) noexcept;

// The same for a native path, answering the Win32 error of a failure (the
// path tells a missing folder from a missing file), or ERROR_SUCCESS.
DWORD DescribePath(const std::string& native, EntryInfo& info) noexcept;

inline bool IsFolder(const EntryInfo& info) noexcept { return (info.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
inline bool IsReadOnlyMode(mode_t mode) noexcept { return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }
// A file (not a folder, not a link) that the platform would refuse to
// change: the layer checks the bits itself, whoever asks.
inline bool IsReadOnlyFile(const EntryInfo& info) noexcept {
  return !info.is_link && !IsFolder(info) && IsReadOnlyMode(info.mode);
}
// The same for the file that opening the entry reaches, through a link
// too: what writing to it would change.
inline bool IsReadOnlyTarget(const EntryInfo& info) noexcept {
  return !S_ISLNK(info.mode) && !IsFolder(info) && IsReadOnlyMode(info.mode);
}

inline bool SameEntry(const EntryInfo& a, const EntryInfo& b) noexcept {
  return a.device == b.device && a.inode == b.inode;
}

// The GetTempPathW convention: stores the text and answers its length, or
// answers the size needed with the terminator and stores nothing.
DWORD StoreText(std::u16string_view text, LPWSTR buffer, DWORD size) noexcept;

std::u16string FromNativePath(std::string_view native);

}  // namespace QuvUtils::Platform

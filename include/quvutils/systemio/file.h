// Copying, moving, replacing, deleting, querying and finding files.
//
// Paths take '\' or '/' as separators. Every function that fails answers
// false (or -1, a zero time, nothing found) and leaves the thread's last
// error code telling why (SystemIO::Error::GetLastMessage turns it into
// text). A null path counts as an empty one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quvutils/export.h"
#include "quvutils/platform/types.h"

namespace SystemIO::File {

// Copies a file; an existing target is overwritten.
QUVUTILS_API bool Copy(const char16_t* source, const char16_t* target);

// Moves a file, replacing an existing target, across file systems too.
QUVUTILS_API bool Move(const char16_t* source, const char16_t* target);

// Renames a file; fails (ERROR_ALREADY_EXISTS) when the target exists.
QUVUTILS_API bool Rename(const char16_t* source, const char16_t* target);

// Puts `replacement` in the place of `file_to_replace`, which is kept as
// `backup` when that is not null.
QUVUTILS_API bool Replace(const char16_t* replacement, const char16_t* file_to_replace, const char16_t* backup);

QUVUTILS_API bool Delete(const char16_t* path);

// Whether the path names something that is not a folder. The path is taken
// as it stands: a trailing separator makes a file path name nothing.
QUVUTILS_API bool Exists(const char16_t* path);

// The size in bytes, or -1.
QUVUTILS_API int64_t GetSize(const char16_t* path);

// The time of the last write, or zero (both halves 0).
QUVUTILS_API FILETIME GetLastWriteTime(const char16_t* path);

// Appends to `files` the path (folder joined with the name) of every file
// in `folder` whose name matches one of the ';'-separated patterns, and of
// every file below it when `recursive` is set. Folders are never listed,
// whatever their names. Links to folders are not followed, so that a cycle
// of links is never walked; a link to a file is listed like the file.
// Hidden files are listed like any other. Nothing is appended when the
// folder cannot be read. The folders below are opened one from the other,
// so that files whose paths are longer than the system's limit on a path
// are listed too.
QUVUTILS_API void Find(const char16_t* folder, const char16_t* patterns, std::vector<std::u16string>& files,
                       bool recursive);

// What a Find could not list: a folder below that could not be opened or
// read (its path, and the Win32 error), or an entry whose name no path of
// the library can hold (a name with '\', ERROR_INVALID_NAME).
struct Unlisted {
  std::u16string path;
  DWORD error = 0;
};

// Find, telling what it could not list (appended to `unlisted`).
QUVUTILS_API void Find(const char16_t* folder, const char16_t* patterns, std::vector<std::u16string>& files,
                       bool recursive, std::vector<Unlisted>& unlisted);

}  // namespace SystemIO::File

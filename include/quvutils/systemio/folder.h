// Creating, testing, listing and deleting folders.
//
// Paths take '\' or '/' as separators, and one trailing separator is
// ignored. Every function that fails answers false (or an empty list) and
// leaves the thread's last error code telling why. A null path counts as
// an empty one.
#pragma once

#include <string>
#include <vector>

#include "quvutils/export.h"

namespace SystemIO::Folder {

// Whether the folder exists and holds no entry.
QUVUTILS_API bool IsEmpty(const char16_t* path);

// Creates the last level of the path; its parent must exist.
QUVUTILS_API bool Create(const char16_t* path);

// Removes an empty folder.
QUVUTILS_API bool Delete(const char16_t* path);

QUVUTILS_API bool Exists(const char16_t* path);

// Creates every missing level of an absolute path. `created` tells whether
// a folder was made; it is left as it was on failure. A file in the place
// of the folder is a failure (ERROR_ALREADY_EXISTS), not an existing folder.
QUVUTILS_API bool EnsureExists(const char16_t* path, bool& created);
QUVUTILS_API bool EnsureExists(const char16_t* path);

// Removes the folder with everything in it, depth first. Read-only files
// are removed only when `clear_read_only` is set (their attribute cleared
// first); otherwise the first one stops the removal, which then fails and
// leaves what it has not reached. A link to a folder is removed as a link:
// nothing it points to is touched, not even when a folder is replaced by a
// link while the removal is under way. Every name is taken as it stands
// ("...", or one holding a '\'), never as path syntax. An empty or null
// path fails with ERROR_PATH_NOT_FOUND: it never stands for the current
// folder.
QUVUTILS_API bool DeleteRecursive(const char16_t* path, bool clear_read_only);

// Whether a file can be created in the folder. The probe never overwrites
// or removes an entry that is already there: when its name is taken, a
// fresh unique name is used instead.
QUVUTILS_API bool IsWritable(const char16_t* path);

// The folders directly inside `path`, as bare names or joined to `path`,
// in the order the file system lists them. Links to folders are listed
// like folders.
QUVUTILS_API std::vector<std::u16string> GetSubFolders(const char16_t* path, bool full_paths);

}  // namespace SystemIO::Folder

// The path operations that ask the file system, the process or the
// environment: existence tests, the temporary, current and special
// folders, temporary names, the process's own file name and environment
// strings. Paths take '\' or '/' as separators; the folders this system
// hands out are native ('/tmp/'). A null text counts as an empty one.
#pragma once

#include <cstdint>
#include <string>

#include "quvutils/export.h"
#include "quvutils/platform/types.h"

namespace SystemIO::Path {

// The prefix of temporary names when none is given.
inline constexpr char16_t kDefaultTempPrefix[] = u"quv";

// One trailing separator is ignored by the three tests.
QUVUTILS_API bool Exists(const char16_t* path);
QUVUTILS_API bool IsFolder(const char16_t* path);
QUVUTILS_API bool IsFile(const char16_t* path);

// The temporary and the current folder, each with a trailing separator;
// empty when the system's answer does not fit a path buffer.
QUVUTILS_API std::u16string GetTempFolder();
QUVUTILS_API std::u16string GetCurrentFolder();

// The path of the running executable; empty when it does not fit a path
// buffer (never a cut path).
QUVUTILS_API std::u16string GetProcessFileName();

// The folder that a CSIDL value names (the desktop, documents, application
// data, the profile, ...), without a trailing separator; empty for a value
// without a counterpart here or a folder that does not exist.
QUVUTILS_API std::u16string GetSpecialFolder(int32_t csidl);

// '%NAME%' replaced by the environment variable's value; unknown names stay
// as written. Empty when the expansion does not fit a path buffer (never a
// cut text).
QUVUTILS_API std::u16string ExpandEnvStrings(const char16_t* text);

// The path with a leading folder replaced by the variable that names it;
// empty when there is none to replace.
QUVUTILS_API std::u16string UnExpandEnvStrings(const char16_t* path);

// A temporary name in `folder`: the prefix (the default when empty or
// null), the unique number in hexadecimal and ".tmp". With the number 0 the
// system picks a number whose name is free at that moment; no file is left
// behind. Empty on failure.
QUVUTILS_API std::u16string GetTempFileNameW(const char16_t* folder, const char16_t* prefix, UINT unique);
// The same in the temporary folder.
QUVUTILS_API std::u16string GetTempFileNameW(const char16_t* prefix, UINT unique);
// A free name with the default prefix in `folder`.
QUVUTILS_API std::u16string GetTempFileNameW(const char16_t* folder);
// A free name with the default prefix in the temporary folder.
QUVUTILS_API std::u16string GetTempFileNameW();

// Creates a new empty folder inside the temporary folder, named as a
// temporary name, for its owner alone (mode 0700 from the moment it
// exists), and answers its path with a trailing separator. Empty
// when no folder can be made there (the temporary folder is missing or not
// writable); an entry that already bears a name is never touched.
QUVUTILS_API std::u16string CreateNewTempFolder();

}  // namespace SystemIO::Path

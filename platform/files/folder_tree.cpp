#include "folder_tree.h"
// The platform's names first: <fcntl.h> defines macros (LOCK_WRITE) that
// would otherwise take the place of the COM constants of the same name.
#include "descriptor.h"
#include "native_path.h"
#include "quvutils/platform/errors.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace QuvUtils::Platform {

namespace {

constexpr int kOpenFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool Fail(int error_number) noexcept {
  SetLastError(Win32ErrorFromErrno(error_number));
  return false;
}

bool EmptyFolder(int folder, bool clear_read_only);

bool RemoveEntry(int folder, const std::string& name, bool clear_read_only) {
  EntryInfo info;
  if (const int error = DescribeEntry(folder, name.c_str(), info); error != 0) return Fail(error);
  if (info.is_link) return ::unlinkat(folder, name.c_str(), 0) == 0 || Fail(errno);
  if (IsFolder(info)) {
    // A folder that became a link since it was described is refused here
    // (ELOOP or ENOTDIR) and never entered.
    const UniqueDescriptor child(::openat(folder, name.c_str(), kOpenFolderFlags));
    if (!child.valid()) return Fail(errno);
    if (!EmptyFolder(child.get(), clear_read_only)) return false;
    if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0) return true;
    return errno == ENOTEMPTY || errno == EEXIST ? (SetLastError(ERROR_DIR_NOT_EMPTY), false) : Fail(errno);
  }
  // Removing a name needs no write permission on the file itself, so the
  // read-only file is not changed first: a change by name could reach
  // through a link that took the file's place.
  if (IsReadOnlyFile(info) && !clear_read_only) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return ::unlinkat(folder, name.c_str(), 0) == 0 || Fail(errno);
}

bool EmptyFolder(int folder, bool clear_read_only) {
  std::vector<std::string> names;
  if (!ListNames(folder, names)) return false;
  for (const std::string& name : names)
    if (!RemoveEntry(folder, name, clear_read_only)) return false;
  return true;
}

}  // namespace

bool ListNames(int folder, std::vector<std::string>& names) {
  const int listing = ::dup(folder);
  if (listing < 0) return Fail(errno);
  DIR* stream = ::fdopendir(listing);
  if (stream == nullptr) {
    const int error = errno;
    ::close(listing);
    return Fail(error);
  }
  errno = 0;
  while (const dirent* entry = ::readdir(stream)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
    errno = 0;
  }
  const int error = errno;
  ::closedir(stream);
  return error == 0 || Fail(error);
}

TreeEmptying EmptyFolderTree(const std::string& native_folder, bool clear_read_only) noexcept {
  // A trailing '/' would make the system follow a link that the folder
  // itself may be.
  const std::string folder(WithoutTrailingSeparators(native_folder));
  const UniqueDescriptor root(::open(folder.c_str(), kOpenFolderFlags));
  if (!root.valid()) return TreeEmptying::kNotOpened;
  try {
    return EmptyFolder(root.get(), clear_read_only) ? TreeEmptying::kEmptied : TreeEmptying::kFailed;
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return TreeEmptying::kFailed;
  }
}

}  // namespace QuvUtils::Platform

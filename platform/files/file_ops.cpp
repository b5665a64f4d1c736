// <fcntl.h> after the layer's headers: it defines LOCK_WRITE.
#include "descriptor.h"
#include "native_path.h"
#include "open_file.h"
#include "quvutils/platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>

using namespace QuvUtils::Platform;

namespace {

BOOL Answer(DWORD error) noexcept { return error == ERROR_SUCCESS ? TRUE : FailWith(error); }

// Moves every byte from one descriptor to the other: in the kernel where it
// can, through a buffer where it cannot. Answers 0 or the errno.
int CopyBytes(int source, int target) noexcept {
  for (;;) {
    const ssize_t moved = ::copy_file_range(source, nullptr, target, nullptr, 1 << 30, 0);
    if (moved == 0) return 0;
    if (moved > 0) continue;
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) break;
    return errno;
  }
  constexpr size_t kPiece = 64 * 1024;
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kPiece]);
  if (buffer == nullptr) return ENOMEM;
  for (;;) {
    ssize_t got = ::read(source, buffer.get(), kPiece);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    for (ssize_t put = 0; put < got;) {
      const ssize_t n = ::write(target, buffer.get() + put, static_cast<size_t>(got - put));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      put += n;
    }
  }
}

// The text of the symbolic link at `path`. Answers 0 or the errno.
int ReadLink(const std::string& path, std::string& target) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return errno;
  target.assign(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
  const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
  if (length < 0) return errno;
  if (static_cast<size_t>(length) >= target.size()) return EAGAIN;  // it changed meanwhile
  target.resize(static_cast<size_t>(length));
  return 0;
}

// The file a destination path writes to: the path itself, or for a link
// the file it names (following links in turn), which need not exist yet.
// Answers 0 or the errno.
int FileWrittenThrough(const std::string& path, std::string& written) {
  constexpr int kMostLinks = 40;  // as the kernel follows at most
  written = path;
  for (int hop = 0; hop < kMostLinks; ++hop) {
    struct stat info {};
    if (::lstat(written.c_str(), &info) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISLNK(info.st_mode)) return 0;
    std::string target;
    if (const int error = ReadLink(written, target); error != 0) return error;
    if (target.empty() || target[0] != '/') {
      const size_t slash = written.rfind('/');
      target = (slash == std::string::npos ? std::string() : written.substr(0, slash + 1)) + target;
    }
    written = std::move(target);
  }
  return ELOOP;
}

// A new file beside `path`, for a copy that takes the place of `path` only
// once it is whole. Answers the descriptor (or -1 with errno) and its name.
int OpenFileBeside(const std::string& path, std::string& name) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  // Cut so that the name stays within the 255 bytes a name may have.
  const std::string base = (slash == std::string::npos ? path : path.substr(slash + 1)).substr(0, 200);
  name = folder + "." + base + ".copy-XXXXXX";
  return ::mkostemp(name.data(), O_CLOEXEC);
}

// The copy that replaces `path` keeps its owner and group where we may set
// them, as a file overwritten in place does.
void KeepOwner(int copy, const std::string& path) noexcept {
  struct stat old {};
  if (::stat(path.c_str(), &old) != 0) return;
  if (::fchown(copy, old.st_uid, old.st_gid) != 0) return;  // only root may give a file away
}

// Gives `target` the source's bytes, permission bits and times, and closes
// it. Answers 0 or the errno.
int FillCopy(int source, const struct stat& source_stat, UniqueDescriptor& target) noexcept {
  int error = CopyBytes(source, target.get());
  if (error == 0 && ::fchmod(target.get(), source_stat.st_mode & 0777) != 0) error = errno;
  if (error == 0) {
    const struct timespec times[2] = {source_stat.st_atim, source_stat.st_mtim};
    ::futimens(target.get(), times);  // times are kept where the file system lets us
  }
  if (target.Close() != 0 && error == 0) error = errno;
  return error;
}

// What a copy does with a target that is a symbolic link.
enum class TargetLink {
  kWriteThrough,  // CopyFileW: the file the link names gets the copy
  kReplace,       // a move: the link itself is replaced, as rename does
};

// The copy of CopyFileW and of moves between file systems. An existing
// target is replaced by renaming a complete copy over it, so that a copy
// that fails (a full disk) leaves it as it was.
DWORD CopyFileContents(const std::string& from, const std::string& to, bool fail_if_exists,
                       TargetLink link_target) {
  EntryInfo source_info;
  if (const DWORD error = DescribePath(from, source_info); error != ERROR_SUCCESS) return error;
  if (IsFolder(source_info)) return ERROR_ACCESS_DENIED;
  UniqueDescriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!source.valid()) return Win32ErrorFromErrno(errno, from);
  struct stat source_stat {};
  if (::fstat(source.get(), &source_stat) != 0) return Win32ErrorFromErrno(errno);

  EntryInfo target_info;
  const bool target_exists = DescribeEntry(AT_FDCWD, to.c_str(), target_info) == 0;
  std::string written = to;
  bool replace = false;
  if (target_exists) {
    if (IsFolder(target_info)) return ERROR_ACCESS_DENIED;
    if (fail_if_exists) return ERROR_FILE_EXISTS;
    const bool through = target_info.is_link && link_target == TargetLink::kWriteThrough;
    if (target_info.is_link && !through) {
      replace = true;  // the link goes, whatever it names
    } else {
      // Replacing the target would take the source away.
      if (target_info.device == source_stat.st_dev && target_info.inode == source_stat.st_ino)
        return ERROR_SHARING_VIOLATION;
      if (IsReadOnlyTarget(target_info)) return ERROR_ACCESS_DENIED;
      if (through) {
        if (const int error = FileWrittenThrough(to, written); error != 0) return Win32ErrorFromErrno(error, to);
      }
      replace = !S_ISLNK(target_info.mode);  // a dangling link's file is made new
    }
  }
  if (!replace) {
    UniqueDescriptor target(::open(written.c_str(), O_WRONLY | O_CLOEXEC | O_CREAT | O_EXCL, 0600));
    if (!target.valid()) {
      const int error = errno;
      if (error == EEXIST && !fail_if_exists) return ERROR_ACCESS_DENIED;  // appeared meanwhile
      return Win32ErrorFromErrno(error, to);
    }
    if (const int error = FillCopy(source.get(), source_stat, target); error != 0) {
      ::unlink(written.c_str());
      return Win32ErrorFromErrno(error);
    }
    return ERROR_SUCCESS;
  }
  std::string copy_name;
  UniqueDescriptor copy(OpenFileBeside(written, copy_name));
  if (!copy.valid()) return Win32ErrorFromErrno(errno, to);
  KeepOwner(copy.get(), written);
  int error = FillCopy(source.get(), source_stat, copy);
  if (error == 0 && ::rename(copy_name.c_str(), written.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(copy_name.c_str());
    return Win32ErrorFromErrno(error);
  }
  return ERROR_SUCCESS;
}

// rename(2) that leaves an existing target alone, race-free where the file
// system supports it.
int RenameNoReplace(const std::string& from, const std::string& to) noexcept {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  struct stat info {};
  if (::lstat(to.c_str(), &info) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// A symbolic link made again at `to`, naming what `from` names: the first
// half of moving a link to another file system. The link is made under a
// new name beside `to` and renamed into place.
DWORD CopyLink(const std::string& from, const std::string& to, bool replace) {
  std::string target;
  if (const int error = ReadLink(from, target); error != 0) return Win32ErrorFromErrno(error, from);
  std::string name;
  for (int attempt = 0;; ++attempt) {
    // A free name beside `to`, taken by the link itself.
    UniqueDescriptor reserved(OpenFileBeside(to, name));
    if (!reserved.valid()) return Win32ErrorFromErrno(errno, to);
    ::unlink(name.c_str());
    if (::symlink(target.c_str(), name.c_str()) == 0) break;
    if (errno != EEXIST || attempt == 8) return Win32ErrorFromErrno(errno, to);
  }
  const int error = replace ? (::rename(name.c_str(), to.c_str()) == 0 ? 0 : errno) : RenameNoReplace(name, to);
  if (error == 0) return ERROR_SUCCESS;
  ::unlink(name.c_str());
  return error == EEXIST ? ERROR_ALREADY_EXISTS : Win32ErrorFromErrno(error, to);
}

DWORD Move(const std::string& from, const std::string& to, DWORD flags) {
  EntryInfo source;
  if (const DWORD error = DescribePath(from, source); error != ERROR_SUCCESS) return error;
  const bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
  const bool source_is_folder = IsFolder(source) && !source.is_link;
  EntryInfo target;
  if (DescribeEntry(AT_FDCWD, to.c_str(), target) == 0) {
    if (SameEntry(source, target) && source.is_link == target.is_link) {
      return ::rename(from.c_str(), to.c_str()) == 0 ? ERROR_SUCCESS : Win32ErrorFromErrno(errno, to);
    }
    if (!replace) return ERROR_ALREADY_EXISTS;
    if ((IsFolder(target) && !target.is_link) || source_is_folder || IsReadOnlyFile(target))
      return ERROR_ACCESS_DENIED;
  }
  const int error = replace ? (::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno) : RenameNoReplace(from, to);
  if (error == 0) return ERROR_SUCCESS;
  if (error == EEXIST) return ERROR_ALREADY_EXISTS;
  if (error != EXDEV) return Win32ErrorFromErrno(error, to);
  if ((flags & MOVEFILE_COPY_ALLOWED) == 0 || source_is_folder) return ERROR_NOT_SAME_DEVICE;
  const DWORD copied = source.is_link ? CopyLink(from, to, replace)
                                      : CopyFileContents(from, to, !replace, TargetLink::kReplace);
  if (copied != ERROR_SUCCESS) return copied;
  if (::unlink(from.c_str()) != 0) {
    const int unlink_error = errno;
    ::unlink(to.c_str());  // one file, not two: the move did not happen
    return Win32ErrorFromErrno(unlink_error, from);
  }
  return ERROR_SUCCESS;
}

DWORD Replace(const std::string& replaced, const std::string& replacement, const std::string* backup) noexcept {
  EntryInfo old_file, new_file;
  if (const DWORD error = DescribePath(replaced, old_file); error != ERROR_SUCCESS) return error;
  if (const DWORD error = DescribePath(replacement, new_file); error != ERROR_SUCCESS) return error;
  if (IsFolder(old_file) || IsFolder(new_file)) return ERROR_ACCESS_DENIED;
  if (SameEntry(old_file, new_file)) return ERROR_SHARING_VIOLATION;
  if (IsReadOnlyFile(old_file)) return ERROR_UNABLE_TO_REMOVE_REPLACED;
  if (backup != nullptr) {
    EntryInfo existing_backup;
    if (DescribeEntry(AT_FDCWD, backup->c_str(), existing_backup) == 0 &&
        (IsFolder(existing_backup) || IsReadOnlyFile(existing_backup)))
      return ERROR_UNABLE_TO_REMOVE_REPLACED;
    if (::rename(replaced.c_str(), backup->c_str()) != 0) return ERROR_UNABLE_TO_REMOVE_REPLACED;
  }
  // The file keeps its permission bits, as it keeps its attributes there.
  const mode_t new_mode = new_file.mode & 0777;
  ::chmod(replacement.c_str(), old_file.mode & 0777);
  if (::rename(replacement.c_str(), replaced.c_str()) == 0) return ERROR_SUCCESS;
  ::chmod(replacement.c_str(), new_mode);
  if (backup == nullptr) return ERROR_UNABLE_TO_MOVE_REPLACEMENT;
  return ::rename(backup->c_str(), replaced.c_str()) == 0 ? ERROR_UNABLE_TO_MOVE_REPLACEMENT
                                                           : ERROR_UNABLE_TO_MOVE_REPLACEMENT_2;
}

template <typename Operation>
BOOL WithNativePaths(LPCWSTR first, LPCWSTR second, Operation operation) noexcept {
  try {
    const std::optional<std::string> a = ToNativePath(first);
    if (!a) return FALSE;
    const std::optional<std::string> b = ToNativePath(second);
    if (!b) return FALSE;
    return Answer(operation(*a, *b));
  } catch (const std::bad_alloc&) {
    return FailWith(ERROR_NOT_ENOUGH_MEMORY);
  }
}

}  // namespace

BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL fail_if_exists) noexcept {
  return WithNativePaths(existing, target, [&](const std::string& from, const std::string& to) {
    return CopyFileContents(from, to, fail_if_exists != FALSE, TargetLink::kWriteThrough);
  });
}

BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags) noexcept {
  if ((flags & MOVEFILE_DELAY_UNTIL_REBOOT) != 0) return FailWith(ERROR_INVALID_PARAMETER);
  return WithNativePaths(existing, target,
                         [&](const std::string& from, const std::string& to) { return Move(from, to, flags); });
}

BOOL MoveFileW(LPCWSTR existing, LPCWSTR target) noexcept {
  return MoveFileExW(existing, target, MOVEFILE_COPY_ALLOWED);
}

BOOL ReplaceFileW(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD /*flags*/, LPVOID exclude,
                  LPVOID reserved) noexcept {
  if (exclude != nullptr || reserved != nullptr) return FailWith(ERROR_INVALID_PARAMETER);
  return WithNativePaths(replaced, replacement, [&](const std::string& old_path, const std::string& new_path) {
    if (backup == nullptr || *backup == 0) return Replace(old_path, new_path, nullptr);
    const std::optional<std::string> backup_path = ToNativePath(backup);
    if (!backup_path) return GetLastError();
    return Replace(old_path, new_path, &*backup_path);
  });
}

BOOL DeleteFileW(LPCWSTR name) noexcept {
  try {
    const std::optional<std::string> path = ToNativePath(name);
    if (!path) return FALSE;
    EntryInfo entry;
    if (const DWORD error = DescribePath(*path, entry); error != ERROR_SUCCESS) return FailWith(error);
    // A link to a folder goes with RemoveDirectoryW, as on Windows.
    if (IsFolder(entry) || IsReadOnlyFile(entry)) return FailWith(ERROR_ACCESS_DENIED);
    return ::unlink(path->c_str()) == 0 ? TRUE : FailWithErrno(errno, *path);
  } catch (const std::bad_alloc&) {
    return FailWith(ERROR_NOT_ENOUGH_MEMORY);
  }
}

DWORD GetFileAttributesW(LPCWSTR name) noexcept {
  try {
    const std::optional<std::string> path = ToNativePath(name);
    if (!path) return INVALID_FILE_ATTRIBUTES;
    EntryInfo entry;
    if (const DWORD error = DescribePath(*path, entry); error != ERROR_SUCCESS) {
      SetLastError(error);
      return INVALID_FILE_ATTRIBUTES;
    }
    return entry.attributes;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_FILE_ATTRIBUTES;
  }
}

BOOL GetFileAttributesExW(LPCWSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID information) noexcept {
  if (level != GetFileExInfoStandard || information == nullptr) return FailWith(ERROR_INVALID_PARAMETER);
  try {
    const std::optional<std::string> path = ToNativePath(name);
    if (!path) return FALSE;
    EntryInfo entry;
    if (const DWORD error = DescribePath(*path, entry); error != ERROR_SUCCESS) return FailWith(error);
    auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(information);
    data->dwFileAttributes = entry.attributes;
    data->ftCreationTime = entry.creation;
    data->ftLastAccessTime = entry.last_access;
    data->ftLastWriteTime = entry.last_write;
    data->nFileSizeHigh = static_cast<DWORD>(entry.size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(entry.size);
    return TRUE;
  } catch (const std::bad_alloc&) {
    return FailWith(ERROR_NOT_ENOUGH_MEMORY);
  }
}

BOOL SetFileAttributesW(LPCWSTR name, DWORD attributes) noexcept {
  try {
    const std::optional<std::string> path = ToNativePath(name);
    if (!path) return FALSE;
    EntryInfo entry;
    if (const DWORD error = DescribePath(*path, entry); error != ERROR_SUCCESS) return FailWith(error);
    if (IsFolder(entry)) return TRUE;
    const mode_t mode = entry.mode & 07777;
    mode_t wanted = mode;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      wanted = mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    } else if (IsReadOnlyMode(mode)) {
      wanted = mode | S_IWUSR;
    }
    if (wanted == mode) return TRUE;
    return ::chmod(path->c_str(), wanted) == 0 ? TRUE : FailWithErrno(errno, *path);
  } catch (const std::bad_alloc&) {
    return FailWith(ERROR_NOT_ENOUGH_MEMORY);
  }
}

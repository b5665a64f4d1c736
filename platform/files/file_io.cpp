// The layer's headers come first: <fcntl.h> defines LOCK_WRITE, a name
// that the COM stream interface uses for one of its lock types.
#include "quvutils/platform/files.h"
#include "handle_table.h"
#include "native_path.h"
#include "open_file.h"
#include "share_mode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

using namespace QuvUtils::Platform;

namespace {

HANDLE FailOpen(DWORD code) noexcept {
  SetLastError(code);
  return INVALID_HANDLE_VALUE;
}

// An open interrupted by a signal is repeated. On failure errno is still that of open, which the
// callers rely on.
int OpenDescriptor(const std::string& path, int flags, mode_t mode) noexcept {
  int descriptor;
  do {
    descriptor = ::open(path.c_str(), flags, mode);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

// The dispositions that may create tell whether the file was there: the
// exclusive create answers that without a race, and a file that vanishes
// between the two attempts is simply tried again. Nothing is emptied here:
// that waits until the sharing rules have let the open stand.
int OpenWithDisposition(const std::string& path, int flags, DWORD disposition, mode_t mode, bool& existed) noexcept {
  existed = false;
  switch (disposition) {
    case CREATE_NEW:
      return OpenDescriptor(path, flags | O_CREAT | O_EXCL, mode);
    case OPEN_EXISTING:
    case TRUNCATE_EXISTING:
      // Set before the open is tried, so it means something only if a descriptor comes back.
      existed = true;
      return OpenDescriptor(path, flags, mode);
    default:
      break;
  }
  // The limit keeps a file that others create and delete in quick succession from holding the
  // caller here for ever.
  for (int attempt = 0; attempt < 16; ++attempt) {
    int descriptor = OpenDescriptor(path, flags | O_CREAT | O_EXCL, mode);
    if (descriptor >= 0 || errno != EEXIST) return descriptor;
    descriptor = OpenDescriptor(path, flags, mode);
    if (descriptor >= 0 || errno != ENOENT) {
      existed = descriptor >= 0;
      return descriptor;
    }
  }
  // A dangling symbolic link ends here: the exclusive create finds the link and says EEXIST, the
  // plain open follows it and says ENOENT, on every attempt.
  errno = EEXIST;
  return -1;
}

// A relative path that is kept for later would follow a change of the working directory, so it is
// fixed to the present one. If that folder cannot be read, the path stays relative.
std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char folder[4096];
  if (::getcwd(folder, sizeof folder) == nullptr) return path;
  return std::string(folder) + "/" + path;
}

// The open file behind a handle that is to transfer data, held for the
// call; empty with the last error set.
class FileEntry {
 public:
  // Every bit of needed_access must have been granted to the handle. Zero asks for no right and
  // also lets folders through, which the positioning and size calls use.
  FileEntry(HANDLE handle, DWORD needed_access) noexcept : m_entry(LookupHandle(handle, ObjectKind::kFile)) {
    if (m_entry.object == nullptr) return;
    auto* file = As<OpenFile>(m_entry);
    if (file->is_folder() && needed_access != 0) {
      SetLastError(ERROR_INVALID_FUNCTION);
    } else if ((m_entry.access & needed_access) != needed_access) {
      SetLastError(ERROR_ACCESS_DENIED);
    } else {
      m_file = file;
    }
  }
  explicit operator bool() const noexcept { return m_file != nullptr; }
  OpenFile* operator->() const noexcept { return m_file; }

 private:
  // Keeps the object alive while m_file points to it, so m_file must not be used after this
  // FileEntry is gone.
  HandleEntry m_entry;
  OpenFile* m_file = nullptr;
};

BOOL Answer(DWORD error) noexcept {
  if (error == ERROR_SUCCESS) return TRUE;
  SetLastError(error);
  return FALSE;
}

}  // namespace

// Ownership moves in steps. The raw descriptor belongs to this function until OpenFile::Create
// succeeds, so earlier failures close it by hand. After that the OpenFile has it and a failure
// calls Release instead. InsertHandle then takes over the file, and this function does not touch
// it again, not even when the result is null.
HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share_mode, LPSECURITY_ATTRIBUTES /*security*/,
                   DWORD disposition, DWORD flags_and_attributes, HANDLE /*template_file*/) noexcept {
  try {
    const std::optional<std::string> path = ToNativePath(name);
    if (!path) return INVALID_HANDLE_VALUE;
    // The range test works because the five dispositions are consecutive numbers. Overlapped
    // handles are refused here, as ReadFile and WriteFile refuse an OVERLAPPED.
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING ||
        (flags_and_attributes & FILE_FLAG_OVERLAPPED) != 0)
      return FailOpen(ERROR_INVALID_PARAMETER);

    const DWORD rights = NormalizeFileAccess(access);
    OpenSharing sharing{SharingRights(access, flags_and_attributes), share_mode & kShareableRights};
    const bool truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
    const bool delete_on_close = (flags_and_attributes & FILE_FLAG_DELETE_ON_CLOSE) != 0;
    const bool backup_semantics = (flags_and_attributes & FILE_FLAG_BACKUP_SEMANTICS) != 0;

    EntryInfo existing;
    // This is an early look and may be out of date by the time of the open. OpenWithDisposition
    // therefore decides afresh whether the file existed, and the fstat after it catches a folder
    // that has taken the name.
    const bool exists = DescribeEntry(AT_FDCWD, path->c_str(), existing) == 0;
    if (exists && disposition == CREATE_NEW) return FailOpen(ERROR_FILE_EXISTS);
    if (exists && IsFolder(existing)) {
      // A folder opens only with backup semantics, and not for writing, emptying or deletion on
      // close.
      if (!backup_semantics || truncates || (rights & kWriteAccess) != 0 || delete_on_close)
        return FailOpen(ERROR_ACCESS_DENIED);
      // O_DIRECTORY makes the open fail if something other than a folder has taken the name since
      // the look above.
      sharing.open_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
      const int descriptor = OpenDescriptor(*path, sharing.open_flags, 0);
      if (descriptor < 0) return FailOpen(Win32ErrorFromErrno(errno, *path));
      DWORD error = ERROR_SUCCESS;
      OpenFile* folder = OpenFile::Create(descriptor, true, {}, sharing, error);
      if (folder == nullptr) {
        ::close(descriptor);
        return FailOpen(error);
      }
      HANDLE handle = InsertHandle(folder, rights);
      if (handle != nullptr) SetLastError(disposition == OPEN_ALWAYS ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
      return handle == nullptr ? INVALID_HANDLE_VALUE : handle;
    }
    if (exists && IsReadOnlyTarget(existing) && ((rights & kWriteAccess) != 0 || truncates || delete_on_close))
      return FailOpen(ERROR_ACCESS_DENIED);

    // Emptying a file needs a writable descriptor even if the caller asked for read access alone:
    // CREATE_ALWAYS with read rights opens O_RDWR. The handle still carries just the rights asked
    // for, so WriteFile refuses it.
    const bool write_descriptor = (rights & kWriteAccess) != 0 || truncates;
    const bool read_descriptor = (rights & kReadAccess) != 0;
    int flags = O_CLOEXEC;
    if (write_descriptor) {
      flags |= read_descriptor ? O_RDWR : O_WRONLY;
    } else if (!read_descriptor && disposition == OPEN_EXISTING) {
      flags |= O_PATH;  // attributes only: no read permission needed
    } else {
      flags |= O_RDONLY;
    }
    if ((flags_and_attributes & FILE_FLAG_WRITE_THROUGH) != 0) flags |= O_DSYNC;
    // Matters only for a file created now, and the umask still applies. A new file with mode 0444
    // can be written through this descriptor, as the mode governs later opens.
    const mode_t mode = (flags_and_attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;

    bool existed = false;
    const int descriptor = OpenWithDisposition(*path, flags, disposition, mode, existed);
    if (descriptor < 0) {
      // Saved at once, since later calls may change errno.
      const int error = errno;
      // A trailing separator on something that is not a folder makes the name itself wrong, not
      // the access to it.
      if ((error == EISDIR || error == ENOTDIR) && EndsWithSeparator(*path)) return FailOpen(ERROR_INVALID_NAME);
      return FailOpen(Win32ErrorFromErrno(error, *path));
    }
    struct stat opened {};
    if (::fstat(descriptor, &opened) != 0 || S_ISDIR(opened.st_mode)) {
      ::close(descriptor);
      return FailOpen(ERROR_ACCESS_DENIED);
    }
    // These flags lack O_CREAT and O_EXCL, which OpenWithDisposition adds only for its own calls.
    sharing.open_flags = flags;
    DWORD error = ERROR_SUCCESS;
    OpenFile* file =
        OpenFile::Create(descriptor, false, delete_on_close ? AbsolutePath(*path) : std::string(), sharing, error);
    if (file == nullptr) {
      ::close(descriptor);
      return FailOpen(error);
    }
    // Emptied only now, so that an open the sharing rules refuse leaves
    // the bytes of the opens that stand.
    if (existed && truncates) {
      // The new descriptor stands at offset zero, so setting the end there empties the file.
      if (const DWORD cut = file->SetEnd(); cut != ERROR_SUCCESS) {
        file->Release();
        return FailOpen(cut);
      }
    }
    HANDLE handle = InsertHandle(file, rights);
    if (handle == nullptr) return INVALID_HANDLE_VALUE;
    // On success the last error tells a caller of these two dispositions whether the file was
    // already there. It is set after InsertHandle, so that nothing in between replaces it.
    const bool reports_existing = disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
    SetLastError(reports_existing && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
  } catch (const std::bad_alloc&) {
    return FailOpen(ERROR_NOT_ENOUGH_MEMORY);
  }
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped) noexcept {
  // Tried before the handle is looked up in full. If the buffer cannot serve the read, the steps
  // below start from the beginning with all their checks.
  if (DWORD done = 0; overlapped == nullptr && ReadFromBuffer(handle, buffer, count, done)) {
    if (read != nullptr) *read = done;
    return TRUE;
  }
  if (read != nullptr) *read = 0;
  if (overlapped != nullptr) return FailWith(ERROR_INVALID_PARAMETER);
  const FileEntry file(handle, kReadAccess);
  if (!file) return FALSE;
  // A read of nothing succeeds even with a null buffer, but on this path only after the handle and
  // its access have been checked.
  if (count == 0) return TRUE;
  if (buffer == nullptr) return FailWith(ERROR_NOACCESS);
  DWORD done = 0;
  // A failed read leaves *read at zero, whatever done holds.
  if (const DWORD error = file->Read(buffer, count, done); error != ERROR_SUCCESS) return FailWith(error);
  if (read != nullptr) *read = done;
  return TRUE;
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED overlapped) noexcept {
  if (written != nullptr) *written = 0;
  if (overlapped != nullptr) return FailWith(ERROR_INVALID_PARAMETER);
  const FileEntry file(handle, kWriteAccess);
  if (!file) return FALSE;
  if (count == 0) return TRUE;
  if (buffer == nullptr) return FailWith(ERROR_NOACCESS);
  DWORD done = 0;
  const DWORD error = file->Write(buffer, count, done);
  // Reported even on failure, because part of the data may have been written before the error, as
  // when the disk fills up.
  if (written != nullptr) *written = done;
  return Answer(error);
}

BOOL SetFilePointerEx(HANDLE handle, LARGE_INTEGER move, PLARGE_INTEGER new_position, DWORD method) noexcept {
  // No access right is needed, so the position can be moved through a handle opened for attributes
  // only.
  const FileEntry file(handle, 0);
  if (!file) return FALSE;
  int64_t position = 0;
  if (const DWORD error = file->Seek(move.QuadPart, method, position); error != ERROR_SUCCESS)
    return FailWith(error);
  if (new_position != nullptr) new_position->QuadPart = position;
  return TRUE;
}

BOOL SetEndOfFile(HANDLE handle) noexcept {
  const FileEntry file(handle, kWriteAccess);
  // A refused handle stops at the first operand and keeps the error that FileEntry set.
  return file && Answer(file->SetEnd());
}

BOOL GetFileSizeEx(HANDLE handle, PLARGE_INTEGER size) noexcept {
  const FileEntry file(handle, 0);
  if (!file) return FALSE;
  if (size == nullptr) return FailWith(ERROR_NOACCESS);
  int64_t bytes = 0;
  if (const DWORD error = file->Size(bytes); error != ERROR_SUCCESS) return FailWith(error);
  size->QuadPart = bytes;
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE handle) noexcept {
  const FileEntry file(handle, kWriteAccess);
  return file && Answer(file->Flush());
}

// Works only within this process. Both handles then lead to the same OpenFile and share its state,
// but each has its own access rights.
BOOL DuplicateHandle(HANDLE source_process, HANDLE source, HANDLE target_process, LPHANDLE target, DWORD access,
                     BOOL /*inherit*/, DWORD options) noexcept {
  if (source_process != GetCurrentProcess() || target_process != GetCurrentProcess())
    return FailWith(ERROR_INVALID_HANDLE);
  if (target == nullptr) return FailWith(ERROR_INVALID_PARAMETER);
  HandleEntry entry = LookupHandle(source, ObjectKind::kFile);
  if (entry.object == nullptr) return FALSE;
  const DWORD copy_access = (options & DUPLICATE_SAME_ACCESS) != 0 ? entry.access : NormalizeFileAccess(access);
  // A copy may drop rights but not gain them: write access asked of a read-only handle is denied.
  if ((copy_access & ~entry.access) != 0) return FailWith(ERROR_ACCESS_DENIED);
  // The reference held by entry passes to the new handle, so the file outlives the closing of the
  // source.
  HANDLE copy = InsertHandle(entry.TakeReference(), copy_access);
  if (copy == nullptr) return FALSE;
  // Closed only once the copy exists, so a failed call leaves the source usable.
  if ((options & DUPLICATE_CLOSE_SOURCE) != 0) CloseHandle(source);
  *target = copy;
  return TRUE;
}

namespace QuvUtils::Platform {

KernelCopy CopyBetweenHandles(HANDLE source, HANDLE target, uint64_t count, uint64_t& copied) noexcept {
  copied = 0;
  const HandleEntry from = FindHandle(source, ObjectKind::kFile);
  const HandleEntry to = FindHandle(target, ObjectKind::kFile);
  // Unsuitable handles are answered as unsupported with ERROR_SUCCESS and not as a failed copy;
  // copied is zero then. Folders are ruled out here because CopyTo works on file data.
  if (from.object == nullptr || to.object == nullptr || (from.access & kReadAccess) == 0 ||
      (to.access & kWriteAccess) == 0 || As<OpenFile>(from)->is_folder() || As<OpenFile>(to)->is_folder())
    return {KernelCopy::kUnsupported, ERROR_SUCCESS};
  return As<OpenFile>(from)->CopyTo(*As<OpenFile>(to), count, copied);
}

}  // namespace QuvUtils::Platform

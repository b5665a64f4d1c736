/*
 * Translates between errno values and Windows error codes, keeps the last error of each thread and
 * turns codes into message text. A single table serves both directions by linear search, so the
 * order of its rows decides the answers. FormatMessageW depends on the way back: it turns the code
 * into an errno and takes the system's text for that. LocalAlloc and LocalFree sit on the C heap
 * and supply the buffer when FormatMessageW is asked to allocate one.
 */
#include "quvutils/platform/errors.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "quvutils/unicode.h"

namespace {

// One value per thread, so a failure in one thread cannot overwrite the code another is about to
// read.
thread_local DWORD t_last_error = ERROR_SUCCESS;

struct ErrnoPair {
  int error_number;
  DWORD code;
};

// One table serves both directions: the first row of an errno gives its
// code, and the first row of a code gives the errno whose text describes
// it. Rows are ordered so that both answers are the natural ones.
constexpr ErrnoPair kErrnoPairs[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ENOENT, ERROR_PATH_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {ENOTDIR, ERROR_DIRECTORY},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},
    {EBADF, ERROR_INVALID_HANDLE},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {ENOMEM, ERROR_OUTOFMEMORY},
    {EXDEV, ERROR_NOT_SAME_DEVICE},
    {EROFS, ERROR_WRITE_PROTECT},
    {ETXTBSY, ERROR_SHARING_VIOLATION},
    {EDEADLK, ERROR_LOCK_VIOLATION},
    {ENOTSUP, ERROR_NOT_SUPPORTED},
    {EOPNOTSUPP, ERROR_NOT_SUPPORTED},
    {ENOSYS, ERROR_CALL_NOT_IMPLEMENTED},
    {ENOSYS, ERROR_NOT_SUPPORTED},
    {ENODEV, ERROR_DEV_NOT_EXIST},
    {ENXIO, ERROR_DEV_NOT_EXIST},
    {EEXIST, ERROR_FILE_EXISTS},
    {EEXIST, ERROR_ALREADY_EXISTS},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {EINVAL, ERROR_NEGATIVE_SEEK},
    {EPIPE, ERROR_BROKEN_PIPE},
    {ENOSPC, ERROR_DISK_FULL},
    {EDQUOT, ERROR_DISK_QUOTA_EXCEEDED},
    {ENOBUFS, ERROR_INSUFFICIENT_BUFFER},
    {ERANGE, ERROR_INSUFFICIENT_BUFFER},
    {ESPIPE, ERROR_SEEK_ON_DEVICE},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
    {EBUSY, ERROR_BUSY},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {EFBIG, ERROR_FILE_TOO_LARGE},
    {ECANCELED, ERROR_OPERATION_ABORTED},
    {EINTR, ERROR_OPERATION_ABORTED},
    {EFAULT, ERROR_NOACCESS},
    {EILSEQ, ERROR_NO_UNICODE_TRANSLATION},
    {EIO, ERROR_IO_DEVICE},
    {EMLINK, ERROR_TOO_MANY_LINKS},
    {ETIMEDOUT, ERROR_TIMEOUT},
    {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
};

// stat follows symbolic links, so a link to a folder counts as a folder.
bool IsExistingFolder(const std::string& path) noexcept {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The folder that holds `path`: what is left after its last name.
std::string ContainingFolder(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // Trailing slashes are gone by now, except in "/" itself: "a/b//" gives "a", a bare "b" gives
  // "." and "/b" gives "/".
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

// GNU and XSI strerror_r differ in what they return; both are thread-safe,
// unlike strerror.
[[maybe_unused]] const char* ErrnoText(int result, const char* buffer) noexcept {
  return result == 0 ? buffer : nullptr;
}
// Overload resolution on the type of strerror_r picks the right variant. The GNU one may return a
// constant string and leave the buffer untouched, so its result has to be used and not the buffer.
[[maybe_unused]] const char* ErrnoText(const char* result, const char*) noexcept { return result; }

std::u16string MessageText(DWORD code) {
  // strerror(0) says "Success"; the platform's own words fit better.
  if (code == ERROR_SUCCESS) return u"The operation completed successfully.\r\n";
  const int error_number = QuvUtils::Platform::ErrnoFromWin32Error(code);
  // Codes without a row give an empty text, which FormatMessageW reports as a missing message.
  if (error_number == 0) return {};
  char buffer[256] = {};
  const char* text = ErrnoText(::strerror_r(error_number, buffer, sizeof buffer), buffer);
  if (text == nullptr || *text == '\0') return {};
  std::u16string message = QuvUtils::Unicode::Utf8ToUtf16(text);
  message += u"\r\n";
  return message;
}

}  // namespace

DWORD GetLastError() noexcept { return t_last_error; }

void SetLastError(DWORD code) noexcept { t_last_error = code; }

namespace QuvUtils::Platform {

// Zero has no row either and gives ERROR_INVALID_FUNCTION, so this is meant for calls that have
// failed.
DWORD Win32ErrorFromErrno(int error_number) noexcept {
  for (const ErrnoPair& pair : kErrnoPairs)
    if (pair.error_number == error_number) return pair.code;
  return ERROR_INVALID_FUNCTION;
}

// ENOENT does not say whether the file or a folder on the way to it is missing, so the containing
// folder is looked up. That happens after the failure and shows the folder as it is now.
DWORD Win32ErrorFromErrno(int error_number, std::string_view native_path) noexcept {
  if (error_number != ENOENT) return Win32ErrorFromErrno(error_number);
  if (native_path.empty()) return ERROR_PATH_NOT_FOUND;
  try {
    return IsExistingFolder(ContainingFolder(native_path)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
  } catch (...) {
    // Building the folder's name can run out of memory, and nothing may leave a noexcept function;
    // the plain table answer for ENOENT serves instead.
    return ERROR_FILE_NOT_FOUND;
  }
}

// The way there and back need not return the same number: EPERM maps to ERROR_ACCESS_DENIED, whose
// first row is EACCES. Zero means that no row fits.
int ErrnoFromWin32Error(DWORD code) noexcept {
  for (const ErrnoPair& pair : kErrnoPairs)
    if (pair.code == code) return pair.error_number;
  return 0;
}

}  // namespace QuvUtils::Platform

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) noexcept {
  // Zero bytes are raised to one, because malloc(0) may return null and null has to mean failure
  // here.
  HLOCAL block = (flags & LMEM_ZEROINIT) != 0 ? std::calloc(bytes == 0 ? 1 : bytes, 1)
                                             : std::malloc(bytes == 0 ? 1 : bytes);
  if (block == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return block;
}

HLOCAL LocalFree(HLOCAL block) noexcept {
  std::free(block);
  return nullptr;
}

DWORD FormatMessageW(DWORD flags, LPCVOID /*source*/, DWORD message_id, DWORD /*language_id*/, LPWSTR buffer,
                     DWORD size, va_list* /*arguments*/) noexcept {
  // Of the line widths only zero and the full mask are accepted; any real width in between is
  // refused.
  const DWORD width = flags & FORMAT_MESSAGE_MAX_WIDTH_MASK;
  if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || (flags & FORMAT_MESSAGE_FROM_STRING) != 0 ||
      (width != 0 && width != FORMAT_MESSAGE_MAX_WIDTH_MASK) || buffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With this flag, buffer is really the address of the caller's pointer, hence the casts, and
  // size is the least number of units to allocate.
  const bool allocate = (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0;
  // The caller's pointer never keeps a stale value after a failure.
  if (allocate) *reinterpret_cast<LPWSTR*>(buffer) = nullptr;
  std::u16string text;
  try {
    text = MessageText(message_id);
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  if (text.empty()) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  // The full mask asks for text without line breaks, so the ending added by MessageText comes off
  // before the length is measured.
  if (width == FORMAT_MESSAGE_MAX_WIDTH_MASK && text.ends_with(u"\r\n")) text.resize(text.size() - 2);

  const size_t needed = text.size() + 1;
  LPWSTR target = buffer;
  if (allocate) {
    const size_t units = needed > size ? needed : size;
    target = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, units * sizeof(WCHAR)));
    // LocalAlloc has already set the last error, and the caller's pointer is still null.
    if (target == nullptr) return 0;
    *reinterpret_cast<LPWSTR*>(buffer) = target;
  } else if (needed > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(target, text.data(), text.size() * sizeof(WCHAR));
  target[text.size()] = 0;
  // The NUL is not counted here, although it was part of needed. An allocated block belongs to the
  // caller, to be given back with LocalFree.
  return static_cast<DWORD>(text.size());
}

// The thread's last error and the Win32 error codes, with their texts.
//
// Every failing call of the platform layer sets the calling thread's last
// error to a Win32 code, mapped from the errno that the system reported.
// Texts are what this system offers for the mapped errno (strerror),
// followed by "\r\n" as Windows ends its messages; a code with no errno
// counterpart has no text, as a code with no message has none on Windows.
#pragma once

#include <cstdarg>
#include <string_view>

#include "quvutils/export.h"
#include "quvutils/platform/types.h"

// ---------------------------------------------------------------------------
// Win32 error codes

inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD NO_ERROR = 0;
inline constexpr DWORD ERROR_INVALID_FUNCTION = 1;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_INVALID_ACCESS = 12;
inline constexpr DWORD ERROR_INVALID_DATA = 13;
inline constexpr DWORD ERROR_OUTOFMEMORY = 14;
inline constexpr DWORD ERROR_INVALID_DRIVE = 15;
inline constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
inline constexpr DWORD ERROR_NO_MORE_FILES = 18;
inline constexpr DWORD ERROR_WRITE_PROTECT = 19;
inline constexpr DWORD ERROR_SHARING_VIOLATION = 32;
inline constexpr DWORD ERROR_LOCK_VIOLATION = 33;
inline constexpr DWORD ERROR_HANDLE_EOF = 38;
inline constexpr DWORD ERROR_NOT_SUPPORTED = 50;
inline constexpr DWORD ERROR_DEV_NOT_EXIST = 55;
inline constexpr DWORD ERROR_FILE_EXISTS = 80;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_BROKEN_PIPE = 109;
inline constexpr DWORD ERROR_DISK_FULL = 112;
inline constexpr DWORD ERROR_CALL_NOT_IMPLEMENTED = 120;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
inline constexpr DWORD ERROR_SEEK_ON_DEVICE = 132;
inline constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
inline constexpr DWORD ERROR_BAD_PATHNAME = 161;
inline constexpr DWORD ERROR_BUSY = 170;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_ENVVAR_NOT_FOUND = 203;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr DWORD ERROR_FILE_TOO_LARGE = 223;
inline constexpr DWORD ERROR_MORE_DATA = 234;
inline constexpr DWORD ERROR_DIRECTORY = 267;
inline constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;
inline constexpr DWORD ERROR_OPERATION_ABORTED = 995;
inline constexpr DWORD ERROR_NOACCESS = 998;
inline constexpr DWORD ERROR_INVALID_FLAGS = 1004;
inline constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
inline constexpr DWORD ERROR_IO_DEVICE = 1117;
inline constexpr DWORD ERROR_TOO_MANY_LINKS = 1142;
inline constexpr DWORD ERROR_UNABLE_TO_REMOVE_REPLACED = 1175;
inline constexpr DWORD ERROR_UNABLE_TO_MOVE_REPLACEMENT = 1176;
inline constexpr DWORD ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 = 1177;
inline constexpr DWORD ERROR_DISK_QUOTA_EXCEEDED = 1295;
inline constexpr DWORD ERROR_TIMEOUT = 1460;
inline constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;

// ---------------------------------------------------------------------------
// The last error, kept per thread.

QUVUTILS_API DWORD GetLastError() noexcept;
QUVUTILS_API void SetLastError(DWORD code) noexcept;

// ---------------------------------------------------------------------------
// errno and Win32 codes

namespace QuvUtils::Platform {

// The Win32 code for an errno value, as the platform reports the same
// failure. ENOENT gives ERROR_FILE_NOT_FOUND; the path form below tells it
// from ERROR_PATH_NOT_FOUND. Zero and an errno without a counterpart give
// ERROR_INVALID_FUNCTION: a failure is never reported as success.
QUVUTILS_API DWORD Win32ErrorFromErrno(int error_number) noexcept;

// The same for a failure on the named native path: ENOENT becomes
// ERROR_PATH_NOT_FOUND when a folder on the way to the path is missing (or
// is not a folder), as the platform tells a missing folder from a missing
// file. An empty path names no file: ERROR_PATH_NOT_FOUND.
QUVUTILS_API DWORD Win32ErrorFromErrno(int error_number, std::string_view native_path) noexcept;

// The errno whose text describes a Win32 code, or 0 when there is none.
// ERROR_SUCCESS has a text of its own and is handled by FormatMessageW.
QUVUTILS_API int ErrnoFromWin32Error(DWORD code) noexcept;

// Sets the last error from errno (as saved right after the failing call)
// and answers FALSE, the shape of every failing BOOL call of the layer.
inline BOOL FailWithErrno(int error_number) noexcept {
  SetLastError(Win32ErrorFromErrno(error_number));
  return FALSE;
}
inline BOOL FailWithErrno(int error_number, std::string_view native_path) noexcept {
  SetLastError(Win32ErrorFromErrno(error_number, native_path));
  return FALSE;
}
inline BOOL FailWith(DWORD code) noexcept {
  SetLastError(code);
  return FALSE;
}

}  // namespace QuvUtils::Platform

// ---------------------------------------------------------------------------
// Message texts

inline constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
inline constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
inline constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
inline constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
inline constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
inline constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x00002000;
inline constexpr DWORD FORMAT_MESSAGE_MAX_WIDTH_MASK = 0x000000FF;

inline constexpr WORD LANG_NEUTRAL = 0x00;
inline constexpr WORD SUBLANG_NEUTRAL = 0x00;
inline constexpr WORD SUBLANG_DEFAULT = 0x01;
constexpr WORD MAKELANGID(WORD primary, WORD sub) noexcept {
  return static_cast<WORD>((sub << 10) | primary);
}

using HLOCAL = void*;
inline constexpr UINT LMEM_FIXED = 0x0000;
inline constexpr UINT LMEM_ZEROINIT = 0x0040;
inline constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;

// Fixed blocks only; LocalFree answers null on success, as on Windows, and
// accepts null.
QUVUTILS_API HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) noexcept;
QUVUTILS_API HLOCAL LocalFree(HLOCAL block) noexcept;

// The system's text for an error code (FORMAT_MESSAGE_FROM_SYSTEM; this
// system has one message table, so every language asks for the same texts
// and sources or modules are not consulted). The texts hold no inserts, so
// FORMAT_MESSAGE_IGNORE_INSERTS changes nothing and arguments are never read.
//
// With FORMAT_MESSAGE_ALLOCATE_BUFFER, `buffer` is really a LPWSTR* that
// receives a LocalAlloc block of at least `size` characters, freed with
// LocalFree; otherwise the text goes into `buffer` of `size` characters.
// A width of FORMAT_MESSAGE_MAX_WIDTH_MASK drops the closing line break;
// other widths are not offered (ERROR_INVALID_PARAMETER).
//
// Answers the characters stored without the terminator; 0 on failure with
// the last error set: ERROR_MR_MID_NOT_FOUND when the code has no text,
// ERROR_INSUFFICIENT_BUFFER when it does not fit, ERROR_INVALID_PARAMETER
// for another source or a null buffer.
QUVUTILS_API DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD message_id, DWORD language_id,
                                  LPWSTR buffer, DWORD size, va_list* arguments) noexcept;

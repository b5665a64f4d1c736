// Files, folders, searches, special folders and environment strings, with
// the platform's names and answers.
//
// Paths: '\' and '/' both separate, and every '\' becomes '/' before the
// system is asked, so a native name that holds a '\' cannot be reached.
// A drive designator ("C:") names nothing here (ERROR_PATH_NOT_FOUND), a
// network path ("\\server\share") neither (ERROR_BAD_NETPATH), and a name
// with a wildcard ('*' or '?') is refused as the platform refuses it
// (ERROR_INVALID_NAME). Paths the system hands out are native (UTF-8 names
// as UTF-16; a name that is not UTF-8 comes back with U+FFFD in place).
//
// Every failing call sets the thread's last error (errors.h).
//
// Read-only is a file whose write permission bits are all clear. The layer
// checks the bits itself, so that it answers as the platform does even for
// a privileged user: deleting such a file, replacing it by a move or copy,
// and opening it for writing fail with ERROR_ACCESS_DENIED.
//
// Links: an entry that is a symbolic link reports what it points to, plus
// FILE_ATTRIBUTE_REPARSE_POINT (searches also set dwReserved0 to
// IO_REPARSE_TAG_SYMLINK), as the platform reports its own links. Walkers
// that must not follow links test that bit. RemoveDirectoryW removes a link
// to a folder as the link; DeleteFileW refuses it, as on Windows.
//
// Names that begin with '.' are reported hidden (FILE_ATTRIBUTE_HIDDEN).
#pragma once

#include "quvutils/export.h"
#include "quvutils/platform/com.h"
#include "quvutils/platform/errors.h"
#include "quvutils/platform/file_attributes.h"
#include "quvutils/platform/handle.h"
#include "quvutils/platform/types.h"

using HWND = void*;
using HMODULE = void*;
struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;
using LPDWORD = DWORD*;
using PLARGE_INTEGER = LARGE_INTEGER*;

// Accepted and ignored: there are no security descriptors here.
struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

inline constexpr DWORD ERROR_BAD_NETPATH = 53;
inline constexpr DWORD ERROR_BUFFER_OVERFLOW = 111;
inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;

// ---------------------------------------------------------------------------
// Opening files

inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD GENERIC_WRITE = 0x40000000;
inline constexpr DWORD GENERIC_EXECUTE = 0x20000000;
inline constexpr DWORD GENERIC_ALL = 0x10000000;
inline constexpr DWORD FILE_READ_DATA = 0x0001;
inline constexpr DWORD FILE_WRITE_DATA = 0x0002;
inline constexpr DWORD FILE_APPEND_DATA = 0x0004;
inline constexpr DWORD FILE_EXECUTE = 0x0020;
inline constexpr DWORD DELETE = 0x00010000;

// Sharing modes hold as on the platform, between the handles of this
// process and between processes that use this library: an open fails with
// ERROR_SHARING_VIOLATION when it asks for read, write or delete access
// that an open standing does not share, or does not share an access that
// an open standing holds. Execution counts as reading, appending as
// writing, FILE_FLAG_DELETE_ON_CLOSE as deleting; an open with none of the
// three (attributes only) is never refused and refuses nothing. Other
// processes learn of an open through locks of the system on bytes far
// beyond any data (open-file-description locks), which only this library
// takes: a program that does not use it opens the file whatever the modes,
// as it always can here. Share bits beyond the three are ignored.
inline constexpr DWORD FILE_SHARE_READ = 0x00000001;
inline constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
inline constexpr DWORD FILE_SHARE_DELETE = 0x00000004;

inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;

inline constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000;
inline constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;
inline constexpr DWORD FILE_FLAG_NO_BUFFERING = 0x20000000;
inline constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000;
inline constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;
inline constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000;
inline constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;

// Opens or creates a file; the dispositions, access rights and last-error
// codes are the platform's (CREATE_ALWAYS and OPEN_ALWAYS leave
// ERROR_ALREADY_EXISTS when the file was there, else ERROR_SUCCESS).
// FILE_ATTRIBUTE_READONLY makes a new file read-only, other attributes are
// accepted and ignored. FILE_FLAG_DELETE_ON_CLOSE removes the file when
// its last handle closes. A folder opens only with
// FILE_FLAG_BACKUP_SEMANTICS (for its size and times; no transfers).
// FILE_FLAG_OVERLAPPED is not offered (ERROR_INVALID_PARAMETER). The
// template handle is ignored.
//
// Each handle reads through a buffer shared by every handle on the same
// file in this process, so that reading one byte at a time costs no system
// call. Callers never see it: positions, sizes, writes and size changes
// through any handle stay exact. Changes that another process makes to
// bytes this process has buffered show once they leave the buffer.
QUVUTILS_API HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share_mode, LPSECURITY_ATTRIBUTES security,
                                DWORD disposition, DWORD flags_and_attributes, HANDLE template_file) noexcept;

// ---------------------------------------------------------------------------
// Reading, writing and positions

inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;

// Synchronous only: an OVERLAPPED record gives ERROR_INVALID_PARAMETER.
// A read at or past the end succeeds with 0 bytes. The count place may be
// null; it is set to 0 first.
QUVUTILS_API BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped) noexcept;
QUVUTILS_API BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written,
                            LPOVERLAPPED overlapped) noexcept;

// Moves the handle's position; beyond the end is allowed, before the start
// gives ERROR_NEGATIVE_SEEK and leaves the position.
QUVUTILS_API BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER move, PLARGE_INTEGER new_position,
                                   DWORD method) noexcept;
// Cuts or extends the file at the handle's position (needs write access).
QUVUTILS_API BOOL SetEndOfFile(HANDLE file) noexcept;
QUVUTILS_API BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size) noexcept;
QUVUTILS_API BOOL FlushFileBuffers(HANDLE file) noexcept;

// ---------------------------------------------------------------------------
// Copying, moving, deleting and attributes

inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x00000001;
inline constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x00000002;
inline constexpr DWORD MOVEFILE_DELAY_UNTIL_REBOOT = 0x00000004;
inline constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x00000008;

inline constexpr DWORD REPLACEFILE_WRITE_THROUGH = 0x00000001;
inline constexpr DWORD REPLACEFILE_IGNORE_MERGE_ERRORS = 0x00000002;
inline constexpr DWORD REPLACEFILE_IGNORE_ACL_ERRORS = 0x00000004;

// Copies the bytes, the permission bits (read-only included) and the last
// write time. A target that is the source itself gives
// ERROR_SHARING_VIOLATION and is left whole. A target made by the call is
// removed again when the copy fails.
// An existing target is replaced whole: the copy is written to a new file
// in the target's folder and renamed over the target once it is complete,
// so that a failed copy (a full disk) leaves the old target as it was. The
// new file keeps the target's owner where the caller may set it. Being a new
// file, it is not seen by handles still open on the old one (they keep the
// old bytes), and other hard links to the old target keep the old bytes.
// A target that is a symbolic link is written through, as on the platform:
// the file the link names gets the copy (and is made when it does not
// exist), the link stays; with fail_if_exists any link fails with
// ERROR_FILE_EXISTS. A source that is a link is copied as the file it names.
QUVUTILS_API BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL fail_if_exists) noexcept;

// Renames a file or folder. An existing target gives ERROR_ALREADY_EXISTS
// unless MOVEFILE_REPLACE_EXISTING is given, which replaces files only.
// MOVEFILE_COPY_ALLOWED moves a file to another file system by copying (as
// CopyFileW does, so a failed copy leaves an existing target as it was) and
// then removing the source; a symbolic link moves as a link, as it does
// within a file system, not as a copy of what it names.
// MOVEFILE_DELAY_UNTIL_REBOOT is not offered (ERROR_INVALID_PARAMETER).
QUVUTILS_API BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags) noexcept;
// MoveFileExW with MOVEFILE_COPY_ALLOWED: never replaces.
QUVUTILS_API BOOL MoveFileW(LPCWSTR existing, LPCWSTR target) noexcept;

// Puts `replacement` in the place of `replaced`, which keeps its permission
// bits; with a backup name the old file moves there first. Failures are the
// platform's: ERROR_UNABLE_TO_REMOVE_REPLACED (nothing changed),
// ERROR_UNABLE_TO_MOVE_REPLACEMENT (the old file is back in place) and
// ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 (the old file is under the backup name).
QUVUTILS_API BOOL ReplaceFileW(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags,
                               LPVOID exclude, LPVOID reserved) noexcept;

QUVUTILS_API BOOL DeleteFileW(LPCWSTR name) noexcept;

// INVALID_FILE_ATTRIBUTES on failure. Files report FILE_ATTRIBUTE_ARCHIVE,
// entries that are neither file nor folder FILE_ATTRIBUTE_SYSTEM.
QUVUTILS_API DWORD GetFileAttributesW(LPCWSTR name) noexcept;

enum GET_FILEEX_INFO_LEVELS : int32_t { GetFileExInfoStandard = 0, GetFileExMaxInfoLevel = 1 };

struct WIN32_FILE_ATTRIBUTE_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;  // birth time where the file system keeps one, else the last write
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
};
using LPWIN32_FILE_ATTRIBUTE_DATA = WIN32_FILE_ATTRIBUTE_DATA*;

// `information` is a WIN32_FILE_ATTRIBUTE_DATA for GetFileExInfoStandard,
// the only level.
QUVUTILS_API BOOL GetFileAttributesExW(LPCWSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID information) noexcept;

// Only FILE_ATTRIBUTE_READONLY changes anything: set, it clears every
// write permission bit of a file; clear, it gives the owner write
// permission back. Folders keep their permission bits, as read-only does
// not protect a folder's entries on Windows.
QUVUTILS_API BOOL SetFileAttributesW(LPCWSTR name, DWORD attributes) noexcept;

// ---------------------------------------------------------------------------
// Folders

QUVUTILS_API BOOL CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES security) noexcept;
// The folder must be empty (ERROR_DIR_NOT_EMPTY); a file gives
// ERROR_DIRECTORY. A link to a folder is removed as the link.
QUVUTILS_API BOOL RemoveDirectoryW(LPCWSTR name) noexcept;
// Creates every missing level. Answers ERROR_SUCCESS, or the error (also
// set as the last error): ERROR_ALREADY_EXISTS when the last level is
// there, ERROR_BAD_PATHNAME for a relative path, ERROR_PATH_NOT_FOUND when
// a file stands on the way.
QUVUTILS_API int SHCreateDirectoryExW(HWND window, LPCWSTR name, const SECURITY_ATTRIBUTES* security) noexcept;
// FILE_ATTRIBUTE_DIRECTORY for a folder, else FALSE.
QUVUTILS_API BOOL PathIsDirectoryW(LPCWSTR name) noexcept;
QUVUTILS_API BOOL PathIsDirectoryEmptyW(LPCWSTR name) noexcept;

// ---------------------------------------------------------------------------
// Searches

inline constexpr DWORD IO_REPARSE_TAG_SYMLINK = 0xA000000C;

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;  // the reparse tag when FILE_ATTRIBUTE_REPARSE_POINT is set
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];  // always empty: there are no short names here
};
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;

// Searches one folder for the names that match the last part of `pattern`
// as PathMatchSpecW matches them ("*.*" matches every name); a last part
// without wildcards finds that entry itself. Entries come in name order,
// "." and ".." first, as NTFS reports them. No match gives
// ERROR_FILE_NOT_FOUND, a missing folder ERROR_PATH_NOT_FOUND.
QUVUTILS_API HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) noexcept;
// FALSE with ERROR_NO_MORE_FILES after the last entry.
QUVUTILS_API BOOL FindNextFileW(HANDLE search, LPWIN32_FIND_DATAW data) noexcept;
QUVUTILS_API BOOL FindClose(HANDLE search) noexcept;

// ---------------------------------------------------------------------------
// The process's folders and names

// These answer the length stored without the terminator, or, when the
// buffer is too small, the size it needs with the terminator.

// TMPDIR when it names an absolute path, else /tmp; always with a trailing '/'.
QUVUTILS_API DWORD GetTempPathW(DWORD size, LPWSTR buffer) noexcept;
QUVUTILS_API DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer) noexcept;

// The platform's name form: the folder, up to three characters of the
// prefix, the number in hexadecimal (upper case, no leading zeros) and
// ".tmp". A number of 0 picks a free number and creates the empty file to
// reserve it; another number uses its low 16 bits and creates nothing.
// The reserving file is made for its owner alone (mode 0600), as the
// platform's per-user temporary folder keeps it from other users.
// Answers the number used, or 0: ERROR_DIRECTORY when the folder is not
// there, ERROR_BUFFER_OVERFLOW when the name would not fit MAX_PATH.
QUVUTILS_API UINT GetTempFileNameW(LPCWSTR folder, LPCWSTR prefix, UINT unique, LPWSTR name) noexcept;

// The process's executable (module null). Too small a buffer gets the
// name cut and terminated, with ERROR_INSUFFICIENT_BUFFER and `size` as
// the answer. Other modules: ERROR_MOD_NOT_FOUND.
QUVUTILS_API DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) noexcept;

// CSIDL values that have a counterpart here, mapped to the user's XDG
// folders (user-dirs.dirs, else the usual names under the home folder):
inline constexpr int CSIDL_DESKTOP = 0x0000;
inline constexpr int CSIDL_PERSONAL = 0x0005;  // documents
inline constexpr int CSIDL_MYDOCUMENTS = CSIDL_PERSONAL;
inline constexpr int CSIDL_MYMUSIC = 0x000D;
inline constexpr int CSIDL_MYVIDEO = 0x000E;
inline constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
inline constexpr int CSIDL_TEMPLATES = 0x0015;
inline constexpr int CSIDL_APPDATA = 0x001A;        // XDG_CONFIG_HOME, ~/.config
inline constexpr int CSIDL_LOCAL_APPDATA = 0x001C;  // XDG_DATA_HOME, ~/.local/share
inline constexpr int CSIDL_INTERNET_CACHE = 0x0020;  // XDG_CACHE_HOME, ~/.cache
inline constexpr int CSIDL_MYPICTURES = 0x0027;
inline constexpr int CSIDL_PROFILE = 0x0028;  // the home folder
inline constexpr int CSIDL_FLAG_CREATE = 0x8000;
inline constexpr int CSIDL_FLAG_MASK = 0xFF00;

// Writes the folder (native, no trailing '/') into a MAX_PATH buffer,
// whether or not it exists; `create` (or CSIDL_FLAG_CREATE) makes it.
// Other CSIDL values fail with ERROR_PATH_NOT_FOUND.
QUVUTILS_API BOOL SHGetSpecialFolderPathW(HWND window, LPWSTR path, int csidl, BOOL create) noexcept;

// ---------------------------------------------------------------------------
// Environment strings

// Replaces each %NAME% by the variable's value (the exact name first, then
// one that differs only in letter case, as names are case-blind on
// Windows); an unknown name and its percent signs stay as they are.
// Answers the size of the whole result with its terminator; when that
// exceeds `size` nothing is stored but an empty text (if there is room)
// and the last error is ERROR_INSUFFICIENT_BUFFER.
QUVUTILS_API DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size) noexcept;

// Replaces the longest leading folder that is the value of one of
// ALLUSERSPROFILE, APPDATA, USERPROFILE, ProgramFiles, SystemRoot,
// SystemDrive or HOME by %NAME%. The folder must end where a name ends
// (letter case counts, as it does in names here). FALSE when nothing was
// replaced or the result does not fit (the buffer is then left alone).
QUVUTILS_API BOOL PathUnExpandEnvStringsW(LPCWSTR path, LPWSTR buffer, UINT size) noexcept;

// ---------------------------------------------------------------------------
// File times

namespace QuvUtils::Platform {

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01 (UTC).
inline constexpr uint64_t kUnixEpochInFileTime = 116444736000000000ULL;
inline constexpr uint64_t kFileTimeTicksPerSecond = 10000000ULL;

constexpr uint64_t FileTimeToTicks(FILETIME time) noexcept {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}
constexpr FILETIME TicksToFileTime(uint64_t ticks) noexcept {
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}
// Times before 1601 become 0, the platform's "no time".
constexpr FILETIME UnixTimeToFileTime(int64_t seconds, uint32_t nanoseconds) noexcept {
  constexpr int64_t kEpochSeconds = static_cast<int64_t>(kUnixEpochInFileTime / kFileTimeTicksPerSecond);
  if (seconds < -kEpochSeconds) return FILETIME{0, 0};
  const uint64_t ticks = static_cast<uint64_t>(seconds + kEpochSeconds) * kFileTimeTicksPerSecond + nanoseconds / 100;
  return TicksToFileTime(ticks);
}
struct UnixTime {
  int64_t seconds;
  uint32_t nanoseconds;
};
constexpr UnixTime FileTimeToUnixTime(FILETIME time) noexcept {
  const uint64_t ticks = FileTimeToTicks(time);
  constexpr int64_t kEpochSeconds = static_cast<int64_t>(kUnixEpochInFileTime / kFileTimeTicksPerSecond);
  return UnixTime{static_cast<int64_t>(ticks / kFileTimeTicksPerSecond) - kEpochSeconds,
                  static_cast<uint32_t>(ticks % kFileTimeTicksPerSecond) * 100};
}

}  // namespace QuvUtils::Platform

// <fcntl.h> after the layer's headers: it defines LOCK_WRITE.
#include "native_path.h"
#include "private_folder.h"
#include "quvutils/platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>

#include "quvutils/unicode.h"

using namespace QuvUtils::Platform;

namespace {

// Runs work that may allocate for functions declared noexcept, where an escaping std::bad_alloc
// would end the process. Only that exception is caught; it becomes ERROR_NOT_ENOUGH_MEMORY and the
// fallback answer, which must convert to the operation's own result type.
template <typename Operation>
auto Guarded(Operation operation, decltype(operation()) on_no_memory) noexcept {
  try {
    return operation();
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return on_no_memory;
  }
}

// stat follows links, so a link to a folder counts as one. Any failure, a missing path included,
// answers false.
bool IsExistingFolder(const std::string& path) noexcept {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Answers 0 or the Win32 error, with EEXIST reported as the folder calls do.
DWORD MakeFolder(const std::string& path, mode_t mode = 0777) noexcept {
  if (::mkdir(path.c_str(), mode) == 0) return ERROR_SUCCESS;
  // mkdir reports EEXIST for whatever holds the name, a file or a dangling link included, so a
  // caller that accepts this error must check for a folder itself.
  if (errno == EEXIST) return ERROR_ALREADY_EXISTS;
  return Win32ErrorFromErrno(errno, path);
}

// The separator a name is joined with: '/' for a native path (one with '/'
// and no '\'), '\' otherwise, none when the folder already ends with one.
std::u16string JoinSeparator(std::u16string_view folder) {
  if (folder.empty() || folder.back() == u'\\' || folder.back() == u'/') return {};
  // A folder with no separator ("work") or with both kinds gets '\', which ToNativePath later
  // turns into '/'.
  const bool native = folder.find(u'/') != std::u16string_view::npos && folder.find(u'\\') == std::u16string_view::npos;
  return native ? u"/" : u"\\";
}

// Digits come out lowest first and go in at the front: 0x1F gives "F", then "1F". The body runs
// before the test, so 0 gives "0" and not an empty text.
std::u16string Hexadecimal(UINT value) {
  constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string digits;
  do {
    digits.insert(digits.begin(), kDigits[value % 16]);
    value /= 16;
  } while (value != 0);
  return digits;
}

BOOL MakeFolderNamed(LPCWSTR name, mode_t mode) noexcept {
  return Guarded(
      [&]() -> BOOL {
        const std::optional<std::string> path = ToNativePath(name);
        if (!path) return FALSE;
        const DWORD error = MakeFolder(*path, mode);
        return error == ERROR_SUCCESS ? TRUE : FailWith(error);
      },
      FALSE);
}

}  // namespace

BOOL CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES /*security*/) noexcept { return MakeFolderNamed(name, 0777); }

// The mode goes to mkdir itself, so the folder is never open to others, not even briefly; the
// process's umask can only take bits away.
BOOL QuvUtils::Platform::CreateOwnerOnlyDirectory(LPCWSTR name) noexcept { return MakeFolderNamed(name, 0700); }

BOOL RemoveDirectoryW(LPCWSTR name) noexcept {
  if (name == nullptr || *name == 0) return FailWith(ERROR_INVALID_NAME);
  return Guarded(
      [&]() -> BOOL {
        const std::optional<std::string> given = ToNativePath(name);
        if (!given) return FALSE;
        // With a trailing '/' the system would resolve a link to its target, and the link itself
        // could be neither recognised nor removed.
        const std::string path(WithoutTrailingSeparators(*given));
        EntryInfo entry;
        if (const DWORD error = DescribePath(path, entry); error != ERROR_SUCCESS) return FailWith(error);
        // The attributes of a link are those of its target, so a link to a folder passes here,
        // while a link to a file or a dangling one is refused.
        if (!IsFolder(entry)) return FailWith(ERROR_DIRECTORY);
        // rmdir refuses links, so the link is unlinked; the folder it points to keeps its
        // contents.
        if (entry.is_link) return ::unlink(path.c_str()) == 0 ? TRUE : FailWithErrno(errno, path);
        if (::rmdir(path.c_str()) == 0) return TRUE;
        if (errno == ENOTEMPTY || errno == EEXIST) return FailWith(ERROR_DIR_NOT_EMPTY);
        return FailWithErrno(errno, path);
      },
      FALSE);
}

// Creates the missing parents too, and answers the error code itself besides setting it as the
// last error, even on success. Levels made before a failure stay.
int SHCreateDirectoryExW(HWND /*window*/, LPCWSTR name, const SECURITY_ATTRIBUTES* /*security*/) noexcept {
  const DWORD result = Guarded(
      [&]() -> DWORD {
        if (name == nullptr || *name == 0) return ERROR_BAD_PATHNAME;
        const std::optional<std::string> given = ToNativePath(name);
        if (!given) return GetLastError();
        if ((*given)[0] != '/') return ERROR_BAD_PATHNAME;
        const std::string path(WithoutTrailingSeparators(*given));
        // The search starts at 1 to skip the root: for "/a/b/c" the loop makes "/a" and "/a/b",
        // and the call after it makes the whole path.
        for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
          // In "/a//b" the second slash would only name "/a" again.
          if (path[slash - 1] == '/') continue;
          const std::string level = path.substr(0, slash);
          const DWORD error = MakeFolder(level);
          // An existing level is fine only if it is a folder or a link to one; a file in its place
          // ends the walk.
          if (error == ERROR_ALREADY_EXISTS && !IsExistingFolder(level)) return ERROR_PATH_NOT_FOUND;
          if (error != ERROR_SUCCESS && error != ERROR_ALREADY_EXISTS) return error;
        }
        // Unlike the levels above, a last folder that already exists is reported as
        // ERROR_ALREADY_EXISTS.
        return MakeFolder(path);
      },
      ERROR_NOT_ENOUGH_MEMORY);
  SetLastError(result);
  return static_cast<int>(result);
}

BOOL PathIsDirectoryW(LPCWSTR name) noexcept {
  const DWORD attributes = GetFileAttributesW(name);
  if (attributes == INVALID_FILE_ATTRIBUTES) return FALSE;
  // The answer is the attribute bit, not TRUE, so callers must test for nonzero.
  return static_cast<BOOL>(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

BOOL PathIsDirectoryEmptyW(LPCWSTR name) noexcept {
  return Guarded(
      [&]() -> BOOL {
        const std::optional<std::string> path = ToNativePath(name);
        if (!path) return FALSE;
        DIR* folder = ::opendir(path->c_str());
        if (folder == nullptr) return FailWithErrno(errno, *path);
        bool empty = true;
        while (const dirent* entry = ::readdir(folder)) {
          const std::string_view entry_name(entry->d_name);
          if (entry_name != "." && entry_name != "..") {
            empty = false;
            break;
          }
        }
        ::closedir(folder);
        return empty ? TRUE : FALSE;
      },
      FALSE);
}

DWORD GetTempPathW(DWORD size, LPWSTR buffer) noexcept {
  return Guarded(
      [&]() -> DWORD {
        const char* configured = std::getenv("TMPDIR");
        // A TMPDIR that is unset, empty or relative is passed over for "/tmp".
        std::string folder = configured != nullptr && configured[0] == '/' ? configured : "/tmp";
        if (folder.back() != '/') folder += '/';
        return StoreText(FromNativePath(folder), buffer, size);
      },
      0);
}

DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer) noexcept {
  return Guarded(
      [&]() -> DWORD {
        std::string folder(256, '\0');
        while (::getcwd(folder.data(), folder.size()) == nullptr) {
          if (errno != ERANGE) {
            SetLastError(Win32ErrorFromErrno(errno));
            return 0;
          }
          // ERANGE means that the path did not fit, so the buffer doubles, from 256 to 512 and so
          // on, until it does.
          folder.resize(folder.size() * 2);
        }
        // Cuts the unused zeros behind the path, which would otherwise count as text.
        folder.resize(std::char_traits<char>::length(folder.c_str()));
        return StoreText(FromNativePath(folder), buffer, size);
      },
      0);
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) noexcept {
  if (module != nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  return Guarded(
      [&]() -> DWORD {
        std::string target(4096, '\0');
        const ssize_t length = ::readlink("/proc/self/exe", target.data(), target.size());
        if (length < 0) {
          SetLastError(Win32ErrorFromErrno(errno));
          return 0;
        }
        // readlink writes no terminator; its answer alone tells where the path ends.
        target.resize(static_cast<size_t>(length));
        const std::u16string name = FromNativePath(target);
        if (buffer == nullptr || size == 0) {
          SetLastError(ERROR_INSUFFICIENT_BUFFER);
          return 0;
        }
        if (name.size() < size) return StoreText(name, buffer, size);
        // A name that does not fit is cut, unlike in StoreText: 20 units into a buffer of 10 store
        // 9 and a terminator, and the answer is 10. The check above keeps size - 1 from wrapping
        // at 0.
        std::char_traits<char16_t>::copy(buffer, name.data(), size - 1);
        buffer[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
      },
      0);
}

UINT GetTempFileNameW(LPCWSTR folder, LPCWSTR prefix, UINT unique, LPWSTR name) noexcept {
  if (folder == nullptr || name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Guarded(
      [&]() -> UINT {
        const std::optional<std::string> native_folder = ToNativePath(folder);
        if (!native_folder) return 0;
        if (!IsExistingFolder(*native_folder)) {
          SetLastError(ERROR_DIRECTORY);
          return 0;
        }
        std::u16string stem(folder);
        stem += JoinSeparator(stem);
        if (prefix != nullptr) stem += std::u16string_view(prefix).substr(0, 3);
        // Folder "/tmp", prefix "abcd" and number 0x1F give "/tmp/abc1F.tmp".
        const auto name_for = [&](UINT number) { return stem + Hexadecimal(number) + u".tmp"; };
        const auto store = [&](const std::u16string& text) {
          std::char_traits<char16_t>::copy(name, text.c_str(), text.size() + 1);
        };
        // The longest name: four digits.
        if (name_for(0xFFFF).size() >= MAX_PATH) {
          // The caller passes no buffer size, so a name must fit MAX_PATH units with its
          // terminator. Testing the longest one first covers whichever number is used.
          SetLastError(ERROR_BUFFER_OVERFLOW);
          return 0;
        }
        // Only the low 16 bits count; with none set the number is picked.
        if (const UINT number = unique & 0xFFFF; number != 0) {
          // A number given by the caller only forms the name: no file is created, and none is
          // looked for. 0x12345 counts as 0x2345.
          store(name_for(number));
          return number;
        }
        // Start where the clock points, as the platform does, and take the
        // first number whose file can be created.
        const auto ticks = std::chrono::steady_clock::now().time_since_epoch() / std::chrono::milliseconds(1);
        const UINT start = static_cast<UINT>(ticks) % 0xFFFF;
        for (UINT attempt = 0; attempt < 0xFFFF; ++attempt) {
          // Runs through 1 to 65535 once each, wrapping at the end: a start of 65534 tries 65535,
          // then 1. 0 is left out because it is the answer for failure.
          const UINT number = (start + attempt) % 0xFFFF + 1;
          const std::u16string candidate = name_for(number);
          const std::optional<std::string> path = ToNativePath(std::u16string_view(candidate));
          if (!path) return 0;
          // The owner's alone from the start: the caller opens the name
          // again to write what it keeps from others, and the mode stays.
          const int descriptor = ::open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
          if (descriptor >= 0) {
            ::close(descriptor);
            store(candidate);
            return number;
          }
          // O_EXCL makes a taken name fail with EEXIST, and only then is the next number worth
          // trying; other errors would most likely repeat.
          if (errno != EEXIST) {
            SetLastError(Win32ErrorFromErrno(errno, *path));
            return 0;
          }
        }
        SetLastError(ERROR_FILE_EXISTS);
        return 0;
      },
      0u);
}

/*
 * Translates between the UTF-16 paths callers pass and the UTF-8 paths the system takes, and
 * describes file system entries in Win32 terms. ToNativePath refuses forms that have no native
 * meaning before it converts, and reports through the last error. DescribeEntry answers an errno
 * instead, which DescribePath turns into a Win32 error with the path's help. Neither of these two
 * sets the last error in its own code, so their callers must do so.
 */
#include "native_path.h"

#include <fcntl.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>

#include "quvutils/unicode.h"

namespace QuvUtils::Platform {
namespace {

bool IsWellFormedUtf16(std::u16string_view text) noexcept {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // A high surrogate needs a low one right behind it: D83D DE00 passes, D83D at the end of the
      // text does not. The length is tested first so that the next unit exists.
      if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

bool IsAsciiLetter(char16_t c) noexcept { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

FILETIME ToFileTime(const statx_timestamp& time) noexcept { return UnixTimeToFileTime(time.tv_sec, time.tv_nsec); }

}  // namespace

std::optional<std::string> ToNativePath(std::u16string_view text) {
  DWORD error = ERROR_SUCCESS;
  if (text.empty()) {
    error = ERROR_PATH_NOT_FOUND;
  } else if (text.size() >= 2 && text[0] == u'\\' && (text[1] == u'\\' || text[1] == u'/')) {
    // Tested ahead of the wildcards, so a text starting with "\\?\" answers ERROR_BAD_NETPATH and
    // not ERROR_INVALID_NAME.
    error = ERROR_BAD_NETPATH;
  } else if (text.size() >= 2 && text[1] == u':' && IsAsciiLetter(text[0])) {
    error = ERROR_PATH_NOT_FOUND;
  } else if (text.find_first_of(u"*?") != std::u16string_view::npos || !IsWellFormedUtf16(text)) {
    error = ERROR_INVALID_NAME;
  }
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return std::nullopt;
  }
  std::string native = Unicode::Utf16ToUtf8(text);
  // Replacing single bytes is sound in UTF-8: every byte of a multi-byte character is 0x80 or
  // above, so none can equal '\'.
  for (char& c : native)
    if (c == '\\') c = '/';
  return native;
}

std::string_view WithoutTrailingSeparators(std::string_view native) noexcept {
  while (native.size() > 1 && native.back() == '/') native.remove_suffix(1);
  return native;
}

bool EndsWithSeparator(std::string_view native) noexcept { return !native.empty() && native.back() == '/'; }

std::string_view LastName(std::string_view native) noexcept {
  // "/a/b/" gives "b"; a lone "/" gives an empty name.
  native = WithoutTrailingSeparators(native);
  const size_t slash = native.rfind('/');
  return slash == std::string_view::npos ? native : native.substr(slash + 1);
}

int DescribeEntry(int folder, const char* name, EntryInfo& info) noexcept {
  constexpr unsigned kWanted = STATX_BASIC_STATS | STATX_BTIME;
  struct statx entry {};
  if (::statx(folder, name, AT_SYMLINK_NOFOLLOW, kWanted, &entry) != 0) return errno;
  // Reset only after the first statx succeeded, so a failure leaves the caller's info as it was.
  info = EntryInfo{};
  info.is_link = S_ISLNK(entry.stx_mode);
  // A link reports what it points to; a dangling one reports itself.
  if (info.is_link) {
    struct statx target {};
    if (::statx(folder, name, 0, kWanted, &target) == 0) entry = target;
  }
  const mode_t mode = entry.stx_mode;
  DWORD attributes = 0;
  if (S_ISDIR(mode)) {
    attributes |= FILE_ATTRIBUTE_DIRECTORY;
  } else if (S_ISREG(mode) || info.is_link) {
    attributes |= FILE_ATTRIBUTE_ARCHIVE;
  } else {
    attributes |= FILE_ATTRIBUTE_SYSTEM;
  }
  // Taken from the mode bits alone, for folders too. A mode that is still a link's belongs to a
  // dangling link and says nothing about a file.
  if (IsReadOnlyMode(mode) && !S_ISLNK(mode)) attributes |= FILE_ATTRIBUTE_READONLY;
  const std::string_view last = LastName(name);
  // Judged by the entry's own name, not its link target's; "." and ".." are not hidden.
  if (last.size() > 1 && last[0] == '.' && last != "..") attributes |= FILE_ATTRIBUTE_HIDDEN;
  if (info.is_link) attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  info.attributes = attributes;
  info.mode = mode;
  info.size = S_ISDIR(mode) ? 0 : entry.stx_size;
  info.last_access = ToFileTime(entry.stx_atime);
  info.last_write = ToFileTime(entry.stx_mtime);
  // Some file systems set the mask bit and answer 0 for a birth time they
  // do not keep.
  const bool has_birth = (entry.stx_mask & STATX_BTIME) != 0 && (entry.stx_btime.tv_sec != 0 || entry.stx_btime.tv_nsec != 0);
  info.creation = has_birth ? ToFileTime(entry.stx_btime) : info.last_write;
  info.device = makedev(entry.stx_dev_major, entry.stx_dev_minor);
  info.inode = entry.stx_ino;
  return 0;
}

DWORD DescribePath(const std::string& native, EntryInfo& info) noexcept {
  const int error = DescribeEntry(AT_FDCWD, native.c_str(), info);
  return error == 0 ? ERROR_SUCCESS : Win32ErrorFromErrno(error, native);
}

DWORD StoreText(std::u16string_view text, LPWSTR buffer, DWORD size) noexcept {
  // The terminator needs room as well: 5 units fit a size of 6, while a size of 5 stores nothing
  // and answers 6. An answer below the size therefore means that the text was stored.
  if (buffer == nullptr || text.size() >= size) return static_cast<DWORD>(text.size() + 1);
  std::memcpy(buffer, text.data(), text.size() * sizeof(char16_t));
  buffer[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}

std::u16string FromNativePath(std::string_view native) { return Unicode::Utf8ToUtf16(native); }

}  // namespace QuvUtils::Platform

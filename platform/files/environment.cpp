/*
 * Replaces %NAME% references in a text by environment values, and does the reverse for paths that
 * begin with a well-known folder. Expansion goes through Expand and Variable, while
 * PathUnExpandEnvStringsW searches its own short list of variables. Names and values are UTF-8 in
 * the environment and UTF-16 for the callers, so both directions convert at that border. Running
 * out of memory becomes an error code, because the entry points may not throw.
 */
#include "quvutils/platform/files.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "quvutils/unicode.h"

using namespace QuvUtils::Platform;
using QuvUtils::Unicode::Utf16ToUtf8;
using QuvUtils::Unicode::Utf8ToUtf16;

namespace {

// Only A to Z are folded; the bytes of other UTF-8 characters must match exactly.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The exact name first; then, as names are case-blind on Windows, one that
// differs only in letter case.
std::optional<std::string> Variable(std::u16string_view name) {
  const std::string narrow = Utf16ToUtf8(name);
  if (const char* value = std::getenv(narrow.c_str())) return std::string(value);
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const char* equals = std::strchr(*entry, '=');
    // The name ends at the first equals sign, so a value may contain more of them. If several
    // names differ only in case, the first in the environment wins.
    if (equals != nullptr && EqualIgnoringAsciiCase(std::string_view(*entry, equals - *entry), narrow))
      return std::string(equals + 1);
  }
  return std::nullopt;
}

std::u16string Expand(std::u16string_view text) {
  std::u16string result;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != u'%') {
      result += text[i++];
      continue;
    }
    // An unknown or empty name is copied with both its percent signs, and its closing sign cannot
    // open the next name: in "%x%HOME%" with no variable x, "%x%" is copied and "HOME%" stays
    // literal. Inserted values are not expanded again.
    const size_t close = text.find(u'%', i + 1);
    if (close == std::u16string_view::npos) {
      result += text.substr(i);
      break;
    }
    const std::u16string_view name = text.substr(i + 1, close - i - 1);
    const std::optional<std::string> value = name.empty() ? std::nullopt : Variable(name);
    if (value) {
      result += Utf8ToUtf16(*value);
    } else {
      result += text.substr(i, close - i + 1);
    }
    i = close + 1;
  }
  return result;
}

bool IsSeparator(char16_t c) noexcept { return c == u'/' || c == u'\\'; }

// The variables whose folders are put back, as the platform lists them,
// and the home folder of this system.
constexpr const char* kFolderVariables[] = {"ALLUSERSPROFILE", "APPDATA",    "USERPROFILE", "ProgramFiles",
                                            "SystemRoot",      "SystemDrive", "HOME"};

}  // namespace

DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size) noexcept {
  try {
    const std::u16string result = Expand(source == nullptr ? std::u16string_view() : std::u16string_view(source));
    // The count includes the NUL and is returned even when the text does not fit, so a caller can
    // ask for the size with a null destination.
    const DWORD needed = static_cast<DWORD>(result.size() + 1);
    if (destination != nullptr && needed <= size) {
      std::char_traits<char16_t>::copy(destination, result.c_str(), needed);
      return needed;
    }
    if (destination != nullptr && size > 0) destination[0] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return needed;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}

// The longest matching folder wins, and of equal ones the first listed. With HOME as /home/u and
// no longer match, /home/u/x becomes %HOME%/x. On failure the buffer is left untouched.
BOOL PathUnExpandEnvStringsW(LPCWSTR path, LPWSTR buffer, UINT size) noexcept {
  if (path == nullptr || buffer == nullptr) return FALSE;
  try {
    const std::u16string_view text(path);
    std::u16string best_name;
    size_t best_length = 0;
    for (const char* variable : kFolderVariables) {
      const char* raw = std::getenv(variable);
      if (raw == nullptr) continue;
      std::u16string value = Utf8ToUtf16(raw);
      while (!value.empty() && IsSeparator(value.back())) value.pop_back();
      // A folder must end where a name ends: /home/u is not the start of /home/user.
      if (value.empty() || value.size() <= best_length || !text.starts_with(value)) continue;
      if (text.size() > value.size() && !IsSeparator(text[value.size()])) continue;
      best_name = Utf8ToUtf16(variable);
      best_length = value.size();
    }
    if (best_length == 0) return FALSE;
    const std::u16string result = u"%" + best_name + u"%" + std::u16string(text.substr(best_length));
    // An equal size is refused too, since the NUL needs one more unit.
    if (result.size() >= size) return FALSE;
    std::char_traits<char16_t>::copy(buffer, result.c_str(), result.size() + 1);
    return TRUE;
  } catch (const std::bad_alloc&) {
    return FailWith(ERROR_NOT_ENOUGH_MEMORY);
  }
}

/*
 * Answers the platform's special-folder query from the user's home and the XDG settings.
 * SHGetSpecialFolderPathW strips the flag bits from the number, and SpecialFolder picks the rule:
 * an environment variable, a line of user-dirs.dirs, or the home itself. An empty answer from
 * HomeFolder means that no home is known, and ends as ERROR_PATH_NOT_FOUND if nothing else named
 * the folder.
 */
#include "native_path.h"
#include "quvutils/platform/files.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <new>
#include <optional>
#include <string>
#include <vector>

using namespace QuvUtils::Platform;

namespace {

// A HOME that is unset, empty or relative is passed over for the user database entry of the real
// user id.
std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  std::vector<char> scratch(16384);
  passwd record {};
  passwd* found = nullptr;
  // pw_dir points into scratch, so it has to be copied into the returned string before scratch
  // goes.
  if (::getpwuid_r(::getuid(), &record, scratch.data(), scratch.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr)
    return found->pw_dir;
  return {};
}

// An XDG base folder: the variable when it names an absolute path, else
// the default under the home folder.
std::string BaseFolder(const char* variable, const char* below_home) {
  if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') return value;
  const std::string home = HomeFolder();
  // Without this check a missing home would give a path at the root, such as /.config.
  return home.empty() ? std::string() : home + "/" + below_home;
}

// A user folder of xdg-user-dirs: its line in user-dirs.dirs
// (XDG_DESKTOP_DIR="$HOME/Desktop"), else the usual name under the home.
std::string UserFolder(const std::string& key, const char* fallback) {
  const std::string home = HomeFolder();
  if (home.empty()) return {};
  std::ifstream config(BaseFolder("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs");
  for (std::string line; std::getline(config, line);) {
    // The key must start the line with the equals sign right after it, so commented and indented
    // lines are skipped.
    if (line.compare(0, key.size() + 1, key + "=") != 0) continue;
    std::string value = line.substr(key.size() + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // With the home /home/user, $HOME/Music becomes /home/user/Music. A value that is neither of
    // this form nor absolute is passed over, and the search goes on with later lines.
    if (value.compare(0, 5, "$HOME") == 0) return home + value.substr(5);
    if (!value.empty() && value[0] == '/') return value;
  }
  return home + "/" + fallback;
}

std::optional<std::string> SpecialFolder(int csidl) {
  switch (csidl) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
      return UserFolder("XDG_DESKTOP_DIR", "Desktop");
    case CSIDL_PERSONAL:
      return UserFolder("XDG_DOCUMENTS_DIR", "Documents");
    case CSIDL_MYMUSIC:
      return UserFolder("XDG_MUSIC_DIR", "Music");
    case CSIDL_MYVIDEO:
      return UserFolder("XDG_VIDEOS_DIR", "Videos");
    case CSIDL_MYPICTURES:
      return UserFolder("XDG_PICTURES_DIR", "Pictures");
    case CSIDL_TEMPLATES:
      return UserFolder("XDG_TEMPLATES_DIR", "Templates");
    case CSIDL_APPDATA:
      return BaseFolder("XDG_CONFIG_HOME", ".config");
    case CSIDL_LOCAL_APPDATA:
      return BaseFolder("XDG_DATA_HOME", ".local/share");
    case CSIDL_INTERNET_CACHE:
      return BaseFolder("XDG_CACHE_HOME", ".cache");
    case CSIDL_PROFILE:
      return HomeFolder();
    default:
      return std::nullopt;
  }
}

}  // namespace

BOOL SHGetSpecialFolderPathW(HWND /*window*/, LPWSTR path, int csidl, BOOL create) noexcept {
  if (path == nullptr) return FailWith(ERROR_INVALID_PARAMETER);
  try {
    const std::optional<std::string> folder = SpecialFolder(csidl & ~CSIDL_FLAG_MASK);
    if (!folder || folder->empty()) return FailWith(ERROR_PATH_NOT_FOUND);
    const std::string native(WithoutTrailingSeparators(*folder));
    const std::u16string text = FromNativePath(native);
    // Checked before a folder is created. A length equal to MAX_PATH is refused too, as the
    // terminator needs the last unit.
    if (text.size() >= MAX_PATH) return FailWith(ERROR_INSUFFICIENT_BUFFER);
    if (create != FALSE || (csidl & CSIDL_FLAG_CREATE) != 0) {
      const int result = SHCreateDirectoryExW(nullptr, text.c_str(), nullptr);
      if (result != ERROR_SUCCESS && result != static_cast<int>(ERROR_ALREADY_EXISTS)) return FALSE;
    }
    StoreText(text, path, MAX_PATH);
    return TRUE;
  } catch (const std::bad_alloc&) {
    return FailWith(ERROR_NOT_ENOUGH_MEMORY);
  }
}

// Environment text and the user folder settings, from any bytes:
// ExpandEnvironmentStringsW with variables the input defines, its size
// query against the expansion, a short buffer that must stay untouched past
// its end; PathUnExpandEnvStringsW, whose result must expand back to the
// path it was made from; and the user-dirs.dirs file the special folders
// are read from.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "fuzz/support/fuzz_input.h"
#include "quvutils/platform/files.h"
#include "quvutils/unicode.h"

namespace {

using QuvFuzz::Require;

// The variables a run may set, taken away again afterwards.
constexpr const char* kNames[] = {"QUVFUZZ_A", "quvfuzz_a", "HOME", "APPDATA", "USERPROFILE"};

std::u16string Expand(const std::u16string& text, DWORD capacity) {
  const DWORD needed = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
  Require(needed >= 1);
  auto exact = std::make_unique<char16_t[]>(needed);
  Require(ExpandEnvironmentStringsW(text.c_str(), exact.get(), needed) == needed);
  Require(exact[needed - 1] == u'\0');
  const std::u16string expanded(exact.get());
  Require(expanded.size() == needed - 1);
  if (capacity < needed) {
    auto shorter = std::make_unique<char16_t[]>(capacity);
    Require(ExpandEnvironmentStringsW(text.c_str(), shorter.get(), capacity) == needed);
  }
  return expanded;
}

// Runs of separators (of either kind) as one '/', and none at the end.
std::u16string Collapsed(const std::u16string& path) {
  std::u16string out;
  for (const char16_t c : path) {
    const bool separator = c == u'/' || c == u'\\';
    if (separator && !out.empty() && out.back() == u'/') continue;
    out.push_back(separator ? u'/' : c);
  }
  while (out.size() > 1 && out.back() == u'/') out.pop_back();
  return out;
}

bool SameFolders(const std::u16string& a, const std::u16string& b) { return Collapsed(a) == Collapsed(b); }

void UnExpand(const std::u16string& path, UINT capacity) {
  auto buffer = std::make_unique<char16_t[]>(capacity);
  if (!PathUnExpandEnvStringsW(path.c_str(), buffer.get(), capacity)) return;
  const std::u16string unexpanded(buffer.get());
  Require(unexpanded.size() < capacity);
  // Expanding again restores the path, unless the path held percent signs
  // of its own that now read as names. A variable whose folder ends in a
  // separator gives that separator twice, which names the same folder.
  if (path.find(u'%') == std::u16string::npos) Require(SameFolders(Expand(unexpanded, 1), path));
}

void ReadUserFolders(const std::string& settings) {
  static const std::string folder = [] {
    char pattern[] = "/tmp/quvfuzz-env-XXXXXX";
    Require(::mkdtemp(pattern) != nullptr);
    return std::string(pattern);
  }();
  std::ofstream(folder + "/user-dirs.dirs", std::ios::binary | std::ios::trunc) << settings;
  ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  for (const int csidl : {CSIDL_DESKTOP, CSIDL_PERSONAL, CSIDL_MYMUSIC, CSIDL_MYVIDEO, CSIDL_MYPICTURES,
                          CSIDL_TEMPLATES}) {
    auto path = std::make_unique<char16_t[]>(MAX_PATH);
    if (SHGetSpecialFolderPathW(nullptr, path.get(), csidl, FALSE)) {
      size_t length = 0;
      while (length < MAX_PATH && path[length] != u'\0') ++length;
      Require(length < MAX_PATH);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  static const std::string home = [] {
    const char* value = ::getenv("HOME");
    return std::string(value != nullptr ? value : "/");
  }();
  QuvFuzz::Input input(data, size);
  const uint8_t which = input.Byte();
  const DWORD capacity = 1 + input.Byte();
  // Up to two variables set from the input, one of them by a name that
  // differs only in letter case.
  for (int i = 0; i < 2; ++i) {
    const char* name = kNames[input.Byte() % std::size(kNames)];
    const std::string value = QuvUtils::Unicode::Utf16ToUtf8(input.Text());
    ::setenv(name, value.c_str(), 1);
  }
  const std::u16string text = input.Text();
  if (which & 1) {
    Expand(text, capacity);
    UnExpand(text, capacity);
  } else {
    ReadUserFolders(QuvUtils::Unicode::Utf16ToUtf8(text) + input.Rest());
  }
  for (const char* name : kNames) ::unsetenv(name);
  ::setenv("HOME", home.c_str(), 1);
  return 0;
}

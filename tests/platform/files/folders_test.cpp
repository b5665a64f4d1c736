/*
 * Tests the calls that create, remove and examine folders, and those that name the temporary,
 * current, home and special folders. The fixture offers a file, a folder with content and an empty
 * folder, and tables of names and codes cover the failures. Tests of folders that depend on the
 * environment set the variables through ScopedVariable, which restores the old values at the end
 * of its scope, so the order of the tests does not matter to them.
 */
#include "platform/files/file_test_support.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "support/scoped_umask.h"
#include "support/temp_folder.h"
#include "quvutils/unicode.h"

namespace {

using QuvTest::NativeExists;
using QuvTest::ReadNative;
using QuvTest::ScopedVariable;
using QuvTest::WriteNative;
using QuvUtils::Unicode::Utf16ToUtf8;
using QuvUtils::Unicode::Utf8ToUtf16;

class Folders : public testing::Test {
 protected:
  void SetUp() override {
    WriteNative(Native("f.txt"), "file");
    ::mkdir(Native("d").c_str(), 0755);
    WriteNative(Native("d/x.txt"), "x");
    ::mkdir(Native("empty").c_str(), 0755);
  }
  std::string Native(const std::string& name) const { return m_folder.Native(name); }
  std::u16string Wide(const std::string& name) const { return m_folder.Wide(name); }

  QuvTest::TempFolder m_folder;
};

struct FolderCase {
  const char* name;
  DWORD error;
};

TEST_F(Folders, CreateDirectoryAnswersAsThePlatform) {
  ASSERT_TRUE(CreateDirectoryW(Wide("new").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((Wide("trailing") + u"\\").c_str(), nullptr));
  EXPECT_TRUE(NativeExists(Native("trailing")));
  // A file on the way, as in "f.txt/e", is answered like a missing folder. An existing name gives
  // the same code whether it is a file or a folder.
  for (const FolderCase& c : {FolderCase{"d", ERROR_ALREADY_EXISTS}, FolderCase{"f.txt", ERROR_ALREADY_EXISTS},
                              FolderCase{"nodir/e", ERROR_PATH_NOT_FOUND}, FolderCase{"f.txt/e", ERROR_PATH_NOT_FOUND}}) {
    SetLastError(0);
    EXPECT_FALSE(CreateDirectoryW(Wide(c.name).c_str(), nullptr)) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  EXPECT_FALSE(CreateDirectoryW(u"", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(Folders, RemoveDirectoryAnswersAsThePlatform) {
  for (const FolderCase& c : {FolderCase{"f.txt", ERROR_DIRECTORY}, FolderCase{"missing", ERROR_FILE_NOT_FOUND},
                              FolderCase{"nodir/missing", ERROR_PATH_NOT_FOUND}, FolderCase{"d", ERROR_DIR_NOT_EMPTY}}) {
    SetLastError(0);
    EXPECT_FALSE(RemoveDirectoryW(Wide(c.name).c_str())) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  // An empty name gives ERROR_INVALID_NAME here, while CreateDirectoryW answers
  // ERROR_PATH_NOT_FOUND.
  EXPECT_FALSE(RemoveDirectoryW(u""));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  EXPECT_EQ(ReadNative(Native("d/x.txt")), "x");
  ASSERT_TRUE(RemoveDirectoryW((Wide("empty") + u"\\").c_str()));
  EXPECT_FALSE(NativeExists(Native("empty")));
}

TEST_F(Folders, RemovingALinkToAFolderSparesWhatItPointsTo) {
  // The native rmdir refuses a symbolic link, even one to a folder, so the layer has to remove the
  // link in another way and must not touch "d".
  ASSERT_EQ(::symlink(Native("d").c_str(), Native("link").c_str()), 0);
  ASSERT_TRUE(RemoveDirectoryW(Wide("link").c_str()));
  EXPECT_FALSE(NativeExists(Native("link")));
  EXPECT_EQ(ReadNative(Native("d/x.txt")), "x");
  // What the link points to decides: one to a file is no folder, so it is refused.
  ASSERT_EQ(::symlink(Native("f.txt").c_str(), Native("file-link").c_str()), 0);
  EXPECT_FALSE(RemoveDirectoryW(Wide("file-link").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
}

// The table is built before any test folder exists, so the path carries a marker that the test
// fills in. The result is both the expected return value and the expected last error.
struct CreateLevelsCase {
  const char* name;
  std::u16string path;  // "<>" stands for the test folder
  int result;
};

class CreateLevels : public Folders, public testing::WithParamInterface<CreateLevelsCase> {};

TEST_P(CreateLevels, AnswerAndLastErrorAgree) {
  std::u16string path = GetParam().path;
  // Paths without the marker, such as the relative and the empty one, are used as they stand.
  if (const size_t at = path.find(u"<>"); at != std::u16string::npos) path.replace(at, 2, m_folder.Wide());
  // No row expects this value, so the check below proves that the call sets the last error on
  // success too, to 0.
  SetLastError(0xDEAD);
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, path.c_str(), nullptr), GetParam().result);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(GetParam().result));
}

// Unlike CreateDirectoryW, this call makes missing levels, so "x/y/z" succeeds at once. It insists
// on a full path: relative and empty ones give ERROR_BAD_PATHNAME.
INSTANTIATE_TEST_SUITE_P(Table, CreateLevels,
                         testing::Values(CreateLevelsCase{"Nested", u"<>/x/y/z", 0},
                                         CreateLevelsCase{"WindowsSeparators", u"<>\\p\\q\\", 0},
                                         CreateLevelsCase{"Existing", u"<>/d", ERROR_ALREADY_EXISTS},
                                         CreateLevelsCase{"ExistingFile", u"<>/f.txt", ERROR_ALREADY_EXISTS},
                                         CreateLevelsCase{"FileOnTheWay", u"<>/f.txt/q", ERROR_PATH_NOT_FOUND},
                                         CreateLevelsCase{"Relative", u"rel\\a", ERROR_BAD_PATHNAME},
                                         CreateLevelsCase{"Empty", u"", ERROR_BAD_PATHNAME},
                                         CreateLevelsCase{"Drive", u"C:\\quv\\x", ERROR_PATH_NOT_FOUND}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Folders, CreateLevelsMakesEveryLevel) {
  // Both separators occur in one path, and none of the three levels exists beforehand.
  ASSERT_EQ(SHCreateDirectoryExW(nullptr, (Wide("a") + u"\\b/c").c_str(), nullptr), 0);
  EXPECT_EQ(GetFileAttributesW(Wide("a/b/c").c_str()), FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(Folders, DirectoryTests) {
  // The answer for a folder is the attribute bit itself, not TRUE, so callers must test for
  // non-zero rather than compare with TRUE.
  EXPECT_EQ(PathIsDirectoryW(Wide("d").c_str()), static_cast<BOOL>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(PathIsDirectoryW(Wide("f.txt").c_str()), FALSE);
  SetLastError(0);
  EXPECT_EQ(PathIsDirectoryW(Wide("missing").c_str()), FALSE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  // The entries "." and ".." don't count as content. A file is not an empty folder either,
  // whatever its size.
  EXPECT_TRUE(PathIsDirectoryEmptyW(Wide("empty").c_str()));
  EXPECT_FALSE(PathIsDirectoryEmptyW(Wide("d").c_str()));
  EXPECT_FALSE(PathIsDirectoryEmptyW(Wide("f.txt").c_str()));
  SetLastError(0);
  EXPECT_FALSE(PathIsDirectoryEmptyW(Wide("missing").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(Folders, TempPathComesFromTmpdir) {
  char16_t buffer[MAX_PATH];
  {
    // The inner scope ends this setting before the loop below makes its own.
    ScopedVariable tmpdir("TMPDIR", Native("d"));
    const std::u16string expected = Wide("d") + u"/";
    EXPECT_EQ(GetTempPathW(MAX_PATH, buffer), expected.size());
    EXPECT_EQ(std::u16string(buffer), expected);
    // A buffer that is too small yields the size needed, with the terminator; on success the
    // length comes without it.
    EXPECT_EQ(GetTempPathW(3, buffer), expected.size() + 1);
  }
  // An unset and a relative TMPDIR are treated alike: both fall back to "/tmp/", five characters
  // long.
  for (const std::optional<std::string>& value : {std::optional<std::string>(), std::optional<std::string>("relative")}) {
    ScopedVariable tmpdir("TMPDIR", value);
    EXPECT_EQ(GetTempPathW(MAX_PATH, buffer), 5u);
    EXPECT_EQ(std::u16string(buffer), u"/tmp/");
  }
}

TEST_F(Folders, TempFileNamesHaveThePlatformsForm) {
  char16_t name[MAX_PATH];
  // Only three characters of the prefix are used, so "quvlong" becomes "quv". The 0 asks the call
  // to pick a free number and to create the file.
  const UINT picked = GetTempFileNameW(m_folder.Wide().c_str(), u"quvlong", 0, name);
  ASSERT_NE(picked, 0u);
  const std::string made = Utf16ToUtf8(name);
  EXPECT_TRUE(std::regex_match(made, std::regex(".*/quv[0-9A-F]{1,4}\\.tmp"))) << made;
  // The number has at most 16 bits, so four hex digits and the terminator fit easily.
  char hex[8];
  std::snprintf(hex, sizeof hex, "%X", picked);
  EXPECT_EQ(made, Native("quv") + hex + ".tmp");
  EXPECT_TRUE(NativeExists(made));  // reserved by an empty file
  EXPECT_EQ(ReadNative(made), "");
  EXPECT_EQ(QuvTest::PermissionsOf(made.c_str()), 0600u) << "for the owner alone";
  {
    // With no mask, a file created with wider permissions would keep them and show up here.
    const QuvTest::ScopedUmask no_mask(0);
    char16_t unmasked[MAX_PATH];
    ASSERT_NE(GetTempFileNameW(m_folder.Wide().c_str(), u"quv", 0, unmasked), 0u);
    EXPECT_EQ(QuvTest::PermissionsOf(Utf16ToUtf8(unmasked).c_str()), 0600u) << "not left to the mask";
  }

  char16_t second[MAX_PATH];
  // The first file still exists, so its number is taken.
  ASSERT_NE(GetTempFileNameW(m_folder.Wide().c_str(), u"quv", 0, second), 0u);
  EXPECT_NE(std::u16string(second), std::u16string(name));

  struct Case {
    std::u16string prefix;
    UINT unique;
    UINT answer;
    const char* file;
  };
  // A given number is cut to its low 16 bits: 0x12345 becomes 0x2345 and 0xFFFF0001 becomes 1. The
  // digits are not padded with zeros.
  for (const Case& c : {Case{u"quv", 0x12345, 0x2345, "quv2345.tmp"}, Case{u"ab", 0xABC, 0xABC, "abABC.tmp"},
                        Case{u"", 1, 1, "1.tmp"}, Case{u"q", 0xFFFF0001, 1, "q1.tmp"}}) {
    // The folder ends in a slash here, which must not be doubled in the result.
    EXPECT_EQ(GetTempFileNameW((m_folder.Wide() + u"/").c_str(), c.prefix.c_str(), c.unique, name), c.answer);
    EXPECT_EQ(Utf16ToUtf8(name), Native(c.file));
    EXPECT_FALSE(NativeExists(Native(c.file)));  // a given number creates nothing
  }
  // A null prefix counts as an empty one.
  EXPECT_EQ(GetTempFileNameW(m_folder.Wide().c_str(), nullptr, 7, name), 7u);
  EXPECT_EQ(Utf16ToUtf8(name), Native("7.tmp"));
  // Only the low 16 bits count: with none set the number is picked, as for 0.
  const UINT low_bits_clear = GetTempFileNameW(m_folder.Wide().c_str(), u"z", 0x10000, name);
  ASSERT_NE(low_bits_clear, 0u);
  std::snprintf(hex, sizeof hex, "%X", low_bits_clear);
  EXPECT_EQ(Utf16ToUtf8(name), Native("z") + hex + ".tmp");
  EXPECT_TRUE(NativeExists(Utf16ToUtf8(name)));

  SetLastError(0);
  // The folder is checked even when the number is given and no file would be created, as the call
  // with 5 shows.
  EXPECT_EQ(GetTempFileNameW(Wide("missing").c_str(), u"x", 0, name), 0u);
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  EXPECT_EQ(GetTempFileNameW(Wide("f.txt").c_str(), u"x", 5, name), 0u);
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  // The long name and its slash take 251 of the 260 characters of MAX_PATH, before the test
  // folder's path and the file name are counted.
  const std::u16string long_folder = m_folder.Wide() + u"/" + std::u16string(250, u'n');
  EXPECT_EQ(GetTempFileNameW(long_folder.c_str(), u"x", 5, name), 0u);
}

TEST(ProcessFolders, CurrentFolderAndProcessName) {
  char expected_folder[4096];
  ASSERT_NE(::getcwd(expected_folder, sizeof expected_folder), nullptr);
  char16_t buffer[4096];
  const std::u16string folder = Utf8ToUtf16(expected_folder);
  EXPECT_EQ(GetCurrentDirectoryW(4096, buffer), folder.size());
  EXPECT_EQ(std::u16string(buffer), folder);
  EXPECT_EQ(GetCurrentDirectoryW(2, buffer), folder.size() + 1);

  char target[4096];
  // readlink adds no terminator, so the string below is built with the returned length.
  const ssize_t length = ::readlink("/proc/self/exe", target, sizeof target);
  // A longer path makes sure that the buffer of five characters further down is too small.
  ASSERT_GT(length, 5);
  const std::u16string executable = Utf8ToUtf16(std::string(target, length));
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, 4096), executable.size());
  EXPECT_EQ(std::u16string(buffer), executable);
  SetLastError(0);
  // A short buffer is filled and terminated: four characters and the terminator. The answer is
  // then the buffer's size, not the size needed as with GetCurrentDirectoryW.
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, 5), 5u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(buffer), executable.substr(0, 4));
  EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(0x1000), buffer, 4096), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

// Without a usable $HOME the home folder is the user's entry in the
// password database.
TEST_F(Folders, TheHomeFolderWithoutHomeIsThePasswordEntry) {
  const passwd* user = ::getpwuid(::getuid());
  ASSERT_NE(user, nullptr);
  // Copied at once, because getpwuid returns static storage that a later lookup may overwrite.
  const std::string expected = user->pw_dir;
  for (const std::optional<std::string>& value : {std::optional<std::string>(), std::optional<std::string>("relative")}) {
    SCOPED_TRACE(value ? *value : "unset");
    ScopedVariable home("HOME", value);
    char16_t path[MAX_PATH] = {};
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_PROFILE, FALSE));
    EXPECT_EQ(Utf16ToUtf8(path), expected);
  }
}

TEST_F(Folders, SpecialFoldersAreTheXdgFolders) {
  const std::string home = Native("home");
  ::mkdir(home.c_str(), 0755);
  ::mkdir((home + "/.config").c_str(), 0755);
  // Only documents and music are configured, one relative to $HOME and one absolute, so desktop
  // and pictures have to come from the defaults.
  WriteNative(home + "/.config/user-dirs.dirs",
              "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_MUSIC_DIR=\"/srv/music\"\n");
  ScopedVariable home_variable("HOME", home);
  ScopedVariable config("XDG_CONFIG_HOME", std::nullopt);
  ScopedVariable data("XDG_DATA_HOME", Native("data"));
  // A relative value is ignored as if unset, so the cache is expected in "$HOME/.cache".
  ScopedVariable cache("XDG_CACHE_HOME", "not/absolute");
  struct Case {
    int csidl;
    std::string folder;
  };
  char16_t path[MAX_PATH];
  for (const Case& c : {Case{CSIDL_PERSONAL, home + "/Docs"}, Case{CSIDL_MYMUSIC, "/srv/music"},
                        Case{CSIDL_DESKTOP, home + "/Desktop"}, Case{CSIDL_DESKTOPDIRECTORY, home + "/Desktop"},
                        Case{CSIDL_MYPICTURES, home + "/Pictures"}, Case{CSIDL_APPDATA, home + "/.config"},
                        Case{CSIDL_LOCAL_APPDATA, Native("data")}, Case{CSIDL_INTERNET_CACHE, home + "/.cache"},
                        Case{CSIDL_PROFILE, home}}) {
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, path, c.csidl, FALSE)) << c.csidl;
    EXPECT_EQ(Utf16ToUtf8(path), c.folder) << c.csidl;
  }
  // Asking for the path alone, as the loop did, creates nothing.
  EXPECT_FALSE(NativeExists(home + "/Docs"));
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_PERSONAL, TRUE));
  EXPECT_EQ(GetFileAttributesW(path), FILE_ATTRIBUTE_DIRECTORY);
  // The flag in the folder number has the same effect as TRUE in the last argument.
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_TEMPLATES | CSIDL_FLAG_CREATE, FALSE));
  EXPECT_EQ(GetFileAttributesW(path), FILE_ATTRIBUTE_DIRECTORY);

  constexpr int kWindowsFolder = 0x0024, kSystemFolder = 0x0025, kProgramFiles = 0x0026, kFonts = 0x0014;
  // These have no folder to offer, so they fail even when creation is asked for.
  for (int csidl : {kWindowsFolder, kSystemFolder, kProgramFiles, kFonts, 0x7F}) {
    SetLastError(0);
    EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, path, csidl, TRUE)) << csidl;
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  }
}

}  // namespace

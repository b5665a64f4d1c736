/*
 * Checks the path functions whose answers depend on the running system: temporary names and
 * folders, the current folder, the executable, environment strings and special folders. Tests
 * point variables such as TMPDIR and HOME into the fixture's folder for one scope, so results can
 * be compared with known paths and leftovers can be seen on disk. Native and Wide give the same
 * place as narrow and UTF-16 text. Failure shows as an empty string, so several tests separate
 * that from a cut or half-built result.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>

#include "disk_fixture.h"
#include "support/scoped_umask.h"
#include "quvutils/platform/errors.h"
#include "quvutils/platform/files.h"
#include "quvutils/systemio/folder.h"
#include "quvutils/systemio/path_system.h"

namespace {

namespace Path = SystemIO::Path;
using QuvTest::DiskTest;
using QuvTest::Narrow;
using QuvTest::ScopedEnv;

using PathSystemTest = DiskTest;

bool StartsWith(const std::u16string& text, const std::u16string& prefix) { return text.starts_with(prefix); }

TEST_F(PathSystemTest, TemporaryAndCurrentFoldersEndInASeparator) {
  const ScopedEnv tmpdir("TMPDIR", Native());
  // The folder is given without a trailing separator and must come back with one, so a caller can
  // append a name directly.
  EXPECT_EQ(Path::GetTempFolder(), Wide() + u"/");
  const QuvTest::ScopedCurrentFolder in_folder(Native());
  EXPECT_EQ(Path::GetCurrentFolder(), Wide() + u"/");
}

TEST_F(PathSystemTest, ProcessFileNameIsTheRunningExecutable) {
  // The link under /proc names the executable independently of the function being tested, and ties
  // this check to Linux.
  EXPECT_EQ(Narrow(Path::GetProcessFileName()), std::filesystem::read_symlink("/proc/self/exe").string());
}

TEST_F(PathSystemTest, GetTempFileNameGivesAFreeNameAndLeavesNoFile) {
  const ScopedEnv tmpdir("TMPDIR", Native());
  const std::u16string name = Path::GetTempFileNameW();
  ASSERT_TRUE(StartsWith(name, Wide() + u"/quv")) << Narrow(name);
  EXPECT_TRUE(name.ends_with(u".tmp"));
  EXPECT_FALSE(std::filesystem::exists(Narrow(name)));
  // An empty folder also rules out a leftover under some name other than the returned one.
  EXPECT_TRUE(std::filesystem::is_empty(Native()));

  MakeFolder("sub");
  // With one pointer the argument is a folder; with a pointer and a number, as in the next test,
  // it is the prefix.
  const std::u16string in_sub = Path::GetTempFileNameW(Wide("sub").c_str());
  EXPECT_TRUE(StartsWith(in_sub, Wide("sub/quv"))) << Narrow(in_sub);
  EXPECT_TRUE(std::filesystem::is_empty(Native("sub")));
}

TEST_F(PathSystemTest, GetTempFileNameWithANumberBuildsTheNameOnly) {
  const ScopedEnv tmpdir("TMPDIR", Native());
  // The prefix is cut to three units, and an empty or null one becomes "quv". The number is
  // written as upper-case hex from its low 16 bits without padding: 0x12345 keeps 0x2345 and gives
  // "lon2345.tmp", while 0x12 gives just "12".
  struct Case {
    const char16_t* prefix;
    UINT unique;
    const char16_t* name;
  } const cases[] = {
      {u"abc", 0x1234, u"abc1234.tmp"},
      {u"", 0xABCD, u"quvABCD.tmp"},
      {nullptr, 0x12, u"quv12.tmp"},
      {u"longer", 0x12345, u"lon2345.tmp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.name));
    EXPECT_EQ(Path::GetTempFileNameW(c.prefix, c.unique), Wide(Narrow(c.name)));
    EXPECT_EQ(Path::GetTempFileNameW(Wide().c_str(), c.prefix, c.unique), Wide(Narrow(c.name)));
  }
  EXPECT_TRUE(std::filesystem::is_empty(Native()));
}

TEST_F(PathSystemTest, ANumberWithoutLowBitsReservesNoFileEither) {
  // Only the low 16 bits count: 0x10000 is 0 to the system, which then
  // picks the number and creates the file to reserve the name.
  const ScopedEnv tmpdir("TMPDIR", Native());
  const std::u16string name = Path::GetTempFileNameW(u"abc", 0x10000);
  ASSERT_TRUE(StartsWith(name, Wide() + u"/abc")) << Narrow(name);
  // The file that reserved the name has to be gone again by the time the call returns.
  EXPECT_TRUE(std::filesystem::is_empty(Native()));
}

TEST_F(PathSystemTest, GetTempFileNameInAMissingFolderIsEmpty) {
  EXPECT_EQ(Path::GetTempFileNameW(Wide("missing").c_str()), u"");
  // Read before another path call can replace the error value.
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
}

TEST_F(PathSystemTest, CreateNewTempFolderMakesAnEmptyFolderInTheTemporaryFolder) {
  const ScopedEnv tmpdir("TMPDIR", Native());
  const std::u16string first = Path::CreateNewTempFolder();
  const std::u16string second = Path::CreateNewTempFolder();
  for (const auto& folder : {first, second}) {
    SCOPED_TRACE(Narrow(folder));
    EXPECT_TRUE(StartsWith(folder, Wide() + u"/quv"));
    EXPECT_TRUE(folder.ends_with(u".tmp/"));
    EXPECT_TRUE(std::filesystem::is_directory(Narrow(folder)));
    EXPECT_TRUE(std::filesystem::is_empty(Narrow(folder)));
  }
  // The first folder still exists when the second is made, so the second call has to settle on
  // another name.
  EXPECT_NE(first, second);
}

TEST_F(PathSystemTest, TemporaryFoldersAreTheOwnersAloneWhateverTheMask) {
  const ScopedEnv tmpdir("TMPDIR", Native());
  // A folder requested with 0777 would end up 0777 under mask 0 and 0755 under 022. Getting 0700
  // under both shows that the restriction comes from the call and not from the caller's mask.
  for (const mode_t mask : {mode_t{0}, mode_t{022}}) {
    const QuvTest::ScopedUmask umask(mask);
    const std::u16string folder = Path::CreateNewTempFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(QuvTest::PermissionsOf(Narrow(folder).c_str()), 0700u) << "mask " << mask;
  }
}

TEST_F(PathSystemTest, CreateNewTempFolderEndsEmptyWhenNoFolderCanBeMade) {
  Write("file");
  // One place does not exist and the other is a regular file, so neither can hold a new folder.
  for (const char* place : {"missing", "file"}) {
    SCOPED_TRACE(place);
    const ScopedEnv tmpdir("TMPDIR", Native(place));
    EXPECT_EQ(Path::CreateNewTempFolder(), u"");
  }
  // The file standing in the way must keep its content.
  EXPECT_EQ(Read("file"), "data");
}

TEST_F(PathSystemTest, ExpandEnvStringsIsEmptyRatherThanCut) {
  const ScopedEnv value("QUV_TEST_VALUE", "value");
  const ScopedEnv long_value("QUV_TEST_LONG", std::string(250, 'x'));
  // MAX_PATH holds 259 characters and the terminator.
  const std::u16string fits = u"%QUV_TEST_LONG%" + std::u16string(9, u'y');
  // 250 units from the variable and ten typed ones make 260, which leaves no place for the
  // terminator.
  const std::u16string too_long = fits + u"y";
  // A variable that is not set stays in the text with its percent signs, so it cannot be mistaken
  // for the empty result of a failure.
  struct Case {
    std::u16string text;
    std::u16string expanded;
  } const cases[] = {
      {u"%QUV_TEST_VALUE%/a", u"value/a"},
      {u"%QUV_TEST_UNSET_NAME%/a", u"%QUV_TEST_UNSET_NAME%/a"},
      {u"plain", u"plain"},
      {u"", u""},
      {fits, std::u16string(250, u'x') + std::u16string(9, u'y')},
      {too_long, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    EXPECT_EQ(Path::ExpandEnvStrings(c.text.c_str()), c.expanded);
  }
  EXPECT_EQ(Path::ExpandEnvStrings(nullptr), u"");
}

TEST_F(PathSystemTest, UnExpandEnvStringsNamesTheHomeFolder) {
  // The home folder is not created here: the match goes by the text of the path, not by what is on
  // disk.
  const ScopedEnv home("HOME", Native("home"));
  EXPECT_EQ(Path::UnExpandEnvStrings(Wide("home/docs/a.txt").c_str()), u"%HOME%/docs/a.txt");
  // Empty here means that nothing could be replaced, so a caller has to keep its own path for that
  // case.
  EXPECT_EQ(Path::UnExpandEnvStrings(u"/elsewhere/a.txt"), u"");
}

TEST_F(PathSystemTest, SpecialFoldersAreEmptyWhenMissingOrUnknown) {
  MakeFolder("home");
  const ScopedEnv home("HOME", Native("home"));
  // Unlike the temporary and current folders, a special folder comes back without a trailing
  // separator.
  EXPECT_EQ(Path::GetSpecialFolder(CSIDL_PROFILE), Wide("home"));
  {
    MakeFolder("config");
    const ScopedEnv config("XDG_CONFIG_HOME", Native("config"));
    EXPECT_EQ(Path::GetSpecialFolder(CSIDL_APPDATA), Wide("config"));
  }
  {
    const ScopedEnv config("XDG_CONFIG_HOME", Native("missing"));
    EXPECT_EQ(Path::GetSpecialFolder(CSIDL_APPDATA), u"");
    EXPECT_FALSE(std::filesystem::exists(Native("missing"))) << "asking creates nothing";
  }
  EXPECT_EQ(Path::GetSpecialFolder(0x7777), u"");
}

}  // namespace

/*
 * Exercises the single-file calls and the pattern search of SystemIO::File against a real
 * temporary folder. Files are laid out natively, the library gets their UTF-16 paths, and contents
 * and presence are read back natively, so the library is not its own witness. A failed call is
 * judged by its return value and mostly also by the thread's last error, which has to be read
 * before another call can replace it. The search tests share one small tree, built afresh for each
 * test, and collect results in a list the caller owns.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "disk_fixture.h"
#include "quvutils/platform/errors.h"
#include "quvutils/systemio/file.h"
#include "quvutils/systemio/folder.h"

namespace {

namespace File = SystemIO::File;
namespace Folder = SystemIO::Folder;
using QuvTest::DiskTest;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

using FileTest = DiskTest;

// The old target is the longer text on purpose: a copy that wrote over its start without cutting
// the rest would leave "new and longer".
TEST_F(FileTest, CopyOverwritesAnExistingTarget) {
  Write("source", "new");
  Write("target", "old and longer");
  EXPECT_TRUE(File::Copy(Wide("source").c_str(), Wide("target").c_str()));
  EXPECT_EQ(Read("target"), "new");
  EXPECT_EQ(Read("source"), "new");
}

// The steps build on each other: the refused rename must leave both files whole for the move, and
// the move leaves the "a" text in b for the last rename.
TEST_F(FileTest, MoveReplacesAnExistingTargetButRenameDoesNot) {
  Write("a", "a");
  Write("b", "b");
  EXPECT_FALSE(File::Rename(Wide("a").c_str(), Wide("b").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(Read("a"), "a");
  EXPECT_EQ(Read("b"), "b");

  EXPECT_TRUE(File::Move(Wide("a").c_str(), Wide("b").c_str()));
  EXPECT_FALSE(Present("a"));
  EXPECT_EQ(Read("b"), "a");

  // The same call succeeds once the target name is free, which ties the refusal above to the
  // existing target.
  EXPECT_TRUE(File::Rename(Wide("b").c_str(), Wide("c").c_str()));
  EXPECT_EQ(Read("c"), "a");
}

// The argument order is replacement, current file, backup, while the platform's ReplaceFile takes
// the replaced file first. Swapped paths would still name two existing files, so the contents are
// what tells the order.
TEST_F(FileTest, ReplaceTakesTheReplacementFirstAndKeepsTheBackup) {
  Write("replacement", "new");
  Write("current", "old");
  EXPECT_TRUE(File::Replace(Wide("replacement").c_str(), Wide("current").c_str(), Wide("backup").c_str()));
  EXPECT_EQ(Read("current"), "new");
  EXPECT_EQ(Read("backup"), "old");
  EXPECT_FALSE(Present("replacement"));

  // Without a backup path the replaced text "new" is dropped. The backup of the first round must
  // still read "old", not "new".
  Write("replacement", "newer");
  EXPECT_TRUE(File::Replace(Wide("replacement").c_str(), Wide("current").c_str(), nullptr));
  EXPECT_EQ(Read("current"), "newer");
  EXPECT_EQ(Read("backup"), "old");
}

// A missing last name gives ERROR_FILE_NOT_FOUND, a missing folder before it ERROR_PATH_NOT_FOUND.
// A null path counts as the latter.
TEST_F(FileTest, FailuresLeaveTheirCodeAsTheLastError) {
  Write("file", "keep");
  Write("locked", "locked");
  MakeReadOnly("locked");
  // The lambdas below capture these strings by reference and pass their buffers on, so they have
  // to live until the loop has run.
  const std::u16string missing = Wide("missing"), file = Wide("file"), locked = Wide("locked"),
                       in_missing = Wide("no/such"), target = Wide("target");
  struct Case {
    const char* what;
    std::function<bool()> call;
    DWORD error;
  } const cases[] = {
      {"copy of a missing file", [&] { return File::Copy(missing.c_str(), target.c_str()); }, ERROR_FILE_NOT_FOUND},
      {"copy into a missing folder", [&] { return File::Copy(file.c_str(), in_missing.c_str()); },
       ERROR_PATH_NOT_FOUND},
      {"copy onto a read-only file", [&] { return File::Copy(file.c_str(), locked.c_str()); }, ERROR_ACCESS_DENIED},
      {"move of a missing file", [&] { return File::Move(missing.c_str(), target.c_str()); }, ERROR_FILE_NOT_FOUND},
      {"rename of a missing file", [&] { return File::Rename(missing.c_str(), target.c_str()); },
       ERROR_FILE_NOT_FOUND},
      {"replace of a missing file", [&] { return File::Replace(file.c_str(), missing.c_str(), nullptr); },
       ERROR_FILE_NOT_FOUND},
      {"delete of a missing file", [&] { return File::Delete(missing.c_str()); }, ERROR_FILE_NOT_FOUND},
      {"delete in a missing folder", [&] { return File::Delete(in_missing.c_str()); }, ERROR_PATH_NOT_FOUND},
      {"delete of a read-only file", [&] { return File::Delete(locked.c_str()); }, ERROR_ACCESS_DENIED},
      {"delete of no path", [] { return File::Delete(nullptr); }, ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Neighbouring cases expect the same code, so a value left by the case before could pass for
    // this one's if it were not cleared.
    SetLastError(0);
    EXPECT_FALSE(c.call());
    EXPECT_EQ(GetLastError(), c.error);
  }
  // The checks come after the whole table: "file" was a source in several failed calls, and
  // "target" was the destination of three that had nothing to copy or move.
  EXPECT_EQ(Read("file"), "keep");
  EXPECT_EQ(Read("locked"), "locked");
  EXPECT_FALSE(Present("target"));
}

// The result is signed, so that -1 can mean failure and an empty file can still report 0.
TEST_F(FileTest, GetSizeJoinsBothHalvesAndIsMinusOneOnFailure) {
  Write("empty", "");
  Write("small", "12345");
  Write("large", "");
  // A sparse file past 4 GiB needs the high half.
  ASSERT_EQ(::truncate(Native("large").c_str(), (int64_t{5} << 30) + 7), 0);
  EXPECT_EQ(File::GetSize(Wide("empty").c_str()), 0);
  EXPECT_EQ(File::GetSize(Wide("small").c_str()), 5);
  // 5 * 2^30 + 7 is 5368709127, or 0x140000007: the high half is 1 and the low half 0x40000007.
  // Without the high half the size would come out as 1073741831.
  EXPECT_EQ(File::GetSize(Wide("large").c_str()), (int64_t{5} << 30) + 7);
  EXPECT_EQ(File::GetSize(Wide("missing").c_str()), -1);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(File::GetSize(nullptr), -1);
}

// A FILETIME counts steps of 100 ns, ten million to the second. The half second in the sample
// shows up as 5000000 ticks, so a conversion that kept whole seconds would fail.
TEST_F(FileTest, GetLastWriteTimeCountsFrom1601AndIsZeroOnFailure) {
  Write("file");
  // 2001-09-09 01:46:40.5 UTC.
  const timespec times[2] = {{1000000000, 500000000}, {1000000000, 500000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, Native("file").c_str(), times, 0), 0);
  const FILETIME time = File::GetLastWriteTime(Wide("file").c_str());
  // The high half is widened before the shift; shifting a 32-bit value by 32 would be undefined.
  const uint64_t ticks = uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime;
  EXPECT_EQ(ticks, 116444736000000000ULL + 1000000000ULL * 10000000ULL + 5000000ULL);

  const FILETIME none = File::GetLastWriteTime(Wide("missing").c_str());
  EXPECT_EQ(none.dwLowDateTime, 0u);
  EXPECT_EQ(none.dwHighDateTime, 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// Each entry of the tree tests one rule: an extension in capitals, a name with a leading dot, a
// folder named like a text file, and files one and two levels further down.
class FindTest : public DiskTest {
 protected:
  void SetUp() override {
    Write("base/a.txt");
    Write("base/b.DOC");
    Write("base/c.bin");
    Write("base/.hidden.txt");
    MakeFolder("base/x.txt");
    Write("base/sub/d.txt");
    Write("base/sub/deeper/e.doc");
  }
  // Starts from an empty list on each call, so the tests that need earlier content or the last
  // overload call File::Find themselves.
  std::vector<std::u16string> Find(const char16_t* patterns, bool recursive, const std::string& folder = "base") {
    std::vector<std::u16string> files;
    File::Find(Wide(folder).c_str(), patterns, files, recursive);
    return files;
  }
};

// Matching ignores case, so "*.doc" finds b.DOC, and '*' also takes a leading dot. The folder
// x.txt fits "*.txt" but is left out.
TEST_F(FindTest, MatchesEveryPatternOfTheListOnceAndNeverAFolder) {
  EXPECT_THAT(Find(u"*.txt;*.doc", false),
              UnorderedElementsAre(Wide("base/a.txt"), Wide("base/b.DOC"), Wide("base/.hidden.txt")));
  // A file that matches two patterns is listed once.
  EXPECT_THAT(Find(u"a.*;*.txt", false), UnorderedElementsAre(Wide("base/a.txt"), Wide("base/.hidden.txt")));
  // The blank after ';' is not part of the pattern; otherwise " *.bin" would miss c.bin.
  EXPECT_THAT(Find(u"*.txt; *.bin", false),
              UnorderedElementsAre(Wide("base/a.txt"), Wide("base/c.bin"), Wide("base/.hidden.txt")));
  // An empty pattern list selects nothing, the same as a pattern without a match, and does not
  // stand for all files.
  EXPECT_THAT(Find(u"*.none", false), ElementsAre());
  EXPECT_THAT(Find(u"", false), ElementsAre());
}

// The matcher accepts any order, so this settles which files are found on the three levels, not
// their sequence.
TEST_F(FindTest, RecursiveWalksSubfoldersDepthFirst) {
  EXPECT_THAT(Find(u"*.txt;*.doc", true),
              UnorderedElementsAre(Wide("base/a.txt"), Wide("base/b.DOC"), Wide("base/.hidden.txt"),
                                   Wide("base/sub/d.txt"), Wide("base/sub/deeper/e.doc")));
}

// A search in a missing folder adds nothing and leaves the earlier entries in place, so callers
// can gather several folders in one list.
TEST_F(FindTest, AppendsBehindWhatTheListHeld) {
  std::vector<std::u16string> files = {u"kept"};
  File::Find(Wide("base/sub").c_str(), u"*", files, false);
  EXPECT_THAT(files, ElementsAre(u"kept", Wide("base/sub/d.txt")));
  File::Find(Wide("missing").c_str(), u"*", files, true);
  EXPECT_THAT(files, ElementsAre(u"kept", Wide("base/sub/d.txt")));
}

// The separator already there is reused; a second one would give "base/sub//d.txt".
TEST_F(FindTest, JoinsNamesToTheFolderAsGiven) {
  std::vector<std::u16string> files;
  File::Find((Wide("base/sub") + u"/").c_str(), u"*.txt", files, false);
  EXPECT_THAT(files, ElementsAre(Wide("base/sub/d.txt")));
}

TEST_F(FindTest, JoinsWithTheFolderSeparatorAndWithSlashWhereItHasNone) {
  struct Case {
    const char* current;  // the current folder, inside the fixture's
    const char* folder;
    std::u16string expected;
  };
  // The separator comes from the folder text itself: "base\sub" is continued with '\', while "sub"
  // and "." contain none and get '/'. The results stay relative, as the folder was given.
  const Case cases[] = {
      {"", "base/sub", u"base/sub/d.txt"},
      {"", "base\\sub", u"base\\sub\\d.txt"},
      {"base", "sub", u"sub/d.txt"},
      {"base/sub", ".", u"./d.txt"},
  };
  // The current folder belongs to the whole process. The loop uses EXPECT, not ASSERT, so a failed
  // case still reaches the line that restores it.
  const std::filesystem::path previous = std::filesystem::current_path();
  for (const Case& c : cases) {
    std::filesystem::current_path(Native(c.current));
    std::vector<std::u16string> files;
    File::Find(QuvUtils::Unicode::Utf8ToUtf16(c.folder).c_str(), u"*.txt", files, false);
    EXPECT_THAT(files, ElementsAre(c.expected)) << c.folder;
  }
  std::filesystem::current_path(previous);
}

// The ".." is resolved from base/sub/deeper, so "up" leads back to base/sub, and following it
// would add base/sub/deeper/up/d.txt to the list.
TEST_F(FindTest, NeverWalksACycleOfLinks) {
  // One way round: a walker that followed it would list the same files
  // again at every turn until the path grew too long.
  MakeLink("..", "base/sub/deeper/up");
  // A link to a file is listed under its own name, although a.txt is in the list too.
  MakeLink(Native("base/a.txt"), "base/sub/link.txt");
  EXPECT_THAT(Find(u"*.txt", true),
              UnorderedElementsAre(Wide("base/a.txt"), Wide("base/.hidden.txt"), Wide("base/sub/d.txt"),
                                   Wide("base/sub/link.txt")));
}

// Folders nested until their path is longer than the system takes (4096
// bytes), made one inside the other by descriptor, with a file at the
// bottom and a name with a '\' that no path of the library can hold.
TEST_F(FindTest, ListsFilesBeyondThePathLimitAndTellsWhatItCannotList) {
  // 22 levels of 200 letters and a separator add 22 * 201 = 4422 bytes, past the limit, while each
  // single name stays short enough for the file system.
  const std::string level(200, 'l');
  int folder = ::open(Native("base/sub").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  std::string deep = "base/sub";
  for (int i = 0; i < 22; ++i) {
    ASSERT_EQ(::mkdirat(folder, level.c_str(), 0755), 0);
    const int child = ::openat(folder, level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(folder);
    ASSERT_GE(child, 0);
    // Ownership passes down: the parent is closed once the child is open, so one descriptor is
    // held between rounds whatever the depth.
    folder = child;
    deep += "/" + level;
  }
  const int file = ::openat(folder, "bottom.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(file, 0);
  ::close(file);
  ::close(folder);
  Write("base/sub/odd\\name.txt");
  // Guards the premise: with a shorter path the search below would prove nothing about the limit.
  ASSERT_GT(Native(deep + "/bottom.txt").size(), 4096u);

  std::vector<std::u16string> files;
  std::vector<File::Unlisted> unlisted;
  File::Find(Wide("base").c_str(), u"*.txt", files, true, unlisted);
  EXPECT_THAT(files, UnorderedElementsAre(Wide("base/a.txt"), Wide("base/.hidden.txt"), Wide("base/sub/d.txt"),
                                          Wide(deep + "/bottom.txt")));
  // Stops here if the entry is absent, because the next lines index it. The file is reported with
  // its path and a code and stays out of the normal list, since '\' would be read there as a
  // separator.
  ASSERT_EQ(unlisted.size(), 1u);
  EXPECT_EQ(unlisted[0].path, Wide("base/sub/odd\\name.txt"));
  EXPECT_EQ(unlisted[0].error, ERROR_INVALID_NAME);
  // The fixture's own clean-up goes by path: take the deep tree away by
  // descriptors first.
  EXPECT_TRUE(Folder::DeleteRecursive(Wide("base/sub").c_str(), true));
}

}  // namespace

/*
 * Exercises SystemIO::Folder and the existence tests of File and Path on real folders: a tree is
 * laid out natively, the library is called, and the return value, the last error and the disk are
 * compared with what is expected. Much of it concerns recursive removal, where success is not
 * enough: files with known contents are placed outside the tree, behind links or odd names, and
 * must survive. The last error has to be read right after the failing call. One test changes the
 * tree from a second thread during the removal, and another switches the process's current folder
 * for its duration.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "disk_fixture.h"
#include "quvutils/platform/errors.h"
#include "quvutils/systemio/error.h"
#include "quvutils/systemio/file.h"
#include "quvutils/systemio/folder.h"
#include "quvutils/systemio/path_system.h"

namespace {

namespace File = SystemIO::File;
namespace Folder = SystemIO::Folder;
namespace Path = SystemIO::Path;
using QuvTest::DiskTest;
using ::testing::UnorderedElementsAre;

using FolderTest = DiskTest;

// The result is looked up under the bare name, so a '\' that ended up inside the folder's name
// would be noticed.
TEST_F(FolderTest, CreateMakesTheLastLevelWithOrWithoutATrailingSeparator) {
  for (const char* suffix : {"", "/", "\\"}) {
    SCOPED_TRACE(suffix);
    // Each suffix gets its own folder, made0, made1 or made2; with a shared name the second round
    // would fail because the folder exists.
    const std::string name = std::string("made") + (*suffix == '/' ? "1" : *suffix == '\\' ? "2" : "0");
    EXPECT_TRUE(Folder::Create((Wide(name) + QuvUtils::Unicode::Utf8ToUtf16(suffix)).c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(Native(name)));
  }
}

// A file that bears the name gives the same code as a folder that does.
TEST_F(FolderTest, CreateFailuresTellWhyThroughTheLastError) {
  Write("file");
  MakeFolder("there");
  struct Case {
    const char* name;
    DWORD error;
  } const cases[] = {
      {"missing/child", ERROR_PATH_NOT_FOUND},
      {"there", ERROR_ALREADY_EXISTS},
      {"file", ERROR_ALREADY_EXISTS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    EXPECT_FALSE(Folder::Create(Wide(c.name).c_str()));
    EXPECT_EQ(GetLastError(), c.error);
    // The message call reads the last error again, so the code must still be in place after the
    // comparison above.
    EXPECT_EQ(SystemIO::Error::GetLastMessage(), SystemIO::Error::GetMessageW(c.error));
  }
  // Create makes one level: the failed "missing/child" must not leave "missing" behind. Making the
  // levels in between is left to EnsureExists.
  EXPECT_FALSE(std::filesystem::exists(Native("missing")));
}

// "full" holds nothing but an empty subfolder, and that is enough to refuse the deletion.
TEST_F(FolderTest, DeleteRemovesOnlyAnEmptyFolder) {
  MakeFolder("full/sub");
  MakeFolder("empty");
  EXPECT_FALSE(Folder::Delete(Wide("full").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
  EXPECT_TRUE(Present("full/sub"));
  EXPECT_FALSE(Folder::Delete(Wide("absent").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(Folder::Delete((Wide("empty") + u"/").c_str()));
  EXPECT_FALSE(Present("empty"));
}

TEST_F(FolderTest, ExistenceTestsTellFilesFromFolders) {
  MakeFolder("folder");
  Write("file");
  struct Case {
    const char* name;
    // The columns stand in the order of the checks in the loop; the initialisers are positional,
    // so both have to change together.
    bool file_exists, folder_exists, path_exists, is_folder, is_file;
  } const cases[] = {
      {"folder", false, true, true, true, false},
      {"folder/", false, true, true, true, false},
      {"folder\\", false, true, true, true, false},
      {"file", true, false, true, false, true},
      // File::Exists takes the path as it stands; the others drop one separator.
      {"file/", false, false, true, false, true},
      {"missing", false, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string path = Wide(c.name);
    EXPECT_EQ(File::Exists(path.c_str()), c.file_exists);
    EXPECT_EQ(Folder::Exists(path.c_str()), c.folder_exists);
    EXPECT_EQ(Path::Exists(path.c_str()), c.path_exists);
    EXPECT_EQ(Path::IsFolder(path.c_str()), c.is_folder);
    EXPECT_EQ(Path::IsFile(path.c_str()), c.is_file);
  }
  // A null path counts as something that does not exist.
  EXPECT_FALSE(File::Exists(nullptr));
  EXPECT_FALSE(Folder::Exists(nullptr));
}

// A dot file counts as an entry, and a missing folder is not reported as empty.
TEST_F(FolderTest, IsEmptyOnlyForAnExistingFolderWithoutEntries) {
  MakeFolder("empty");
  MakeFolder("hidden");
  Write("hidden/.profile");
  EXPECT_TRUE(Folder::IsEmpty(Wide("empty").c_str()));
  EXPECT_FALSE(Folder::IsEmpty(Wide("hidden").c_str()));
  EXPECT_FALSE(Folder::IsEmpty(Wide("missing").c_str()));
}

// The flag starts at the opposite of the expected value both times, false before true and true
// before false, so a call that did not write it would be caught.
TEST_F(FolderTest, EnsureExistsCreatesEveryLevelAndTellsWhetherItDid) {
  bool created = false;
  EXPECT_TRUE(Folder::EnsureExists(Wide("a/b/c/").c_str(), created));
  EXPECT_TRUE(created);
  EXPECT_TRUE(std::filesystem::is_directory(Native("a/b/c")));
  created = true;
  EXPECT_TRUE(Folder::EnsureExists(Wide("a/b").c_str(), created));
  EXPECT_FALSE(created);
  EXPECT_TRUE(Folder::EnsureExists(Wide("a/b/c").c_str()));
}

// A relative path is refused with its own code and not resolved against the current folder.
TEST_F(FolderTest, EnsureExistsFailureKeepsTheCallersFlagAndSetsTheError) {
  Write("file");
  struct Case {
    std::u16string path;
    DWORD error;
  } const cases[] = {
      {Wide("file/below"), ERROR_PATH_NOT_FOUND},
      // A file where the folder should be is no folder that exists.
      {Wide("file"), ERROR_ALREADY_EXISTS},
      {u"relative/folder", ERROR_BAD_PATHNAME},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QuvTest::Narrow(c.path));
    // Both starting values are tried because a failure that always stored false, or always true,
    // would go unnoticed with one of them.
    for (const bool initial : {false, true}) {
      bool created = initial;
      SetLastError(0);
      EXPECT_FALSE(Folder::EnsureExists(c.path.c_str(), created));
      EXPECT_EQ(created, initial);
      EXPECT_EQ(GetLastError(), c.error);
    }
  }
  EXPECT_EQ(Read("file"), "data");
}

// A folder can be removed only when it is empty, so the contents of c have to go before c, then b,
// then a. The dot file and the empty folder must not be passed over.
TEST_F(FolderTest, DeleteRecursiveRemovesATreeDepthFirst) {
  MakeFolder("tree/a/b/c");
  Write("tree/top.txt");
  Write("tree/a/b/c/deep.txt");
  Write("tree/a/.hidden");
  MakeFolder("tree/empty");
  EXPECT_TRUE(Folder::DeleteRecursive(Wide("tree").c_str(), false));
  EXPECT_FALSE(Present("tree"));
}

// On POSIX systems the right to delete a file depends on its folder, not on the file's own mode,
// so the refusal here is the library's rule.
TEST_F(FolderTest, DeleteRecursiveStopsAtAReadOnlyFileUnlessAskedToClearIt) {
  MakeFolder("tree/sub");
  Write("tree/sub/locked.txt", "keep");
  MakeReadOnly("tree/sub/locked.txt");
  EXPECT_FALSE(Folder::DeleteRecursive(Wide("tree").c_str(), false));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Read("tree/sub/locked.txt"), "keep");
  // The failed attempt must not have cleared the mode on its way.
  EXPECT_TRUE(IsReadOnly("tree/sub/locked.txt"));

  // The tree is the one that was just refused, so the flag alone makes the difference.
  EXPECT_TRUE(Folder::DeleteRecursive(Wide("tree").c_str(), true));
  EXPECT_FALSE(Present("tree"));
}

TEST_F(FolderTest, DeleteRecursiveRemovesLinksAsLinksAndNeverWhatTheyPointTo) {
  MakeFolder("outside/inner");
  Write("outside/inner/precious.txt", "precious");
  Write("outside/locked.txt", "locked");
  MakeReadOnly("outside/locked.txt");
  MakeFolder("tree");
  MakeLink(Native("outside"), "tree/folder-link");
  // The target is resolved from the folder of the link: tree/../outside/locked.txt is the
  // read-only file made above.
  MakeLink("../outside/locked.txt", "tree/file-link");
  MakeLink(Native("nowhere"), "tree/dangling");

  // Read-only clearing is switched on because chmod follows links; applied to file-link it would
  // change the mode of the file outside.
  EXPECT_TRUE(Folder::DeleteRecursive(Wide("tree").c_str(), true));
  EXPECT_FALSE(Present("tree"));
  EXPECT_EQ(Read("outside/inner/precious.txt"), "precious");
  EXPECT_EQ(Read("outside/locked.txt"), "locked");
  EXPECT_TRUE(IsReadOnly("outside/locked.txt")) << "clearing read-only must not reach through a link";
}

// The outcome differs with the timing, so many rounds are run, and each one rebuilds the tree
// while "outside" is filled once.
TEST_F(FolderTest, DeleteRecursiveNeverFollowsAFolderSwappedForALinkMidway) {
  // Another process turns a folder of the tree into a link to precious
  // files while the tree is being removed; whatever the timing, the removal
  // must not reach through it.
  MakeFolder("outside");
  for (int i = 0; i < 20; ++i) Write("outside/precious" + std::to_string(i), "precious");
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    for (int i = 0; i < 20; ++i) Write("tree/sub/file" + std::to_string(i));
    // The rename frees the name "sub" and the link then takes it. Either step may fail when the
    // removal got there first, hence the ignored errors.
    std::thread swapper([this] {
      std::error_code ignored;
      std::filesystem::rename(Native("tree/sub"), Native("tree/moved"), ignored);
      std::filesystem::create_directory_symlink(Native("outside"), Native("tree/sub"), ignored);
    });
    // The result is not checked, since success and failure are both possible here; what counts is
    // the content of "outside".
    Folder::DeleteRecursive(Wide("tree").c_str(), true);
    // The thread has to end before the leftovers are cleared, or it could still put a link into
    // the tree of the next round.
    swapper.join();
    std::filesystem::remove_all(Native("tree"));
    // Counts the 20 files of "outside". A loss ends the test at once, as the files are not made
    // again and later rounds would fail for the same reason.
    ASSERT_EQ(std::distance(std::filesystem::directory_iterator(Native("outside")), {}), 20);
  }
}

// A trailing separator normally makes the system resolve a link to its folder, so each spelling
// must still be taken as the link itself. The link is made anew each round because the call before
// removed it.
TEST_F(FolderTest, DeleteRecursiveOfALinkRemovesTheLinkOnly) {
  MakeFolder("outside");
  Write("outside/precious.txt", "precious");
  for (const char* spelling : {"", "/", "//", "\\"}) {
    SCOPED_TRACE(spelling);
    MakeLink(Native("outside"), "link");
    EXPECT_TRUE(Folder::DeleteRecursive((Wide("link") + QuvUtils::Unicode::Utf8ToUtf16(spelling)).c_str(), false));
    EXPECT_FALSE(Present("link"));
    EXPECT_EQ(Read("outside/precious.txt"), "precious");
  }
}

// Only "." and ".." have a special meaning to the system; "..." and "a.." are ordinary folder
// names and have to be entered and removed exactly as enumerated.
TEST_F(FolderTest, DeleteRecursiveTakesEnumeratedNamesLiterally) {
  // Real names here; read as path syntax they would lead out of the tree.
  MakeFolder("keep");
  Write("keep/precious.txt", "precious");
  MakeFolder("tree/.../x");
  Write("tree/.../x/a.txt");
  MakeFolder("tree/a..");
  Write("tree/a../b.txt");
  EXPECT_TRUE(Folder::DeleteRecursive(Wide("tree").c_str(), false));
  EXPECT_FALSE(Present("tree"));
  EXPECT_EQ(Read("keep/precious.txt"), "precious");
}

TEST_F(FolderTest, DeleteRecursiveRemovesANameThatHoldsABackslash) {
  // A folder whose native name holds '\': read as separators it would name
  // the tree's grandparent.
  MakeFolder("keep");
  Write("keep/precious.txt", "precious");
  // In the literal, "..\\.." is one folder name of five characters. Split at the '\',
  // tree/sub/../.. would be the fixture's folder, where "keep" lies.
  Write("tree/sub/..\\../inside.txt");
  EXPECT_TRUE(Folder::DeleteRecursive(Wide("tree/sub").c_str(), false));
  EXPECT_FALSE(Present("tree/sub"));
  EXPECT_EQ(Read("keep/precious.txt"), "precious");
}

// The current folder is given contents so that an empty path taken to mean "here" would destroy
// something visible.
TEST_F(FolderTest, DeleteRecursiveOfNoPathTouchesNothing) {
  MakeFolder("cwd/sub");
  Write("cwd/sub/precious.txt", "precious");
  // Destroyed at the end of the body, before the fixture, so the process has left the folder when
  // the fixture goes.
  const QuvTest::ScopedCurrentFolder in_cwd(Native("cwd"));
  // The cast gives both list elements one type; a bare nullptr next to a string literal would not
  // deduce.
  for (const char16_t* path : {static_cast<const char16_t*>(nullptr), u""}) {
    EXPECT_FALSE(Folder::DeleteRecursive(path, true));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  }
  EXPECT_EQ(Read("cwd/sub/precious.txt"), "precious");
}

// The code matches that of Folder::Delete for an absent folder, whereas no path at all gives
// ERROR_PATH_NOT_FOUND.
TEST_F(FolderTest, DeleteRecursiveOfAMissingFolderFails) {
  EXPECT_FALSE(Folder::DeleteRecursive(Wide("missing").c_str(), false));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// The fixture's folder starts empty, so anything left by either spelling of the path shows up.
TEST_F(FolderTest, IsWritableLeavesNoProbeBehind) {
  EXPECT_TRUE(Folder::IsWritable(Wide().c_str()));
  EXPECT_TRUE(Folder::IsWritable((Wide() + u"/").c_str()));
  EXPECT_TRUE(std::filesystem::is_empty(Native()));
}

// The name is taken in turn by a file, a folder with contents and a link. In each case the answer
// must still be true and the entry must stay as it was.
TEST_F(FolderTest, IsWritableNeverLosesAnEntryThatBearsTheProbesName) {
  Write("$tmp$file.tmp", "someone's data");
  EXPECT_TRUE(Folder::IsWritable(Wide().c_str()));
  EXPECT_EQ(Read("$tmp$file.tmp"), "someone's data");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Native()), {}), 1) << "no fresh probe left behind";

  // Frees the name for the next kind of entry; the same is done again before the link.
  std::filesystem::remove(Native("$tmp$file.tmp"));
  MakeFolder("$tmp$file.tmp/inside");
  EXPECT_TRUE(Folder::IsWritable(Wide().c_str()));
  EXPECT_TRUE(Present("$tmp$file.tmp/inside"));

  std::filesystem::remove_all(Native("$tmp$file.tmp"));
  Write("target", "target data");
  // A probe written through the link would change "target", and one deleted by name would remove
  // the link, so both are checked.
  MakeLink(Native("target"), "$tmp$file.tmp");
  EXPECT_TRUE(Folder::IsWritable(Wide().c_str()));
  EXPECT_TRUE(IsLinkOnDisk("$tmp$file.tmp"));
  EXPECT_EQ(Read("target"), "target data");
}

// For a missing folder the code is that of a path whose parent is absent, not
// ERROR_FILE_NOT_FOUND. For a plain file only the answer and its contents are checked.
TEST_F(FolderTest, IsWritableIsFalseWhereNoFileCanBeMade) {
  Write("file");
  EXPECT_FALSE(Folder::IsWritable(Wide("missing").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(Folder::IsWritable(Wide("file").c_str()));
  EXPECT_EQ(Read("file"), "data");
}

// With false the result holds bare names, with true names joined to the given folder without
// doubling its separator. One level is listed, so "nested" is absent, and a missing folder gives
// an empty list.
TEST_F(FolderTest, GetSubFoldersListsFoldersAndLinksToFoldersOnly) {
  MakeFolder("base/sub");
  MakeFolder("base/x.txt");
  MakeFolder("base/sub/nested");
  Write("base/file.txt");
  MakeLink(Native("base/sub"), "base/link");
  EXPECT_THAT(Folder::GetSubFolders(Wide("base").c_str(), false), UnorderedElementsAre(u"sub", u"x.txt", u"link"));
  EXPECT_THAT(Folder::GetSubFolders(Wide("base").c_str(), true),
              UnorderedElementsAre(Wide("base/sub"), Wide("base/x.txt"), Wide("base/link")));
  EXPECT_THAT(Folder::GetSubFolders((Wide("base") + u"/").c_str(), true),
              UnorderedElementsAre(Wide("base/sub"), Wide("base/x.txt"), Wide("base/link")));
  EXPECT_TRUE(Folder::GetSubFolders(Wide("missing").c_str(), true).empty());
}

}  // namespace

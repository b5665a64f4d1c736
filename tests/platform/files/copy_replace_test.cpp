// Copies and moves that replace a file: on a full disk the old file stays
// as it was, links are written through by a copy and moved as links, and a
// move to another file system (a tmpfs of its own) copies and removes.
#include "platform/files/file_test_support.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "quvutils/systemio/file.h"
#include "support/small_mount.h"
#include "support/temp_folder.h"

namespace {

using QuvTest::NativeExists;
using QuvTest::ReadNative;
using QuvTest::WriteNative;
namespace File = SystemIO::File;

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string LinkTarget(const std::string& path) {
  char target[4096];
  const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
  return length < 0 ? std::string() : std::string(target, static_cast<size_t>(length));
}

bool IsLink(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// A folder on the ordinary temporary file system and a small tmpfs.
class TwoFileSystems : public testing::Test {
 protected:
  void SetUp() override {
    if (!m_disk.mounted()) GTEST_SKIP() << m_disk.refusal();
  }
  QuvTest::TempFolder m_here;
  QuvTest::SmallMount m_disk{256 * 1024};
};

struct ReplaceCase {
  const char* what;
  std::function<bool(const std::u16string& source, const std::u16string& target)> replace;
  bool keeps_source;
};

TEST_F(TwoFileSystems, AReplacementThatDoesNotFitLeavesTheOldFileAlone) {
  const ReplaceCase cases[] = {
      {"CopyFileW", [](auto& s, auto& t) { return CopyFileW(s.c_str(), t.c_str(), FALSE) != FALSE; }, true},
      {"File::Copy", [](auto& s, auto& t) { return File::Copy(s.c_str(), t.c_str()); }, true},
      {"File::Move to the other file system", [](auto& s, auto& t) { return File::Move(s.c_str(), t.c_str()); },
       true},
  };
  WriteNative(m_here.Native("big.bin"), std::string(400 * 1024, 'n'));
  for (const ReplaceCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteNative(m_disk.Native("old.txt"), "the old contents");
    ::chmod(m_disk.Native("old.txt").c_str(), 0640);
    SetLastError(0);
    EXPECT_FALSE(c.replace(m_here.Wide("big.bin"), m_disk.Wide("old.txt")));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(ReadNative(m_disk.Native("old.txt")), "the old contents");
    EXPECT_EQ(QuvTest::NativeMode(m_disk.Native("old.txt")), 0640u);
    EXPECT_EQ(Names(m_disk.Native()), std::vector<std::string>{"old.txt"}) << "a partial copy stayed behind";
    EXPECT_EQ(NativeExists(m_here.Native("big.bin")), c.keeps_source);
  }
}

TEST_F(TwoFileSystems, AMoveReplacesTheTargetWithTheWholeFile) {
  WriteNative(m_here.Native("new.txt"), "new");
  ::chmod(m_here.Native("new.txt").c_str(), 0604);
  WriteNative(m_disk.Native("old.txt"), "the old contents");
  ASSERT_TRUE(File::Move(m_here.Wide("new.txt").c_str(), m_disk.Wide("old.txt").c_str()));
  EXPECT_EQ(ReadNative(m_disk.Native("old.txt")), "new");
  EXPECT_EQ(QuvTest::NativeMode(m_disk.Native("old.txt")), 0604u);
  EXPECT_FALSE(NativeExists(m_here.Native("new.txt")));
  EXPECT_EQ(Names(m_disk.Native()), std::vector<std::string>{"old.txt"});
  // Without permission to replace, the target stays.
  WriteNative(m_here.Native("again.txt"), "again");
  SetLastError(0);
  EXPECT_FALSE(MoveFileW(m_here.Wide("again.txt").c_str(), m_disk.Wide("old.txt").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(ReadNative(m_disk.Native("old.txt")), "new");
}

// As mv does: the link arrives as a link naming what it named, dangling
// or not, and a link at the target is replaced, not written through.
TEST_F(TwoFileSystems, AMovedLinkStaysALink) {
  WriteNative(m_here.Native("file.txt"), "named");
  ASSERT_EQ(::symlink(m_here.Native("file.txt").c_str(), m_here.Native("link").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere/at/all", m_here.Native("dangling").c_str()), 0);
  ASSERT_TRUE(File::Move(m_here.Wide("link").c_str(), m_disk.Wide("link").c_str()));
  ASSERT_TRUE(File::Move(m_here.Wide("dangling").c_str(), m_disk.Wide("dangling").c_str()));
  EXPECT_TRUE(IsLink(m_disk.Native("link")));
  EXPECT_EQ(LinkTarget(m_disk.Native("link")), m_here.Native("file.txt"));
  EXPECT_TRUE(IsLink(m_disk.Native("dangling")));
  EXPECT_EQ(LinkTarget(m_disk.Native("dangling")), "nowhere/at/all");
  EXPECT_FALSE(NativeExists(m_here.Native("link")));
  EXPECT_FALSE(NativeExists(m_here.Native("dangling")));
  EXPECT_EQ(ReadNative(m_here.Native("file.txt")), "named");

  WriteNative(m_here.Native("other.txt"), "other");
  ASSERT_TRUE(File::Move(m_here.Wide("other.txt").c_str(), m_disk.Wide("link").c_str()));
  EXPECT_FALSE(IsLink(m_disk.Native("link")));
  EXPECT_EQ(ReadNative(m_disk.Native("link")), "other");
  EXPECT_EQ(ReadNative(m_here.Native("file.txt")), "named");
  // A link onto an existing name fails without MOVEFILE_REPLACE_EXISTING.
  ASSERT_EQ(::symlink("x", m_here.Native("second").c_str()), 0);
  EXPECT_FALSE(MoveFileW(m_here.Wide("second").c_str(), m_disk.Wide("link").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(IsLink(m_here.Native("second")));
}

class CopyOntoLinks : public testing::Test {
 protected:
  void SetUp() override {
    WriteNative(m_folder.Native("source.txt"), "copied");
    WriteNative(m_folder.Native("named.txt"), "before");
    ::symlink(m_folder.Native("named.txt").c_str(), m_folder.Native("link").c_str());
    ::symlink("link", m_folder.Native("link-to-link").c_str());
    ::symlink("made.txt", m_folder.Native("dangling").c_str());
  }
  QuvTest::TempFolder m_folder;
};

// The platform writes through a link at the target: the file the link
// names gets the copy and the link stays.
TEST_F(CopyOntoLinks, TheFileALinkNamesGetsTheCopy) {
  for (const char* link : {"link", "link-to-link"}) {
    SCOPED_TRACE(link);
    WriteNative(m_folder.Native("named.txt"), "before");
    ASSERT_TRUE(CopyFileW(m_folder.Wide("source.txt").c_str(), m_folder.Wide(link).c_str(), FALSE));
    EXPECT_TRUE(IsLink(m_folder.Native(link)));
    EXPECT_EQ(ReadNative(m_folder.Native("named.txt")), "copied");
  }
  ASSERT_TRUE(CopyFileW(m_folder.Wide("source.txt").c_str(), m_folder.Wide("dangling").c_str(), FALSE));
  EXPECT_TRUE(IsLink(m_folder.Native("dangling")));
  EXPECT_EQ(ReadNative(m_folder.Native("made.txt")), "copied");
  EXPECT_EQ(Names(m_folder.Native()),
            (std::vector<std::string>{"dangling", "link", "link-to-link", "made.txt", "named.txt", "source.txt"}));
}

TEST_F(CopyOntoLinks, FailIfExistsCountsEveryLinkAsExisting) {
  for (const char* link : {"link", "dangling"}) {
    SCOPED_TRACE(link);
    SetLastError(0);
    EXPECT_FALSE(CopyFileW(m_folder.Wide("source.txt").c_str(), m_folder.Wide(link).c_str(), TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  }
  EXPECT_EQ(ReadNative(m_folder.Native("named.txt")), "before");
  EXPECT_FALSE(NativeExists(m_folder.Native("made.txt")));
}

// A copy is a new file in the target's place: other names of the old file
// keep its bytes.
TEST_F(CopyOntoLinks, HardLinksOfTheOldTargetKeepItsBytes) {
  ASSERT_EQ(::link(m_folder.Native("named.txt").c_str(), m_folder.Native("second-name.txt").c_str()), 0);
  ASSERT_TRUE(CopyFileW(m_folder.Wide("source.txt").c_str(), m_folder.Wide("named.txt").c_str(), FALSE));
  EXPECT_EQ(ReadNative(m_folder.Native("named.txt")), "copied");
  EXPECT_EQ(ReadNative(m_folder.Native("second-name.txt")), "before");
}

// The copy is written under a name of its own beside the target first:
// that name must fit a folder entry even when the target's barely does.
TEST_F(CopyOntoLinks, ATargetWithTheLongestNameIsReplacedToo) {
  const std::string name(255, 'n');
  WriteNative(m_folder.Native(name), "before");
  ASSERT_TRUE(CopyFileW(m_folder.Wide("source.txt").c_str(), m_folder.Wide(name).c_str(), FALSE));
  EXPECT_EQ(ReadNative(m_folder.Native(name)), "copied");
}

}  // namespace

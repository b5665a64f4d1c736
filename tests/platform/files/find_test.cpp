/*
 * Tests searches for files by pattern: which entries are reported, in what order, with which
 * attributes, sizes and times, and which codes the failures give. The fixture builds the folder
 * "fd" natively. FindAll runs a whole search, from the first entry to the closing of the handle,
 * and checks the end of the search on the way. Tests that need other fields of the search data
 * open a search for a single name and close it themselves.
 */
#include "platform/files/file_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "quvutils/unicode.h"

namespace {

using QuvTest::WriteNative;

struct Found {
  std::u16string name;
  DWORD attributes;
  DWORD size;
  bool operator==(const Found&) const = default;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of Found. It makes a
// failed comparison readable.
void PrintTo(const Found& found, std::ostream* out) {
  *out << QuvUtils::Unicode::Utf16ToUtf8(found.name) << " " << found.attributes << " " << found.size;
}

// The names are chosen to separate rules: "C.txt.bak" has a capital and a second extension,
// "sub.txt" is a folder named like a file, and "f.txt" lies beside "fd" to be misused as a folder.
class Searches : public testing::Test {
 protected:
  void SetUp() override {
    ::mkdir(Native("fd").c_str(), 0755);
    WriteNative(Native("fd/b.doc"), "b");
    WriteNative(Native("fd/a.txt"), "a");
    WriteNative(Native("fd/C.txt.bak"), "ccc");
    WriteNative(Native("fd/.hidden"), "h");
    ::mkdir(Native("fd/sub.txt").c_str(), 0755);
    WriteNative(Native("f.txt"), "x");
  }
  std::string Native(const std::string& name) const { return m_folder.Native(name); }

  // Every entry a search reports, and the last error after the last one.
  std::vector<Found> FindAll(const std::u16string& pattern, DWORD* error_after = nullptr) {
    std::vector<Found> found;
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(pattern.c_str(), &data);
    // A search that does not start gives an empty list and leaves error_after as the caller set
    // it.
    if (search == INVALID_HANDLE_VALUE) return found;
    do {
      // The first call already delivers an entry, so it is stored before the next one is asked
      // for.
      found.push_back({data.cFileName, data.dwFileAttributes, data.nFileSizeLow});
    } while (FindNextFileW(search, &data));
    // Read before the extra call below, which sets the last error again.
    if (error_after != nullptr) *error_after = GetLastError();
    // A finished search stays finished: asking once more fails in the same way.
    EXPECT_FALSE(FindNextFileW(search, &data));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(search));
    return found;
  }

  QuvTest::TempFolder m_folder;
};

constexpr DWORD kFile = FILE_ATTRIBUTE_ARCHIVE;
constexpr DWORD kFolder = FILE_ATTRIBUTE_DIRECTORY;

TEST_F(Searches, ListEveryEntryInNameOrder) {
  DWORD error = 0;
  // The order ignores case, since by plain character values "C.txt.bak" would come before "a.txt".
  // Folders report the size 0.
  const std::vector<Found> expected = {{u".", kFolder, 0},        {u"..", kFolder, 0},
                                       {u".hidden", kFile | FILE_ATTRIBUTE_HIDDEN, 1},
                                       {u"a.txt", kFile, 1},      {u"b.doc", kFile, 1},
                                       {u"C.txt.bak", kFile, 3},  {u"sub.txt", kFolder, 0}};
  EXPECT_EQ(FindAll(m_folder.Wide("fd") + u"\\*.*", &error), expected);
  EXPECT_EQ(error, ERROR_NO_MORE_FILES);
  EXPECT_EQ(FindAll(m_folder.Wide("fd") + u"/*"), expected);
}

TEST_F(Searches, PatternsMatchAsThePlatformMatches) {
  using Names = std::vector<std::u16string>;
  struct Case {
    std::u16string pattern;
    Names names;
  };
  // The pattern must cover the whole name, so "*.txt" leaves out "C.txt.bak". "?.t*" takes one
  // character, then ".t", then anything, which excludes "sub.txt". An exact name that is a folder
  // yields the folder, not its contents.
  for (const Case& c : {Case{u"*.txt", {u"a.txt", u"sub.txt"}}, Case{u"*.TXT", {u"a.txt", u"sub.txt"}},
                        Case{u"?.t*", {u"a.txt", u"C.txt.bak"}}, Case{u"c*", {u"C.txt.bak"}},
                        Case{u"a.txt", {u"a.txt"}}, Case{u"sub.txt", {u"sub.txt"}}}) {
    Names names;
    for (const Found& found : FindAll(m_folder.Wide("fd") + u"\\" + c.pattern)) names.push_back(found.name);
    EXPECT_EQ(names, c.names) << QuvUtils::Unicode::Utf16ToUtf8(c.pattern);
  }
  // The folder itself, found by its own name.
  const std::vector<Found> folder = FindAll(m_folder.Wide("fd"));
  ASSERT_EQ(folder.size(), 1u);
  // Only the last component is reported, without the path that led to it.
  EXPECT_EQ(folder[0].name, u"fd");
}

TEST_F(Searches, FailuresGiveThePlatformsCodes) {
  struct Case {
    std::u16string pattern;
    DWORD error;
  };
  WIN32_FIND_DATAW data;
  // With nothing after the last separator there is no name to find, so "fd\" fails although "fd"
  // exists. A file in the place of the folder gives ERROR_INVALID_NAME, a missing folder
  // ERROR_PATH_NOT_FOUND.
  for (const Case& c : {Case{m_folder.Wide("fd") + u"\\*.xyz", ERROR_FILE_NOT_FOUND},
                        Case{m_folder.Wide("fd") + u"\\", ERROR_FILE_NOT_FOUND},
                        Case{m_folder.Wide("fd") + u"\\none.txt", ERROR_FILE_NOT_FOUND},
                        Case{m_folder.Wide("nodir") + u"\\*.*", ERROR_PATH_NOT_FOUND},
                        Case{m_folder.Wide("f.txt") + u"\\*", ERROR_INVALID_NAME}, Case{u"", ERROR_PATH_NOT_FOUND},
                        Case{u"C:\\*.*", ERROR_PATH_NOT_FOUND}}) {
    SetLastError(0);
    EXPECT_EQ(FindFirstFileW(c.pattern.c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error) << QuvUtils::Unicode::Utf16ToUtf8(c.pattern);
  }
  SetLastError(0);
  EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Searches, LinksAreMarkedSoThatWalkersNeedNotFollowThem) {
  // The link leads back to a folder above it, so a walker that followed it would go round in
  // circles. The attributes and the tag below let it stop.
  ASSERT_EQ(::symlink(Native("fd").c_str(), Native("fd/sub.txt/loop").c_str()), 0);
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW((m_folder.Wide("fd/sub.txt") + u"/loop").c_str(), &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
  EXPECT_EQ(data.dwReserved0, IO_REPARSE_TAG_SYMLINK);
  EXPECT_EQ(data.cAlternateFileName[0], 0);
  FindClose(search);
}

TEST_F(Searches, EntryTimesAreTheFilesTimes) {
  const struct timespec times[2] = {{1500000000, 0}, {1650000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, Native("fd/a.txt").c_str(), times, 0), 0);
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW((m_folder.Wide("fd") + u"/a.txt").c_str(), &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  // 1650000000 + 11644473600 is 13294473600 seconds since 1601, each of 10000000 ticks.
  EXPECT_EQ(QuvUtils::Platform::FileTimeToTicks(data.ftLastWriteTime), (1650000000ULL + 11644473600ULL) * 10000000ULL);
  EXPECT_EQ(QuvUtils::Platform::FileTimeToTicks(data.ftLastAccessTime), (1500000000ULL + 11644473600ULL) * 10000000ULL);
  FindClose(search);
}

}  // namespace

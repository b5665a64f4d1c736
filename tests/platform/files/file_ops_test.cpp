/*
 * Tests the Windows-style calls that copy, move, replace and delete files and read or set their
 * attributes, as the layer behind files.h answers them on a POSIX file system. Each fixture test
 * starts from the same small tree, made with stream and POSIX calls. The tests then act on it
 * through UTF-16 paths and check contents and modes natively, so the layer is not its own witness
 * there. The failure tables clear the last error, make one call and compare the code. For copies,
 * moves and replacements they then confirm that the files still hold their first bytes.
 */
#include "platform/files/file_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <string>

#include "support/temp_folder.h"

namespace {

using QuvTest::NativeExists;
using QuvTest::NativeMode;
using QuvTest::ReadNative;
using QuvTest::WriteNative;

// A folder with a file "a.txt" ("alpha"), a file "b.txt" ("beta"), a
// read-only file "ro.txt" ("guarded"), a folder "d" and a link to each
// of "a.txt", "ro.txt" and "d".
class FileOperations : public testing::Test {
 protected:
  void SetUp() override {
    WriteNative(Native("a.txt"), "alpha");
    WriteNative(Native("b.txt"), "beta");
    // Written before its mode is set: at 0444 an ordinary user could no longer open it for
    // writing.
    WriteNative(Native("ro.txt"), "guarded");
    ::chmod(Native("ro.txt").c_str(), 0444);
    ::mkdir(Native("d").c_str(), 0755);
    // Needs the folder "d" to exist, as an output stream creates no folders and WriteNative
    // reports no failure.
    WriteNative(Native("d/inside.txt"), "inside");
    ::symlink(Native("a.txt").c_str(), Native("link-a").c_str());
    ::symlink(Native("d").c_str(), Native("link-d").c_str());
    ::symlink(Native("ro.txt").c_str(), Native("link-ro").c_str());
  }
  std::string Native(const std::string& name) const { return m_folder.Native(name); }
  // Every failure leaves the files as they were.
  void ExpectFilesUnchanged() const {
    // ReadNative returns an empty string for a file it can't open, so a deleted file fails here
    // just as a changed one does. Only the bytes of these four files are compared, so a test that
    // moves or replaces one of them on purpose can't call this.
    EXPECT_EQ(ReadNative(Native("a.txt")), "alpha");
    EXPECT_EQ(ReadNative(Native("b.txt")), "beta");
    EXPECT_EQ(ReadNative(Native("ro.txt")), "guarded");
    EXPECT_EQ(ReadNative(Native("d/inside.txt")), "inside");
  }
  // The same file as Native(name), but as the UTF-16 path that the calls under test take.
  std::u16string Wide(const std::string& name) const { return m_folder.Wide(name); }

  // GoogleTest builds a new fixture object for each test, so no test shares this member with
  // another.
  QuvTest::TempFolder m_folder;
};

// The copy is a new file renamed over the old one: a handle open on the
// old one keeps reading the old bytes, a new handle reads the copy.
TEST_F(FileOperations, CopyOntoAnOpenFileLeavesItsHandleOnTheOldBytes) {
  QuvTest::ScopedHandle reader(CreateFileW(Wide("b.txt").c_str(), GENERIC_READ,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(reader.valid());
  char bytes[8] = {};
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(reader.get(), bytes, 1, &read, nullptr));  // the rest is buffered now
  ASSERT_TRUE(CopyFileW(Wide("a.txt").c_str(), Wide("b.txt").c_str(), FALSE));
  // The first read moved the handle past "b", so at most three bytes of "beta" remain. Asking for
  // eight is no error: the call succeeds and "read" tells how many came.
  ASSERT_TRUE(ReadFile(reader.get(), bytes, sizeof bytes, &read, nullptr));
  EXPECT_EQ(std::string(bytes, read), "eta");
  EXPECT_EQ(ReadNative(Native("b.txt")), "alpha");
}

// One row of a failure table. The name is more than a label, since the test bodies also choose the
// call by it: "FailIfExists" sets the last argument of CopyFileW, and a name that starts with
// "Replace" selects MoveFileExW. Renaming a row can therefore change what it tests.
struct TwoPathCase {
  const char* name;
  const char* from;
  const char* to;
  DWORD error;
};

// GoogleTest appends this to the test's name, so each name must be unique in its table and hold
// only letters, digits and underscores.
std::string CaseName(const testing::TestParamInfo<TwoPathCase>& info) { return info.param.name; }

class CopyFailures : public FileOperations, public testing::WithParamInterface<TwoPathCase> {};

TEST_P(CopyFailures, LeaveEveryFileAlone) {
  const TwoPathCase& c = GetParam();
  SetLastError(0);
  // The last argument is true for one row only. In the others an existing target is no obstacle in
  // itself, so the expected code must come from something else, such as a folder or a read-only
  // file.
  EXPECT_FALSE(CopyFileW(Wide(c.from).c_str(), Wide(c.to).c_str(), std::string(c.name) == "FailIfExists"));
  EXPECT_EQ(GetLastError(), c.error);
  ExpectFilesUnchanged();
}

// "zz.txt", "n.txt" and "nodir" are never created. A missing last component gives
// ERROR_FILE_NOT_FOUND, a missing folder before it ERROR_PATH_NOT_FOUND. The two link rows show
// that the target is judged by what it points to: "link-a" is the source itself, and "link-ro" is
// as protected as "ro.txt".
INSTANTIATE_TEST_SUITE_P(Table, CopyFailures,
                         testing::Values(TwoPathCase{"FailIfExists", "a.txt", "b.txt", ERROR_FILE_EXISTS},
                                         TwoPathCase{"MissingSource", "zz.txt", "n.txt", ERROR_FILE_NOT_FOUND},
                                         TwoPathCase{"MissingSourceFolder", "nodir/zz.txt", "n.txt", ERROR_PATH_NOT_FOUND},
                                         TwoPathCase{"MissingTargetFolder", "a.txt", "nodir/n.txt", ERROR_PATH_NOT_FOUND},
                                         TwoPathCase{"OntoFolder", "a.txt", "d", ERROR_ACCESS_DENIED},
                                         TwoPathCase{"FromFolder", "d", "n", ERROR_ACCESS_DENIED},
                                         TwoPathCase{"OntoItself", "a.txt", "a.txt", ERROR_SHARING_VIOLATION},
                                         TwoPathCase{"OntoItsLink", "a.txt", "link-a", ERROR_SHARING_VIOLATION},
                                         TwoPathCase{"OntoReadOnly", "a.txt", "ro.txt", ERROR_ACCESS_DENIED},
                                         TwoPathCase{"OntoLinkToReadOnly", "a.txt", "link-ro", ERROR_ACCESS_DENIED}),
                         CaseName);

TEST_F(FileOperations, CopyTakesBytesPermissionsAndWriteTime) {
  std::string big(3 * 1024 * 1024 + 17, '\0');
  // Multiplying by 7 alone would repeat every 256 bytes, so swapped blocks would look alike. The i
  // / 251 part shifts the pattern: 4096 bytes further on, the value has moved by 16 or 17. The odd
  // 17 bytes at the end of the size test a last block that is not full.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
  WriteNative(Native("big.bin"), big);
  ::chmod(Native("big.bin").c_str(), 0640);
  // The first entry is the access time, the second the write time. They are set after the writing,
  // which would otherwise move the write time to now.
  const struct timespec times[2] = {{1000000000, 0}, {1234567890, 500000000}};
  ::utimensat(AT_FDCWD, Native("big.bin").c_str(), times, 0);

  ASSERT_TRUE(CopyFileW(Wide("big.bin").c_str(), Wide("b.txt").c_str(), FALSE));
  EXPECT_EQ(ReadNative(Native("b.txt")), big);
  // The target existed with a mode of its own, so 0640 shows that the source's mode wins.
  EXPECT_EQ(NativeMode(Native("b.txt")), 0640u);
  WIN32_FILE_ATTRIBUTE_DATA source{}, copy{};
  ASSERT_TRUE(GetFileAttributesExW(Wide("big.bin").c_str(), GetFileExInfoStandard, &source));
  ASSERT_TRUE(GetFileAttributesExW(Wide("b.txt").c_str(), GetFileExInfoStandard, &copy));
  // Compared as ticks of 100 ns, so the half second in the source's write time must survive the
  // copy too.
  EXPECT_EQ(QuvUtils::Platform::FileTimeToTicks(copy.ftLastWriteTime),
            QuvUtils::Platform::FileTimeToTicks(source.ftLastWriteTime));

  // A read-only source gives a read-only copy, as attributes are copied.
  ASSERT_TRUE(CopyFileW(Wide("ro.txt").c_str(), Wide("ro-copy.txt").c_str(), TRUE));
  EXPECT_EQ(GetFileAttributesW(Wide("ro-copy.txt").c_str()), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(ReadNative(Native("ro-copy.txt")), "guarded");
}

class MoveFailures : public FileOperations, public testing::WithParamInterface<TwoPathCase> {};

TEST_P(MoveFailures, LeaveEveryFileAlone) {
  const TwoPathCase& c = GetParam();
  // Plain MoveFileW never replaces, so the rows for an existing target come in two kinds, told
  // apart by the name.
  const bool replace = std::string(c.name).starts_with("Replace");
  SetLastError(0);
  if (replace) {
    EXPECT_FALSE(MoveFileExW(Wide(c.from).c_str(), Wide(c.to).c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED));
  } else {
    EXPECT_FALSE(MoveFileW(Wide(c.from).c_str(), Wide(c.to).c_str()));
  }
  EXPECT_EQ(GetLastError(), c.error);
  ExpectFilesUnchanged();
}

// Without the replace flag an existing target is reported as such, whatever it is: "ro.txt" gives
// ERROR_ALREADY_EXISTS. With the flag that check is passed and the kind of file decides, so the
// same pair gives ERROR_ACCESS_DENIED. Note that a copy reports ERROR_FILE_EXISTS where a move
// reports ERROR_ALREADY_EXISTS.
INSTANTIATE_TEST_SUITE_P(Table, MoveFailures,
                         testing::Values(TwoPathCase{"OntoFile", "a.txt", "b.txt", ERROR_ALREADY_EXISTS},
                                         TwoPathCase{"OntoFolder", "a.txt", "d", ERROR_ALREADY_EXISTS},
                                         TwoPathCase{"OntoReadOnly", "a.txt", "ro.txt", ERROR_ALREADY_EXISTS},
                                         TwoPathCase{"Missing", "zz.txt", "n.txt", ERROR_FILE_NOT_FOUND},
                                         TwoPathCase{"MissingTargetFolder", "a.txt", "nodir/n.txt", ERROR_PATH_NOT_FOUND},
                                         TwoPathCase{"ReplaceReadOnly", "a.txt", "ro.txt", ERROR_ACCESS_DENIED},
                                         TwoPathCase{"ReplaceFolder", "a.txt", "d", ERROR_ACCESS_DENIED},
                                         TwoPathCase{"ReplaceFileByFolder", "d", "b.txt", ERROR_ACCESS_DENIED}),
                         CaseName);

TEST_F(FileOperations, MovesRenameAndReplace) {
  // Moving a file onto itself succeeds, though its target exists, while copying it onto itself is
  // a sharing violation. The next move needs "a.txt" to be still there.
  ASSERT_TRUE(MoveFileW(Wide("a.txt").c_str(), Wide("a.txt").c_str()));
  ASSERT_TRUE(MoveFileW(Wide("a.txt").c_str(), Wide("renamed.txt").c_str()));
  EXPECT_FALSE(NativeExists(Native("a.txt")));
  EXPECT_EQ(ReadNative(Native("renamed.txt")), "alpha");

  ASSERT_TRUE(MoveFileExW(Wide("renamed.txt").c_str(), Wide("b.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(ReadNative(Native("b.txt")), "alpha");

  // A folder moves as a whole, so its file is found under the new name.
  ASSERT_TRUE(MoveFileW(Wide("d").c_str(), Wide("e").c_str()));
  EXPECT_EQ(ReadNative(Native("e/inside.txt")), "inside");

  // A read-only file itself may move.
  ASSERT_TRUE(MoveFileW(Wide("ro.txt").c_str(), Wide("ro-moved.txt").c_str()));
  EXPECT_EQ(ReadNative(Native("ro-moved.txt")), "guarded");

  SetLastError(0);
  // "b.txt" exists and "c.txt" is free, so the flag is the only reason left for the refusal.
  EXPECT_FALSE(MoveFileExW(Wide("b.txt").c_str(), Wide("c.txt").c_str(), MOVEFILE_DELAY_UNTIL_REBOOT));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(FileOperations, ReplaceKeepsTheOldPermissionsAndABackup) {
  ::chmod(Native("a.txt").c_str(), 0640);
  ::chmod(Native("b.txt").c_str(), 0600);
  // The first path is the file to be replaced, the second the one that takes its place, the third
  // the backup. The modes 0640 and 0600 differ to show whose survives: "a.txt" ends with the bytes
  // of "b.txt" but its own old mode.
  ASSERT_TRUE(ReplaceFileW(Wide("a.txt").c_str(), Wide("b.txt").c_str(), Wide("a.bak").c_str(),
                           REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr));
  EXPECT_EQ(ReadNative(Native("a.txt")), "beta");
  EXPECT_EQ(NativeMode(Native("a.txt")), 0640u);
  EXPECT_EQ(ReadNative(Native("a.bak")), "alpha");
  EXPECT_FALSE(NativeExists(Native("b.txt")));

  WriteNative(Native("c.txt"), "gamma");
  // Without a backup name the old "beta" is dropped, and "c.txt" is used up as "b.txt" was.
  ASSERT_TRUE(ReplaceFileW(Wide("a.txt").c_str(), Wide("c.txt").c_str(), nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(ReadNative(Native("a.txt")), "gamma");
  EXPECT_FALSE(NativeExists(Native("c.txt")));
}

TEST_F(FileOperations, ReplaceFailuresLoseNothing) {
  struct Case {
    const char* replaced;
    const char* replacement;
    DWORD error;
  };
  // A read-only file to be replaced has a code of its own here, ERROR_UNABLE_TO_REMOVE_REPLACED,
  // where copy and move give ERROR_ACCESS_DENIED.
  for (const Case& c : {Case{"missing.txt", "b.txt", ERROR_FILE_NOT_FOUND}, Case{"a.txt", "missing.txt", ERROR_FILE_NOT_FOUND},
                        Case{"ro.txt", "b.txt", ERROR_UNABLE_TO_REMOVE_REPLACED}, Case{"a.txt", "a.txt", ERROR_SHARING_VIOLATION},
                        Case{"d", "b.txt", ERROR_ACCESS_DENIED}}) {
    SetLastError(0);
    EXPECT_FALSE(ReplaceFileW(Wide(c.replaced).c_str(), Wide(c.replacement).c_str(), nullptr, 0, nullptr, nullptr))
        << c.replaced;
    EXPECT_EQ(GetLastError(), c.error) << c.replaced;
    ExpectFilesUnchanged();
  }
  // A backup name that is taken by a read-only file stops before any change.
  EXPECT_FALSE(ReplaceFileW(Wide("a.txt").c_str(), Wide("b.txt").c_str(), Wide("ro.txt").c_str(), 0, nullptr, nullptr));
  // The loop ended on ERROR_ACCESS_DENIED, so a code left over from it could not pass for this
  // one.
  EXPECT_EQ(GetLastError(), ERROR_UNABLE_TO_REMOVE_REPLACED);
  ExpectFilesUnchanged();
}

TEST_F(FileOperations, DeleteFollowsThePlatformsRules) {
  struct Case {
    const char* name;
    DWORD error;
  };
  // POSIX lets a read-only file be unlinked if its folder is writable, so the refusal of "ro.txt"
  // has to come from the layer. "link-d" is refused because it leads to a folder; RemoveDirectoryW
  // is the call that removes such a link.
  for (const Case& c : {Case{"zz.txt", ERROR_FILE_NOT_FOUND}, Case{"nodir/zz.txt", ERROR_PATH_NOT_FOUND},
                        Case{"d", ERROR_ACCESS_DENIED}, Case{"ro.txt", ERROR_ACCESS_DENIED},
                        Case{"link-d", ERROR_ACCESS_DENIED}}) {
    SetLastError(0);
    EXPECT_FALSE(DeleteFileW(Wide(c.name).c_str())) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  EXPECT_EQ(ReadNative(Native("ro.txt")), "guarded");
  EXPECT_EQ(ReadNative(Native("d/inside.txt")), "inside");

  ASSERT_TRUE(DeleteFileW(Wide("link-a").c_str()));  // the link, not its file
  EXPECT_FALSE(NativeExists(Native("link-a")));
  EXPECT_EQ(ReadNative(Native("a.txt")), "alpha");
  // The path mixes the folder's native form with a backslash, which must work as a separator too.
  ASSERT_TRUE(DeleteFileW((m_folder.Wide() + u"\\b.txt").c_str()));
  EXPECT_FALSE(NativeExists(Native("b.txt")));
}

TEST_F(FileOperations, AttributesAsThePlatformReportsThem) {
  WriteNative(Native(".hidden"), "h");
  ::symlink(Native("nothing").c_str(), Native("dangling").c_str());
  ::mkfifo(Native("fifo").c_str(), 0644);
  struct Case {
    const char* name;
    // The first table keeps the expected attributes here, the second the expected error code.
    DWORD attributes;
  };
  // Links are described without being followed to the end: "dangling" has no target and still gets
  // an answer. A leading dot means hidden, and a trailing slash is accepted after a folder. The
  // FIFO must be described without opening it, as opening one for reading can block until a writer
  // comes.
  for (const Case& c : {Case{"a.txt", FILE_ATTRIBUTE_ARCHIVE}, Case{"ro.txt", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY},
                        Case{"d", FILE_ATTRIBUTE_DIRECTORY}, Case{"d/", FILE_ATTRIBUTE_DIRECTORY},
                        Case{".hidden", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN},
                        Case{"link-a", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT},
                        Case{"link-d", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT},
                        Case{"dangling", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT},
                        Case{"fifo", FILE_ATTRIBUTE_SYSTEM}}) {
    EXPECT_EQ(GetFileAttributesW(Wide(c.name).c_str()), c.attributes) << c.name;
  }
  // The trailing slash makes "a.txt" count as a folder on the way, hence ERROR_PATH_NOT_FOUND. A
  // wildcard is not a valid name here; it belongs to searches.
  for (const Case& c : {Case{"a.txt/", ERROR_PATH_NOT_FOUND}, Case{"missing", ERROR_FILE_NOT_FOUND},
                        Case{"nodir/missing", ERROR_PATH_NOT_FOUND}, Case{"*.txt", ERROR_INVALID_NAME}}) {
    SetLastError(0);
    EXPECT_EQ(GetFileAttributesW(Wide(c.name).c_str()), INVALID_FILE_ATTRIBUTES) << c.name;
    EXPECT_EQ(GetLastError(), c.attributes) << c.name;
  }
  SetLastError(0);
  EXPECT_EQ(GetFileAttributesW(u""), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FileOperations, AttributeDataHasSizeAndTimes) {
  // One second is taken off because time() counts whole seconds and a file's stamp may lag
  // slightly behind the clock.
  const uint64_t made_after = QuvUtils::Platform::FileTimeToTicks(
      QuvUtils::Platform::UnixTimeToFileTime(::time(nullptr) - 1, 0));
  std::string bytes(70000, 'x');
  WriteNative(Native("sized.bin"), bytes);
  // Access and write time differ, so a swap of the two would show. The quarter second is 2500000
  // ticks of 100 ns.
  const struct timespec times[2] = {{1600000000, 0}, {1700000000, 250000000}};
  ::utimensat(AT_FDCWD, Native("sized.bin").c_str(), times, 0);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExW(Wide("sized.bin").c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  EXPECT_EQ(data.nFileSizeLow, 70000u);
  // File times count from 1601, Unix times from 1970, which is 11644473600 seconds later. The sum
  // is 13344473600 seconds, or 133444736002500000 ticks with the fraction.
  EXPECT_EQ(QuvUtils::Platform::FileTimeToTicks(data.ftLastWriteTime), (1700000000ULL + 11644473600ULL) * 10000000ULL + 2500000ULL);
  EXPECT_EQ(QuvUtils::Platform::FileTimeToTicks(data.ftLastAccessTime), (1600000000ULL + 11644473600ULL) * 10000000ULL);
  // The birth time, or the last write where the file system keeps none
  // (some report a birth time of 0: that is none too).
  const uint64_t created = QuvUtils::Platform::FileTimeToTicks(data.ftCreationTime);
  EXPECT_TRUE(created >= made_after || created == QuvUtils::Platform::FileTimeToTicks(data.ftLastWriteTime))
      << created;

  SetLastError(0);
  // The file exists, so only the information level can be at fault.
  EXPECT_FALSE(GetFileAttributesExW(Wide("sized.bin").c_str(), GetFileExMaxInfoLevel, &data));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(GetFileAttributesExW(Wide("missing").c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FileOperations, ReadOnlyIsTheWritePermissionBits) {
  ::chmod(Native("a.txt").c_str(), 0664);
  // Read-only takes away all three write bits, so 0664 becomes 0444. The hidden flag has no mode
  // bit to go to, and the call succeeds all the same.
  ASSERT_TRUE(SetFileAttributesW(Wide("a.txt").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(NativeMode(Native("a.txt")), 0444u);
  // Clearing read-only gives write permission back to the owner alone: the result is 0644, and the
  // group's bit from 0664 is not restored.
  ASSERT_TRUE(SetFileAttributesW(Wide("a.txt").c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(NativeMode(Native("a.txt")), 0644u);
  ASSERT_TRUE(SetFileAttributesW(Wide("a.txt").c_str(), FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(NativeMode(Native("a.txt")), 0644u);

  // On a folder the read-only flag is accepted but leaves the mode as it is.
  ASSERT_TRUE(SetFileAttributesW(Wide("d").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(NativeMode(Native("d")), 0755u);

  SetLastError(0);
  EXPECT_FALSE(SetFileAttributesW(Wide("missing").c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace

/*
 * Checks a Win32 error layer that runs on errno: the last-error value, the translation from errno
 * to Win32 codes, and the message texts FormatMessageW gives for codes. The translation is tested
 * by a table for the errno alone and, for ENOENT, against real folders, because the path then
 * decides the code. The message tests go the other way, from code to text: SystemMessage fetches
 * what the layer says and ErrnoText builds what it should say from strerror. Where a failure's
 * code is checked, the last error is first set to another value, so a stale code cannot pass.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "quvutils/platform/errors.h"
#include "quvutils/unicode.h"
#include "support/temp_folder.h"

namespace {

using QuvUtils::Platform::ErrnoFromWin32Error;
using QuvUtils::Platform::Win32ErrorFromErrno;

// The new thread must start with ERROR_SUCCESS although its parent already stored a code, and the
// code it stores itself must not reach the parent.
TEST(LastError, IsKeptPerThread) {
  SetLastError(ERROR_ACCESS_DENIED);
  // A value no step here stores, so the comparison below proves that the lambda ran and wrote its
  // result.
  DWORD seen_by_other = 12345;
  std::thread other([&] {
    seen_by_other = GetLastError();
    SetLastError(ERROR_DISK_FULL);
  });
  // Joining first makes the thread's write to seen_by_other visible here; reading it earlier would
  // be a data race.
  other.join();
  EXPECT_EQ(seen_by_other, ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

// One row of the table: an errno and the code expected when no path is given.
struct ErrnoCase {
  int error_number;
  DWORD code;
};

// The rows run under the suite name Table/ErrnoMapping, so the plain TEST further down can use the
// name ErrnoMapping without clashing.
class ErrnoMapping : public testing::TestWithParam<ErrnoCase> {};

TEST_P(ErrnoMapping, GivesThePlatformsCode) {
  EXPECT_EQ(Win32ErrorFromErrno(GetParam().error_number), GetParam().code);
}

// Several errno values may share a code, as EACCES and EPERM do, so the mapping cannot be run
// backwards to recover the errno.
INSTANTIATE_TEST_SUITE_P(Table, ErrnoMapping,
                         testing::Values(ErrnoCase{ENOENT, ERROR_FILE_NOT_FOUND}, ErrnoCase{ENOTDIR, ERROR_PATH_NOT_FOUND},
                                         ErrnoCase{EACCES, ERROR_ACCESS_DENIED}, ErrnoCase{EPERM, ERROR_ACCESS_DENIED},
                                         ErrnoCase{EEXIST, ERROR_FILE_EXISTS}, ErrnoCase{ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
                                         ErrnoCase{EBADF, ERROR_INVALID_HANDLE}, ErrnoCase{ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
                                         ErrnoCase{EINVAL, ERROR_INVALID_PARAMETER}, ErrnoCase{ENOSPC, ERROR_DISK_FULL},
                                         ErrnoCase{ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
                                         ErrnoCase{EMFILE, ERROR_TOO_MANY_OPEN_FILES}, ErrnoCase{EXDEV, ERROR_NOT_SAME_DEVICE},
                                         ErrnoCase{EROFS, ERROR_WRITE_PROTECT}, ErrnoCase{ETXTBSY, ERROR_SHARING_VIOLATION},
                                         // A failure is never turned into success, whatever the errno.
                                         ErrnoCase{0, ERROR_INVALID_FUNCTION}, ErrnoCase{-1, ERROR_INVALID_FUNCTION}));

// ENOENT alone does not say which part of the path is missing. The parent decides: if it is an
// existing folder the file is missing, otherwise the path is.
TEST(ErrnoMapping, TellsAMissingFolderFromAMissingFile) {
  QuvTest::TempFolder folder;
  const std::string existing = folder.Native();
  std::filesystem::create_directory(existing + "/sub");
  { std::FILE* f = std::fopen((existing + "/file").c_str(), "w"); std::fclose(f); }

  EXPECT_EQ(Win32ErrorFromErrno(ENOENT, existing + "/missing.txt"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Win32ErrorFromErrno(ENOENT, existing + "/sub/missing.txt"), ERROR_FILE_NOT_FOUND);
  // A closing separator does not make "missing" the parent: the parent is still sub, which exists.
  EXPECT_EQ(Win32ErrorFromErrno(ENOENT, existing + "/sub/missing/"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Win32ErrorFromErrno(ENOENT, existing + "/nofolder/missing.txt"), ERROR_PATH_NOT_FOUND);
  // The parent exists here but is a file, which counts as a missing folder.
  EXPECT_EQ(Win32ErrorFromErrno(ENOENT, existing + "/file/missing.txt"), ERROR_PATH_NOT_FOUND);
  // An empty path has no parent to find, so it falls on the path side.
  EXPECT_EQ(Win32ErrorFromErrno(ENOENT, ""), ERROR_PATH_NOT_FOUND);
  // Other errno values do not depend on the path.
  EXPECT_EQ(Win32ErrorFromErrno(EACCES, existing + "/nofolder/x"), ERROR_ACCESS_DENIED);
}

// Fetches a text through the allocating form, where the buffer argument is really the address of a
// pointer that the call fills, hence the cast. The result is empty when the code has no text.
std::u16string SystemMessage(DWORD code) {
  // Null from the start, so LocalFree below has a harmless argument even when nothing was
  // allocated.
  LPWSTR text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM,
                     nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&text), 0,
                     nullptr);
  // The text must be copied before LocalFree releases it. The test on length keeps a null pointer
  // away from the string constructor.
  std::u16string message = length == 0 ? std::u16string() : std::u16string(text, length);
  EXPECT_EQ(LocalFree(text), nullptr);
  return message;
}

// System messages end in a carriage return and line feed, which strerror does not supply.
std::u16string ErrnoText(int error_number) {
  return QuvUtils::Unicode::Utf8ToUtf16(std::strerror(error_number)) + u"\r\n";
}

TEST(FormatMessage, GivesTheTextOfTheMappedErrnoWithTheLineBreak) {
  // SUBLANG_DEFAULT is 1 and sits above the ten bits of the primary language: 1 << 10 | 0 gives
  // 0x400.
  EXPECT_EQ(MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), 0x400);
  EXPECT_EQ(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM, 0x1300u);
  EXPECT_EQ(SystemMessage(ERROR_FILE_NOT_FOUND), ErrnoText(ENOENT));
  // Both "not found" codes share ENOENT's text. This is not the inverse of the table above, where
  // ENOTDIR gives ERROR_PATH_NOT_FOUND.
  EXPECT_EQ(SystemMessage(ERROR_PATH_NOT_FOUND), ErrnoText(ENOENT));
  EXPECT_EQ(SystemMessage(ERROR_ACCESS_DENIED), ErrnoText(EACCES));
  EXPECT_EQ(SystemMessage(ERROR_ALREADY_EXISTS), ErrnoText(EEXIST));
  EXPECT_EQ(SystemMessage(ERROR_DIR_NOT_EMPTY), ErrnoText(ENOTEMPTY));
  EXPECT_EQ(SystemMessage(ERROR_DIRECTORY), ErrnoText(ENOTDIR));
  // Success has its own fixed sentence instead of strerror's text for 0.
  EXPECT_EQ(SystemMessage(ERROR_SUCCESS), u"The operation completed successfully.\r\n");
}

TEST(FormatMessage, CodeWithoutCounterpartHasNoText) {
  for (DWORD code : {ERROR_NO_MORE_FILES, ERROR_HANDLE_EOF, DWORD{0xDEADBEEF}, DWORD{99999}}) {
    // Cleared in each round, so the code found below was set in this round. LocalFree runs after
    // the failed call and must leave that code alone.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(SystemMessage(code), u"") << code;
    EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND) << code;
  }
}

// The size passed in counts UTF-16 units including the terminator, while the returned length
// leaves the terminator out.
TEST(FormatMessage, CallersBuffer) {
  const std::u16string expected = ErrnoText(ENOENT);
  char16_t exact[128];
  ASSERT_LT(expected.size(), std::size(exact));
  // The tightest buffer that can work: the text plus one unit for the terminator.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_FILE_NOT_FOUND, 0,
                           exact, static_cast<DWORD>(expected.size() + 1), nullptr),
            expected.size());
  EXPECT_EQ(std::u16string(exact), expected);

  char16_t small[4] = {u'x', u'x', u'x', u'x'};
  SetLastError(ERROR_SUCCESS);
  // A text that does not fit is refused as a whole, with 0 returned, rather than cut to four
  // units.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_FILE_NOT_FOUND, 0, small, 4, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

  // The whole-line width drops the closing line break.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_MAX_WIDTH_MASK, nullptr, ERROR_FILE_NOT_FOUND,
                           0, exact, static_cast<DWORD>(std::size(exact)), nullptr),
            expected.size() - 2);
  EXPECT_EQ(std::u16string(exact), expected.substr(0, expected.size() - 2));
}

TEST(FormatMessage, RefusesWhatItDoesNotOffer) {
  char16_t buffer[64];
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING, u"text", 0, 0, buffer, 64, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // Without the allocate flag a null buffer leaves nowhere to put the text, even though the code
  // has one.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_FILE_NOT_FOUND, 0, nullptr, 64, nullptr), 0u);
  // A pointer that is neither null nor valid, to show that a failing call overwrites it with null.
  // A caller may then hand it to LocalFree without checking.
  LPWSTR allocated = reinterpret_cast<LPWSTR>(0x1);
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, ERROR_HANDLE_EOF, 0,
                           reinterpret_cast<LPWSTR>(&allocated), 0, nullptr),
            0u);
  EXPECT_EQ(allocated, nullptr);
}

}  // namespace

#include <gtest/gtest.h>

#include <string>

#include "quvutils/platform/errors.h"
#include "quvutils/systemio/error.h"

namespace {

using SystemIO::Error::GetLastMessage;
using SystemIO::Error::GetMessageW;

struct MessageCase {
  DWORD code;
  const char16_t* message;
};

// This system's texts for the errors the file functions report, ending as
// the platform ends its messages.
constexpr MessageCase kMessageCases[] = {
    {ERROR_SUCCESS, u"The operation completed successfully.\r\n"},
    {ERROR_FILE_NOT_FOUND, u"No such file or directory\r\n"},
    {ERROR_PATH_NOT_FOUND, u"No such file or directory\r\n"},
    {ERROR_ACCESS_DENIED, u"Permission denied\r\n"},
    {ERROR_ALREADY_EXISTS, u"File exists\r\n"},
    {ERROR_DIR_NOT_EMPTY, u"Directory not empty\r\n"},
    // Codes without a message of their own.
    {12345, u""},
    {0xFFFFFFFF, u""},
    {ERROR_MR_MID_NOT_FOUND, u""},
};

TEST(ErrorGetMessageW, GivesTheSystemTextUntrimmedOrNothing) {
  for (const auto& c : kMessageCases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(GetMessageW(c.code), c.message);
  }
}

TEST(ErrorGetLastMessage, DescribesTheThreadsLastError) {
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_EQ(GetLastMessage(), u"Permission denied\r\n");
  SetLastError(12345);
  EXPECT_EQ(GetLastMessage(), u"");
}

}  // namespace

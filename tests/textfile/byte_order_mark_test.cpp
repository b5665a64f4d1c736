/*
 * Checks how a text reader recognises a byte order mark, how it counts positions once a mark is
 * present, and what copies of a reader share. Opening a stream reads the mark, sets the encoding
 * and leaves the stream just behind it. GetPosition then counts from the start of the stream, but
 * Seek returns offsets from the first byte of text, so the two differ by the size of the mark.
 * Copies work on the same stream, and reading through one moves the others.
 */
#include <gtest/gtest.h>

#include <exception>

#include "textfile/text_file_access.h"

namespace {

using QuvTest::Bytes;
using QuvTest::Reader;

struct MarkCase {
  const char* name;
  std::string bytes;
  CUnicodeFile::Encoding encoding;
};

class MarkRecognition : public testing::TestWithParam<MarkCase> {};

// The reader has no stream here, as recognition depends on the given bytes alone. A cut or missing
// mark yields Ansi, and FF FE 00 00 counts as UTF-16LE.
TEST_P(MarkRecognition, TakesTheFirstRecordWhoseMarkStartsTheBytes) {
  const Reader reader;
  EXPECT_EQ(reader.GetEncodingFromBom(Bytes(GetParam().bytes)), GetParam().encoding);
}

INSTANTIATE_TEST_SUITE_P(
    Marks, MarkRecognition,
    testing::Values(MarkCase{"utf16le", "\xFF\xFE", CUnicodeFile::Utf16LE},
                    MarkCase{"utf16be", "\xFE\xFF", CUnicodeFile::Utf16BE},
                    MarkCase{"utf8", "\xEF\xBB\xBF", CUnicodeFile::Utf8},
                    MarkCase{"utf8_cut", "\xEF\xBB", CUnicodeFile::Ansi},
                    MarkCase{"empty", "", CUnicodeFile::Ansi},
                    MarkCase{"utf32le_is_utf16le_first", std::string("\xFF\xFE\0\0", 4), CUnicodeFile::Utf16LE},
                    MarkCase{"text", "abc", CUnicodeFile::Ansi}),
    [](const auto& info) { return info.param.name; });

TEST(ByteOrderMarks, HaveTheirBytesAndSizes) {
  Reader reader;
  EXPECT_EQ(reader.GetBom(CUnicodeFile::Utf8), Bytes("\xEF\xBB\xBF"));
  EXPECT_EQ(reader.GetBom(CUnicodeFile::Utf16LE), Bytes("\xFF\xFE"));
  EXPECT_EQ(reader.GetBom(CUnicodeFile::Utf16BE), Bytes("\xFE\xFF"));
  EXPECT_TRUE(reader.GetBom(CUnicodeFile::Ansi).empty());
  // Value 7 lies outside the known encodings and behaves like one without a mark: no bytes and
  // size 0.
  EXPECT_TRUE(reader.GetBom(static_cast<CUnicodeFile::Encoding>(7)).empty());
  EXPECT_EQ(reader.GetSizeOfBom(CUnicodeFile::Utf8), 3u);
  EXPECT_EQ(reader.GetSizeOfBom(CUnicodeFile::Utf16BE), 2u);
  EXPECT_EQ(reader.GetSizeOfBom(static_cast<CUnicodeFile::Encoding>(7)), 0u);
  EXPECT_EQ(reader.GetSizeOfLargestBom(), 3u);
}

// The stream has 3 + 4 = 7 bytes. Seeking to one before the end puts it at 6, which Seek reports
// as 6 - 3 = 3; moving back one more gives 2.
TEST(Positions, CountFromTheFirstByteAfterTheMark) {
  const std::vector<uint8_t> bytes = Bytes("\xEF\xBB\xBF" "abc\n");
  Reader reader(QuvUtils::MemStream::Open(bytes));
  EXPECT_EQ(reader.GetPosition(), 3u);
  EXPECT_EQ(reader.Seek(0, CUnicodeFile::SeekBegin), 0u);
  EXPECT_EQ(reader.GetPosition(), 3u);
  EXPECT_EQ(reader.Seek(2, CUnicodeFile::SeekBegin), 2u);
  EXPECT_EQ(reader.GetPosition(), 5u);
  EXPECT_EQ(reader.Seek(-1, CUnicodeFile::SeekEnd), 3u);
  // Unknown origins move from where the stream stands.
  EXPECT_EQ(reader.Seek(-1, static_cast<CUnicodeFile::SeekPosistion>(5)), 2u);
}

// The move comes first and the check second, so after the exception the stream stands at 2, inside
// the mark. A caller that catches it has to seek again before reading. In the second call 6 - 6 =
// 0 also lies before the text.
TEST(Positions, ASeekIntoTheMarkThrowsAfterTheStreamMoved) {
  const std::vector<uint8_t> bytes = Bytes("\xEF\xBB\xBF" "abc");
  Reader reader(QuvUtils::MemStream::Open(bytes));
  EXPECT_THROW(reader.Seek(-1, CUnicodeFile::SeekCurrent), std::exception);
  EXPECT_EQ(reader.GetPosition(), 2u);
  EXPECT_THROW(reader.Seek(-6, CUnicodeFile::SeekEnd), std::exception);
}

TEST(Positions, WithoutAMarkEveryPositionIsAText) {
  const std::vector<uint8_t> bytes = Bytes("abc");
  Reader reader(QuvUtils::MemStream::Open(bytes));
  EXPECT_EQ(reader.Seek(2, CUnicodeFile::SeekBegin), 2u);
  EXPECT_EQ(reader.Seek(-1, CUnicodeFile::SeekCurrent), 1u);
  EXPECT_EQ(reader.Seek(0, CUnicodeFile::SeekEnd), 3u);
}

// The offset follows the encoding set at the moment, not the mark found on opening. Ansi has no
// mark, so position 0 is now the first byte of the stream.
TEST(Positions, ChangingTheEncodingChangesWhatSeekCountsFrom) {
  const std::vector<uint8_t> bytes = Bytes("\xFF\xFE" "a\0b\0");
  Reader reader(QuvUtils::MemStream::Open(bytes));
  reader.SetEncoding(CUnicodeFile::Ansi);
  EXPECT_EQ(reader.Seek(0, CUnicodeFile::SeekBegin), 0u);
  EXPECT_EQ(reader.GetPosition(), 0u);
}

TEST(Positions, WithoutAStreamAreZero) {
  Reader reader;
  EXPECT_EQ(reader.Seek(5, CUnicodeFile::SeekBegin), 0u);
  EXPECT_EQ(reader.GetPosition(), 0u);
  // Nothing is compared here; the call merely must not throw without a stream.
  reader.SeekToBegin();
}

// Construction and assignment both share the position, so each reader continues where the last one
// stopped, and the end reached by the third holds for the first.
TEST(Copies, ShareOneStreamAndItsPosition) {
  const std::vector<uint8_t> bytes = Bytes("one\ntwo\nthree\n");
  Reader first(QuvUtils::MemStream::Open(bytes));
  Reader second(first);
  std::u16string line;
  EXPECT_FALSE(first.ReadString(line));
  EXPECT_EQ(line, u"one");
  EXPECT_FALSE(second.ReadString(line));
  EXPECT_EQ(line, u"two");
  Reader third;
  third = first;
  EXPECT_FALSE(third.ReadString(line));
  EXPECT_EQ(line, u"three");
  EXPECT_TRUE(first.ReadString(line));
}

// Close lets go of the stream for one reader only. The copy keeps its own hold on it, along with
// the encoding already recognised.
TEST(Copies, KeepTheStreamWhenTheOriginalCloses) {
  const std::vector<uint8_t> bytes = Bytes("\xEF\xBB\xBF" "x\n");
  Reader original(QuvUtils::MemStream::Open(bytes));
  Reader copy(original);
  original.Close();
  EXPECT_TRUE(original.ReadAll().empty());
  EXPECT_EQ(copy.GetEncoding(), CUnicodeFile::Utf8);
  EXPECT_EQ(copy.ReadAll(), std::vector<std::u16string>{u"x"});
}

}  // namespace

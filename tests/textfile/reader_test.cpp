/*
 * Checks that a text reader splits a stream into lines and converts them to UTF-16. Tables pair
 * raw bytes and a code page with the encoding and lines expected, and one parameterised test runs
 * them all. A byte order mark decides the encoding; without one the bytes are converted by the
 * code page. ReadString returns true when nothing is left and false when it has delivered a line,
 * so loops run while it is false. The single tests cover long lines, stream positions, readers
 * without a stream and reopening.
 */
#include <gtest/gtest.h>

#include "quvutils/platform/codepage.h"
#include "textfile/text_file_access.h"

namespace {

using QuvTest::Bytes;
using QuvTest::Reader;
using Lines = std::vector<std::u16string>;

struct ReadCase {
  const char* name;
  std::string bytes;
  // This matters only for bytes without a mark; rows that start with a whole mark give the same
  // result whatever stands here.
  uint32_t code_page;
  CUnicodeFile::Encoding encoding;
  Lines lines;
};

class Reading : public testing::TestWithParam<ReadCase> {};

// The encoding is checked before anything is read, since opening the stream already settles it.
TEST_P(Reading, GivesTheLinesWithoutTheirEnds) {
  const ReadCase& c = GetParam();
  const std::vector<uint8_t> bytes = Bytes(c.bytes);
  Reader reader(QuvUtils::MemStream::Open(bytes), c.code_page);
  EXPECT_EQ(reader.GetEncoding(), c.encoding);
  EXPECT_EQ(reader.ReadAll(), c.lines);
  // The end stays the end.
  std::u16string line = u"left over";
  // Reading past the end must also clear the caller's string, otherwise the last line could be
  // taken for a new one.
  EXPECT_TRUE(reader.ReadString(line));
  EXPECT_TRUE(line.empty());
}

// The explicit size keeps NUL bytes, which UTF-16 data is full of; building from the bare literal
// would stop at the first one.
std::string S(const char* bytes, size_t size) { return std::string(bytes, size); }
std::u16string U(const char16_t* units, size_t size) { return std::u16string(units, size); }

// A line feed ends a line and does not open another, so 'a' with a final one gives a single line.
// Carriage returns are dropped wherever they stand, yet they count as content read: in CR CR LF CR
// the last byte yields a second, empty line.
INSTANTIATE_TEST_SUITE_P(
    LineEnds, Reading,
    testing::Values(
        ReadCase{"empty_file", "", 0, CUnicodeFile::Ansi, {}},
        ReadCase{"crlf_and_no_final_lf", "a\r\nb", 1252, CUnicodeFile::Ansi, {u"a", u"b"}},
        ReadCase{"single_lf_is_one_empty_line", "\n", 1252, CUnicodeFile::Ansi, {u""}},
        ReadCase{"final_lf_ends_the_last_line", "a\n", 1252, CUnicodeFile::Ansi, {u"a"}},
        ReadCase{"empty_lines_between", "a\n\n\nb\n", 1252, CUnicodeFile::Ansi, {u"a", u"", u"", u"b"}},
        ReadCase{"lone_cr_is_dropped_and_ends_nothing", "a\rb\n", 1252, CUnicodeFile::Ansi, {u"ab"}},
        ReadCase{"cr_at_the_end", "a\r", 1252, CUnicodeFile::Ansi, {u"a"}},
        ReadCase{"only_crs", "\r\r\n\r", 1252, CUnicodeFile::Ansi, {u"", u""}},
        ReadCase{"nul_stays_in_the_line", S("a\0b\n", 4), 1252, CUnicodeFile::Ansi, {U(u"a\0b", 3)}},
        ReadCase{"utf16le_crlf", S("\xFF\xFE" "a\0\r\0\n\0b\0", 10), 0, CUnicodeFile::Utf16LE, {u"a", u"b"}},
        ReadCase{"utf16le_lone_cr", S("\xFF\xFE" "a\0\r\0b\0", 8), 0, CUnicodeFile::Utf16LE, {u"ab"}},
        ReadCase{"utf16be_line", S("\xFE\xFF\0A\0\n", 6), 0, CUnicodeFile::Utf16BE, {u"A"}},
        ReadCase{"utf16be_crlf_no_final", S("\xFE\xFF\0a\0\r\0\n\0b", 10), 0, CUnicodeFile::Utf16BE, {u"a", u"b"}},
        ReadCase{"utf16le_only_mark", "\xFF\xFE", 0, CUnicodeFile::Utf16LE, {}},
        ReadCase{"utf16le_single_lf", S("\xFF\xFE\n\0", 4), 0, CUnicodeFile::Utf16LE, {u""}}),
    [](const auto& info) { return info.param.name; });

// Ansi is reported for any text without a mark, even when the code page is UTF-8 or a double-byte
// one. Broken input is replaced and not refused: the cut sequence E2 82 becomes a single U+FFFD. A
// Shift-JIS lead byte right before a line feed does not swallow it, so the line still ends there.
INSTANTIATE_TEST_SUITE_P(
    Encodings, Reading,
    testing::Values(
        ReadCase{"utf8_mark_wins_over_the_code_page", "\xEF\xBB\xBF\xC3\xA9\n\xF0\x9F\x98\x80", 1252,
                 CUnicodeFile::Utf8, {u"\u00E9", u"\U0001F600"}},
        ReadCase{"utf8_only_mark", "\xEF\xBB\xBF", 1252, CUnicodeFile::Utf8, {}},
        ReadCase{"no_mark_uses_the_code_page", "\xE9t\xE9", 1252, CUnicodeFile::Ansi, {u"\u00E9t\u00E9"}},
        ReadCase{"no_mark_utf8_code_page", "h\xC3\xA9", CP_UTF8, CUnicodeFile::Ansi, {u"h\u00E9"}},
        // The system default is UTF-8 in the C locale the tests run in.
        ReadCase{"no_mark_system_default", "\xC3\xA9", CP_ACP, CUnicodeFile::Ansi, {u"\u00E9"}},
        ReadCase{"shift_jis_pairs", "\x82\xA0\x82\xA2\r\n\x93\xFA", 932, CUnicodeFile::Ansi, {u"\u3042\u3044", u"\u65E5"}},
        ReadCase{"gbk", "\xC4\xE3\xBA\xC3", 936, CUnicodeFile::Ansi, {u"\u4F60\u597D"}},
        ReadCase{"utf8_invalid_bytes_replaced", "\xEF\xBB\xBF" "a\x80" "b\xE2\x82\n", 0, CUnicodeFile::Utf8,
                 {u"a\uFFFDb\uFFFD"}},
        ReadCase{"shift_jis_cut_lead_at_line_end", "\x82\n\x82\xA0", 932, CUnicodeFile::Ansi, {u"\u30FB", u"\u3042"}},
        ReadCase{"starts_ff_fe_so_utf16le", "\xFF\xFE" "ab", 1252, CUnicodeFile::Utf16LE, {u"\u6261"}},
        ReadCase{"ff_fe_00_00_is_utf16le", S("\xFF\xFE\0\0", 4), 0, CUnicodeFile::Utf16LE, {U(u"\0", 1)}},
        ReadCase{"cut_utf8_mark_is_text", "\xEF\xBB" "a", 1252, CUnicodeFile::Ansi, {u"\u00EF\u00BB" "a"}}),
    [](const auto& info) { return info.param.name; });

// Bytes 0A and 0D inside UTF-16 code units are no line ends, and neither is
// an odd last byte a character.
INSTANTIATE_TEST_SUITE_P(
    Utf16Units, Reading,
    testing::Values(
        ReadCase{"unit_0a0d_in_le_bytes_0d_0a", S("\xFF\xFE\x0D\x0A\x0A\x0D", 6), 0, CUnicodeFile::Utf16LE,
                 {u"\u0A0D\u0D0A"}},
        ReadCase{"unit_0a0d_in_be", S("\xFE\xFF\x0A\x0D\x0D\x0A", 6), 0, CUnicodeFile::Utf16BE, {u"\u0A0D\u0D0A"}},
        ReadCase{"odd_last_byte_dropped_le", S("\xFF\xFE" "A\0B", 5), 0, CUnicodeFile::Utf16LE, {u"A"}},
        ReadCase{"odd_last_byte_dropped_be", S("\xFE\xFF\0A\0", 5), 0, CUnicodeFile::Utf16BE, {u"A"}},
        ReadCase{"odd_byte_after_lf_is_no_line", S("\xFF\xFE" "A\0\n\0B", 7), 0, CUnicodeFile::Utf16LE, {u"A"}},
        ReadCase{"surrogates_pass_unchecked", S("\xFF\xFE\x3D\xD8\x00\xDE\x00\xDC", 8), 0, CUnicodeFile::Utf16LE,
                 {u"\U0001F600" + std::u16string(1, char16_t(0xDC00))}}),
    [](const auto& info) { return info.param.name; });

TEST(Reading, ConvertsLongNarrowLinesWholeSoNoCharacterIsCut) {
  // 3-byte characters across the first 1000 bytes and far beyond.
  std::string text;
  std::u16string expected;
  for (int i = 0; i < 5000; ++i) {
    text += "\xE2\x82\xAC";
    expected += u'\u20AC';
  }
  // The leading 'x' shifts the first line by one byte. Its first 1000 bytes hold 1 + 333 * 3,
  // which are whole characters, while the same stretch of the second line is 333 characters and
  // one byte of the next. Converting in pieces of that size would damage the second line.
  text = "x" + text + "\r\n" + text;
  const std::vector<uint8_t> bytes = Bytes("\xEF\xBB\xBF" + text);
  Reader reader(QuvUtils::MemStream::Open(bytes));
  EXPECT_EQ(reader.ReadAll(), (Lines{u"x" + expected, expected}));
}

// Without a stream the reader acts as if at its end: it reports true and clears the string.
TEST(Reading, ANewReaderHasNothingToRead) {
  Reader reader;
  std::u16string line = u"x";
  EXPECT_TRUE(reader.ReadString(line));
  EXPECT_TRUE(line.empty());
  EXPECT_EQ(reader.GetEncoding(), CUnicodeFile::Ansi);
}

// The encoding is refused before any byte is taken, so the position stays 0 and the text is still
// there.
TEST(Reading, AnEncodingOutsideTheTableReadsNothing) {
  const std::vector<uint8_t> bytes = Bytes("abc\n");
  Reader reader(QuvUtils::MemStream::Open(bytes));
  reader.SetEncoding(static_cast<CUnicodeFile::Encoding>(7));
  std::u16string line = u"x";
  EXPECT_TRUE(reader.ReadString(line));
  EXPECT_TRUE(line.empty());
  EXPECT_EQ(reader.GetPosition(), 0u);
}

// The reader must not run ahead of the line it returns: 3 bytes of mark and 4 of 'ab' CR LF make
// 7, or 4 counted from the text. SeekToBegin returns to the byte after the mark, so the mark does
// not show up in the line read again.
TEST(Reading, StopsRightAfterEachLineFeed) {
  const std::vector<uint8_t> bytes = Bytes("\xEF\xBB\xBF" "ab\r\ncd\n");
  Reader reader(QuvUtils::MemStream::Open(bytes));
  std::u16string line;
  reader.ReadString(line);
  EXPECT_EQ(reader.GetPosition(), 7u);
  EXPECT_EQ(reader.Seek(0, CUnicodeFile::SeekCurrent), 4u);
  reader.SeekToBegin();
  EXPECT_FALSE(reader.ReadString(line));
  EXPECT_EQ(line, u"ab");
}

TEST(Opening, AStreamLooksForTheMarkAgain) {
  const std::vector<uint8_t> utf8 = Bytes("\xEF\xBB\xBF" "a");
  const std::vector<uint8_t> utf16 = Bytes(std::string("\xFE\xFF\0b", 4));
  Reader reader(QuvUtils::MemStream::Open(utf8));
  EXPECT_EQ(reader.GetEncoding(), CUnicodeFile::Utf8);
  // Opening replaces the old stream and its encoding together; keeping UTF-8 here would misread
  // the UTF-16BE bytes.
  EXPECT_TRUE(reader.Open(QuvUtils::MemStream::Open(utf16)));
  EXPECT_EQ(reader.GetEncoding(), CUnicodeFile::Utf16BE);
  EXPECT_EQ(reader.ReadAll(), Lines{u"b"});
  // A null stream is reported as failure, and the previous stream is not kept: the reader is empty
  // afterwards.
  EXPECT_FALSE(reader.Open(static_cast<IStream*>(nullptr)));
  EXPECT_TRUE(reader.ReadAll().empty());
}

TEST(Opening, ANullStreamGivesAnEmptyReader) {
  // The cast names the stream constructor, as a reader can also be built from a path.
  Reader reader(static_cast<IStream*>(nullptr), 1252);
  EXPECT_TRUE(reader.ReadAll().empty());
  EXPECT_EQ(reader.GetEncoding(), CUnicodeFile::Ansi);
}

}  // namespace

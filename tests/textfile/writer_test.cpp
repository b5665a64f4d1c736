/*
 * Compares the exact bytes a Writer puts into a memory stream with the expected ones. The two
 * tables share one test body: the first varies encoding and code page, the second the strings
 * themselves. The single tests after them cover the writer's state: no stream, reopening, a failed
 * open, copying, closing and a stream that refuses writes. Many of these look at the bytes while
 * the writer is still alive, so they also rely on each string reaching the stream without waiting
 * for Close.
 */
#include <gtest/gtest.h>

#include "quvutils/platform/codepage.h"
#include "textfile/text_file_access.h"

namespace {

using QuvTest::Bytes;
using QuvTest::Writer;

struct WriteCase {
  const char* name;
  CUnicodeFile::Encoding encoding;
  uint32_t code_page;
  bool write_bom;
  std::vector<std::u16string> strings;
  std::string bytes;
};

class Writing : public testing::TestWithParam<WriteCase> {};

TEST_P(Writing, WritesExactlyTheseBytes) {
  const WriteCase& c = GetParam();
  std::vector<uint8_t> bytes;
  {
    Writer writer(QuvUtils::MemStream::Create(bytes), c.encoding, c.code_page, c.write_bom);
    // Passing c_str() means that WriteString sees only a pointer and has to find the end by the
    // terminating NUL.
    for (const std::u16string& text : c.strings) writer.WriteString(text.c_str());
  }
  EXPECT_EQ(bytes, Bytes(c.bytes));
}

// Keeps NUL bytes in the expected text; building a string from the literal alone would stop at the
// first one.
std::string S(const char* bytes, size_t size) { return std::string(bytes, size); }

// The mark depends on both the flag and the encoding: Ansi writes none even when the flag is set.
// On page 1252, U+0100 becomes its best fit A, U+0410 has none and becomes a question mark, and
// U+20AC is the single byte 80. Literals are split after a hexadecimal escape where the next
// letter would otherwise be read as one more digit.
INSTANTIATE_TEST_SUITE_P(
    Encodings, Writing,
    testing::Values(
        WriteCase{"utf8_mark_then_text_whatever_the_page", CUnicodeFile::Utf8, 1252, true, {u"\u00E9"},
                  "\xEF\xBB\xBF\xC3\xA9"},
        WriteCase{"utf8_without_mark", CUnicodeFile::Utf8, 0, false, {u"a\U0001F600"}, "a\xF0\x9F\x98\x80"},
        WriteCase{"utf8_lone_surrogate_replaced", CUnicodeFile::Utf8, 0, false, {u"\xD800" "a"}, "\xEF\xBF\xBD" "a"},
        WriteCase{"utf16be_mark", CUnicodeFile::Utf16BE, 0, true, {u"A"}, S("\xFE\xFF\0A", 4)},
        WriteCase{"utf16le_mark", CUnicodeFile::Utf16LE, 0, true, {u"A"}, S("\xFF\xFE" "A\0", 4)},
        WriteCase{"utf16le_without_mark", CUnicodeFile::Utf16LE, 0, false, {u"\u20AC"}, "\xAC\x20"},
        WriteCase{"utf16_surrogates_as_they_are", CUnicodeFile::Utf16BE, 0, false, {u"\U0001F600"},
                  S("\xD8\x3D\xDE\x00", 4)},
        WriteCase{"ansi_never_has_a_mark", CUnicodeFile::Ansi, 1252, true, {u"\u00E9"}, "\xE9"},
        WriteCase{"ansi_best_fit_and_default", CUnicodeFile::Ansi, 1252, false, {u"\u0100\u0410\u20AC"}, "A?\x80"},
        WriteCase{"ansi_double_byte", CUnicodeFile::Ansi, 932, false, {u"\u3042a\uFF71"}, "\x82\xA0" "a\xB1"},
        WriteCase{"ansi_system_default_is_utf8_here", CUnicodeFile::Ansi, CP_ACP, false, {u"\u00E9"}, "\xC3\xA9"},
        // Two-byte pages end their text with a two-byte NUL, none of which
        // may reach the stream.
        WriteCase{"ansi_utf16le_page_strings_stay_aligned", CUnicodeFile::Ansi, 1200, false, {u"AB", u"C"},
                  S("A\0B\0C\0", 6)},
        WriteCase{"ansi_utf16be_page_strings_stay_aligned", CUnicodeFile::Ansi, 1201, false, {u"A", u"\u20AC"},
                  S("\0A\x20\xAC", 4)}),
    [](const auto& info) { return info.param.name; });

// The strings reach the stream with no line end added or changed. In the rows with an embedded NUL
// the array has five characters, but only ab is written, as 00 61 00 62 in UTF-16BE.
INSTANTIATE_TEST_SUITE_P(
    Strings, Writing,
    testing::Values(
        WriteCase{"no_line_end_is_added", CUnicodeFile::Utf8, 0, false, {u"a", u"b", u"c"}, "abc"},
        WriteCase{"line_ends_as_given_utf16le", CUnicodeFile::Utf16LE, 0, false, {u"a\r\n"},
                  S("a\0\r\0\n\0", 6)},
        WriteCase{"lone_lf_as_given", CUnicodeFile::Ansi, 1252, false, {u"a\n", u"b\r"}, "a\nb\r"},
        WriteCase{"empty_string_writes_nothing", CUnicodeFile::Utf16LE, 0, true, {u"", u""}, "\xFF\xFE"},
        WriteCase{"empty_narrow_string_writes_nothing", CUnicodeFile::Utf8, 0, false, {u""}, ""},
        WriteCase{"up_to_the_first_nul", CUnicodeFile::Utf16BE, 0, false, {std::u16string(u"ab\0cd", 5)},
                  S("\0a\0b", 4)},
        WriteCase{"narrow_up_to_the_first_nul", CUnicodeFile::Utf8, 0, false, {std::u16string(u"ab\0cd", 5)},
                  "ab"}),
    [](const auto& info) { return info.param.name; });

TEST(Writing, ANewWriterWritesNothingAndDoesNotFail) {
  Writer writer;
  writer.WriteString(u"text");
  // Neither a missing stream nor a null text may crash or throw.
  writer.WriteString(nullptr);
  EXPECT_EQ(writer.GetEncoding(), CUnicodeFile::Ansi);
}

TEST(Writing, ANewWriterOpensWithoutAMark) {
  std::vector<uint8_t> bytes;
  Writer writer;
  // This Open takes no mark flag, so the default writer's own setting applies, which is off.
  ASSERT_TRUE(writer.Open(QuvUtils::MemStream::Create(bytes), CUnicodeFile::Utf8));
  writer.WriteString(u"a");
  EXPECT_EQ(bytes, Bytes("a"));
}

TEST(Writing, OpenKeepsTheFlagAndWritesTheMarkOfTheNewEncoding) {
  std::vector<uint8_t> first, second;
  Writer writer(QuvUtils::MemStream::Create(first), CUnicodeFile::Utf8, 0, true);
  // The flag was set by the constructor and carries over, while the mark itself follows the new
  // encoding: EF BB BF in the first stream, FE FF in the second.
  ASSERT_TRUE(writer.Open(QuvUtils::MemStream::Create(second), CUnicodeFile::Utf16BE));
  writer.WriteString(u"A");
  EXPECT_EQ(first, Bytes("\xEF\xBB\xBF"));
  EXPECT_EQ(second, Bytes(std::string("\xFE\xFF\0A", 4)));
}

TEST(Writing, AFailedOpenKeepsTheEncoding) {
  std::vector<uint8_t> bytes;
  Writer writer(QuvUtils::MemStream::Create(bytes), CUnicodeFile::Utf16BE, 0, false);
  // The cast selects the stream overload. The encoding must not change to Utf8 before the open is
  // known to have worked.
  EXPECT_FALSE(writer.Open(static_cast<IStream*>(nullptr), CUnicodeFile::Utf8));
  EXPECT_EQ(writer.GetEncoding(), CUnicodeFile::Utf16BE);
}

TEST(Writing, TheMarkGoesWhereTheStreamStands) {
  std::vector<uint8_t> bytes = Bytes("head");
  QuvUtils::Stream stream = QuvUtils::MemStream::Create(bytes);
  // The position is moved to 4, behind the existing text, before the writer is built, because the
  // constructor writes the mark at once.
  stream.Seek(0, STREAM_SEEK_END);
  Writer writer(stream, CUnicodeFile::Utf8, 0, true);
  writer.WriteString(u"x");
  EXPECT_EQ(bytes, Bytes("head\xEF\xBB\xBF" "x"));
}

// Copies and assigned writers share the stream and its position, so each string lands after the
// previous one whichever writer sends it. The mark appears once: copying must not write it again.
TEST(Writing, CopiesAppendToOneStreamInTurn) {
  std::vector<uint8_t> bytes;
  Writer first(QuvUtils::MemStream::Create(bytes), CUnicodeFile::Utf16LE, 0, true);
  Writer second(first);
  first.WriteString(u"a");
  second.WriteString(u"b");
  Writer third;
  third = second;
  third.WriteString(u"c");
  EXPECT_EQ(bytes, Bytes(std::string("\xFF\xFE" "a\0b\0c\0", 8)));
}

TEST(Writing, AfterCloseNothingMoreIsWritten) {
  std::vector<uint8_t> bytes;
  Writer writer(QuvUtils::MemStream::Create(bytes), CUnicodeFile::Utf8, 0, false);
  writer.WriteString(u"a");
  writer.Close();
  writer.WriteString(u"b");
  EXPECT_EQ(bytes, Bytes("a"));
}

TEST(Writing, AReadOnlyStreamTakesNothingAndReportsNothing) {
  const std::vector<uint8_t> bytes = Bytes("fixed");
  Writer writer(QuvUtils::MemStream::Open(bytes), CUnicodeFile::Utf8, 0, true);
  writer.WriteString(u"more");
  EXPECT_EQ(bytes, Bytes("fixed"));
  // The refused mark and text do not move the position either.
  EXPECT_EQ(writer.GetPosition(), 0u);
}

}  // namespace

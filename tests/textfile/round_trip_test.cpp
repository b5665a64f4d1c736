/*
 * Writes three lines through a Writer into a byte vector, then opens the same vector with a Reader
 * and expects the same lines back. Each table row picks the encoding, the code page and whether a
 * mark is written, and both sides get the same page. A separate test covers characters that the
 * page cannot hold.
 */
#include <gtest/gtest.h>

#include "textfile/text_file_access.h"

namespace {

using QuvTest::Reader;
using QuvTest::Writer;

struct RoundTripCase {
  const char* name;
  CUnicodeFile::Encoding encoding;
  uint32_t code_page;
  bool write_bom;
  std::u16string text;  // lines joined by CR LF
};

class RoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, ReadsBackWhatWasWritten) {
  const RoundTripCase& c = GetParam();
  const std::vector<std::u16string> lines = {c.text, u"", c.text + c.text};
  std::vector<uint8_t> bytes;
  {
    Writer writer(QuvUtils::MemStream::Create(bytes), c.encoding, c.code_page, c.write_bom);
    for (const std::u16string& line : lines) writer.WriteString((line + u"\r\n").c_str());
  }
  Reader reader(QuvUtils::MemStream::Open(bytes), c.code_page);
  // Without a mark the reader reports Ansi, even for the row written as Utf8; there code page
  // 65001 decodes the bytes.
  EXPECT_EQ(reader.GetEncoding(), c.write_bom ? c.encoding : CUnicodeFile::Ansi);
  EXPECT_EQ(reader.ReadAll(), lines);
}

// U+0A0D and U+0D0A consist of the bytes 0A and 0D, so looking for line ends byte by byte would
// split the two UTF-16 rows inside a character.
INSTANTIATE_TEST_SUITE_P(
    Encodings, RoundTrip,
    testing::Values(
        RoundTripCase{"utf8_mark", CUnicodeFile::Utf8, 1252, true, u"h\u00E9llo \u20AC \U0001F600 \u65E5\u672C"},
        RoundTripCase{"utf8_no_mark_read_as_65001", CUnicodeFile::Utf8, 65001, false, u"\u00E9\U0001F600"},
        RoundTripCase{"utf16le_mark", CUnicodeFile::Utf16LE, 0, true, u"\u0A0D\u0D0A\U0001F600 text"},
        RoundTripCase{"utf16be_mark", CUnicodeFile::Utf16BE, 0, true, u"\u0A0D\u0D0A\U0001F600 text"},
        RoundTripCase{"cp1252", CUnicodeFile::Ansi, 1252, false, u"\u00E9\u20AC\u00FF\u0081"},
        RoundTripCase{"cp1251", CUnicodeFile::Ansi, 1251, false, u"\u041F\u0440\u0438\u0432\u0435\u0442"},
        RoundTripCase{"cp1253", CUnicodeFile::Ansi, 1253, false, u"\u039A\u03B1\u03BB\u03B7"},
        RoundTripCase{"cp874", CUnicodeFile::Ansi, 874, false, u"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35"},
        RoundTripCase{"cp932", CUnicodeFile::Ansi, 932, false, u"\u65E5\u672C\u8A9E\uFF71\u3042"},
        RoundTripCase{"cp936", CUnicodeFile::Ansi, 936, false, u"\u4F60\u597D\u4E16\u754C"},
        RoundTripCase{"cp949", CUnicodeFile::Ansi, 949, false, u"\uC548\uB155\uD558\uC138\uC694"},
        RoundTripCase{"cp950", CUnicodeFile::Ansi, 950, false, u"\u4F60\u597D\u4E16\u754C"},
        RoundTripCase{"iso8859_15", CUnicodeFile::Ansi, 28605, false, u"\u20AC\u0160\u017D"}),
    [](const auto& info) { return info.param.name; });

// What a page cannot hold comes back as its replacement, not as it was.
TEST(RoundTrip, UnmappableCharactersComeBackReplaced) {
  std::vector<uint8_t> bytes;
  {
    Writer writer(QuvUtils::MemStream::Create(bytes), CUnicodeFile::Ansi, 1252, false);
    // U+0100 becomes its best fit A, U+4E00 one question mark, and U+1F600 two, one for each half
    // of its surrogate pair.
    writer.WriteString(u"\u0100\u4E00\U0001F600\n");
  }
  Reader reader(QuvUtils::MemStream::Open(bytes), 1252);
  EXPECT_EQ(reader.ReadAll(), std::vector<std::u16string>{u"A???"});
}

}  // namespace

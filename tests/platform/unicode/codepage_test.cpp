/*
 * Checks the conversions between code page bytes and UTF-16 in both directions, first against
 * recorded answers in tab-separated tables, then against short hand-written cases for further
 * pages, aliases and arguments that must be refused. Decode and Encode carry the table and
 * character tests: they ask for the needed size, convert into a buffer of exactly that size and
 * hand back count, error and output together. The argument tests call the conversion functions
 * directly. The last error is state shared between calls, so it is cleared before a call whose
 * error is examined.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "quvutils/platform/codepage.h"
#include "quvutils/platform/errors.h"

namespace {

// ---------------------------------------------------------------------------
// Helpers for the recorded tables: bytes as hex, UTF-16 as "0061 00e9".

std::string FromHex(const std::string& hex) {
  std::string bytes;
  // Two digits make one byte, so "e261" gives E2 61; a lone digit at the end is dropped. Text that
  // is not hex makes std::stoi throw, which fails the test.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

std::string ToHex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  // The loop variable is unsigned so that a byte from 80 up shifts to an index of 8 to 15 instead
  // of a negative one. The digits are lower case because the results are compared as strings with
  // table cells.
  for (unsigned char byte : bytes) hex += {kDigits[byte >> 4], kDigits[byte & 15]};
  return hex;
}

// Units are separated by white space and taken one by one, so a surrogate pair is written as two
// units. An empty cell gives an empty string, which is what a failed conversion is compared with.
std::u16string FromUnits(const std::string& units) {
  std::u16string text;
  std::istringstream in(units);
  std::string unit;
  while (in >> unit) text.push_back(static_cast<char16_t>(std::stoi(unit, nullptr, 16)));
  return text;
}

// A file that cannot be opened gives no rows instead of an error, so callers must check the row
// count. Cells are kept as text, and an empty line becomes a row without cells.
std::vector<std::vector<std::string>> ReadTable(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::istringstream cellsIn(line);
    std::string cell;
    while (std::getline(cellsIn, cell, '\t')) cells.push_back(cell);
    // std::getline reports no cell after a final tab: "a", tab, "b", tab would give two cells
    // where the row has three. The missing empty one is added here, or the column counts checked
    // by the tests would not hold.
    if (!line.empty() && line.back() == '\t') cells.emplace_back();
    rows.push_back(cells);
  }
  return rows;
}

// The error is kept only when the result is 0; after a successful count it is set to 0, whatever
// the last error holds.
struct Decoding {
  int result;
  DWORD error;
  std::u16string text;
};

Decoding Decode(UINT code_page, const std::string& bytes, int count) {
  // Without this reset, an error left by an earlier call could pass for the answer of this one.
  SetLastError(0);
  const int needed = MultiByteToWideChar(code_page, 0, bytes.data(), count, nullptr, 0);
  Decoding decoding{needed, needed == 0 ? GetLastError() : 0, {}};
  if (needed > 0) {
    decoding.text.resize(static_cast<size_t>(needed));
    // The buffer has exactly the size the counting call asked for, so this also checks that
    // counting and converting agree on the length.
    EXPECT_EQ(MultiByteToWideChar(code_page, 0, bytes.data(), count, decoding.text.data(), needed), needed);
  }
  return decoding;
}

struct Encoding {
  int result;
  DWORD error;
  std::string bytes;
};

// The count is in UTF-16 units; -1 makes the call run to the terminator that c_str() supplies, and
// the NUL is then part of the result. No default character and no used flag are passed, since
// UTF-8 and UTF-16 pages refuse one or the other and this helper serves those pages too.
Encoding Encode(UINT code_page, const std::u16string& text, int count) {
  SetLastError(0);
  const int needed = WideCharToMultiByte(code_page, 0, text.c_str(), count, nullptr, 0, nullptr, nullptr);
  Encoding encoding{needed, needed == 0 ? GetLastError() : 0, {}};
  if (needed > 0) {
    encoding.bytes.resize(static_cast<size_t>(needed));
    EXPECT_EQ(WideCharToMultiByte(code_page, 0, text.c_str(), count, encoding.bytes.data(), needed, nullptr, nullptr),
              needed);
  }
  return encoding;
}

// Where the reference machine's UTF-8 decoder contradicts itself: a lead
// byte whose sequence runs past the end of the input swallows the rest
// there (e2 61 gives one U+FFFD), while the same cut followed by more bytes
// keeps them (e2 61 62 gives U+FFFD a b). The platform keeps them in both.
const std::map<std::string, std::u16string> kUtf8BeyondReference = {
    {"e261", u"\uFFFDa"},
    {"f09f61", u"\uFFFDa"},
    {"f0c3a9", u"\uFFFD\u00E9"},
    {"e041", u"\uFFFDA"},         {"e241", u"\uFFFDA"}, {"e441", u"\uFFFDA"}, {"e641", u"\uFFFDA"},
    {"e841", u"\uFFFDA"},         {"ea41", u"\uFFFDA"}, {"ec41", u"\uFFFDA"}, {"ee41", u"\uFFFDA"},
    {"f041", u"\uFFFDA"},         {"f241", u"\uFFFDA"}, {"f441", u"\uFFFDA"},
};

TEST(MultiByteToWideChar, AnswersAsThePlatformForEveryRecordedInput) {
  const auto rows = ReadTable("data/MultiByteToWideChar.tsv");
  // A missing or truncated table would otherwise pass, as the loop would have little or nothing to
  // compare.
  ASSERT_GT(rows.size(), 1000u);
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 6u);
    const UINT code_page = static_cast<UINT>(std::stoul(row[0]));
    const std::string bytes = FromHex(row[2]);
    const Decoding got = Decode(code_page, bytes, static_cast<int>(bytes.size()));
    SCOPED_TRACE("code page " + row[0] + ", bytes " + row[2]);
    // The lookup uses the hex text of the cell, so the keys of the map must be spelled as in the
    // table. For other code pages the end iterator stands for no departure.
    const auto departure = code_page == CP_UTF8 ? kUtf8BeyondReference.find(row[2]) : kUtf8BeyondReference.end();
    if (departure != kUtf8BeyondReference.end()) {
      // Only the text is compared here, because the recorded count belongs to the reference's
      // answer: for e261 it gives one unit, while two are expected.
      EXPECT_EQ(got.text, departure->second);
      continue;
    }
    EXPECT_EQ(got.result, std::stoi(row[3]));
    EXPECT_EQ(got.error, std::stoul(row[4]));
    EXPECT_EQ(got.text, FromUnits(row[5]));
  }
}

TEST(WideCharToMultiByte, AnswersAsThePlatformForEveryRecordedInput) {
  const auto rows = ReadTable("data/WideCharToMultiByte.tsv");
  ASSERT_GT(rows.size(), 1000u);
  for (const auto& row : rows) {
    // Column 0 is the code page and column 2 the input. Columns 3 to 5 hold result, error and
    // bytes for an explicit length, columns 6 to 8 the same for a terminated input.
    ASSERT_EQ(row.size(), 9u);
    const UINT code_page = static_cast<UINT>(std::stoul(row[0]));
    const std::u16string text = FromUnits(row[2]);
    SCOPED_TRACE("code page " + row[0] + ", units " + row[2]);
    const Encoding counted = Encode(code_page, text, static_cast<int>(text.size()));
    EXPECT_EQ(counted.result, std::stoi(row[3]));
    EXPECT_EQ(counted.error, std::stoul(row[4]));
    EXPECT_EQ(ToHex(counted.bytes), row[5]);
    // With -1 the conversion would stop at the first NUL inside the text, so such a row has no
    // terminated answer to compare.
    if (row[6].empty()) continue;  // the input holds a NUL
    const Encoding terminated = Encode(code_page, text, -1);
    EXPECT_EQ(terminated.result, std::stoi(row[6]));
    EXPECT_EQ(terminated.error, std::stoul(row[7]));
    EXPECT_EQ(ToHex(terminated.bytes), row[8]);
  }
}

// ---------------------------------------------------------------------------
// Pages and cases the recorded tables leave out.

struct PageCase {
  const char* name;
  UINT code_page;
  std::string bytes;
  std::u16string text;
};

class DecodingCases : public testing::TestWithParam<PageCase> {};

TEST_P(DecodingCases, GiveThePlatformsCharacters) {
  const PageCase& c = GetParam();
  EXPECT_EQ(Decode(c.code_page, c.bytes, static_cast<int>(c.bytes.size())).text, c.text);
}

// The double-byte rows fix what happens to broken pairs. In page 932 the bytes 82 20 7A give
// U+30FB and z, so the invalid trail 20 is consumed with its lead, whereas in 82 00 7A the NUL
// survives. The row with the NUL needs explicit lengths, since a plain literal would end there.
INSTANTIATE_TEST_SUITE_P(
    Pages, DecodingCases,
    testing::Values(
        PageCase{"cp874_thai_and_private_use", 874, "\xA1\xDB\xFF", u"\u0E01\uF8C1\uF8C8"},
        PageCase{"cp1253_greek_holes", 1253, "\xC1\xAA\x81", u"\u0391\uF8F9\u0081"},
        PageCase{"cp1254_turkish", 1254, "\xD0\xFD", u"\u011E\u0131"},
        PageCase{"cp1255_hebrew_point", 1255, "\xE0\xCA\xD9", u"\u05D0\u05BA\uF88D"},
        PageCase{"cp1256_arabic", 1256, "\xC7\x81", u"\u0627\u067E"},
        PageCase{"cp1257_baltic_holes", 1257, "\xC0\xA1", u"\u0104\uF8FC"},
        PageCase{"cp1258_vietnamese", 1258, "\xC3\xDD\xDE", u"\u0102\u01AF\u0303"},
        PageCase{"cp850_latin", 850, "\x82\xD5", u"\u00E9\u0131"},
        PageCase{"iso8859_7_platform_table", 28597, "\xA1\xA4\xC1", u"\u02BD\uF7C2\u0391"},
        PageCase{"iso8859_8_hebrew", 28598, "\xAF\xE0\xFD", u"\u203E\u05D0\uF7BF"},
        PageCase{"iso8859_15_euro", 28605, "\xA4", u"\u20AC"},
        PageCase{"koi8_u", 21866, "\xAE\xC1", u"\u045E\u0430"},
        PageCase{"cp932_pair_then_cut_lead", 932, "\x82\xA0\x82", u"\u3042\u30FB"},
        PageCase{"cp932_invalid_trail_taken_along", 932, "\x82\x20z", u"\u30FBz"},
        PageCase{"cp932_lead_before_nul", 932, std::string("\x82\0z", 3), std::u16string(u"\u30FB\0z", 3)},
        PageCase{"cp932_half_width_and_holes", 932, "\xB1\xA0\xFD", u"\uFF71\uF8F0\uF8F1"},
        PageCase{"cp936_pair_and_lone_lead", 936, "\xC4\xE3\xC4", u"\u4F60?"},
        PageCase{"cp936_user_defined_area", 936, "\xAA\xA1", u"\uE000"},
        PageCase{"cp949_hangul", 949, "\xB0\xA1", u"\uAC00"},
        PageCase{"cp950_big5", 950, "\xA4\x40\xA4", u"\u4E00?"},
        PageCase{"cp950_user_defined_area", 950, "\x81\x40", u"\uEEB8"}),
    [](const auto& info) { return info.param.name; });

class EncodingCases : public testing::TestWithParam<PageCase> {};

TEST_P(EncodingCases, GiveThePlatformsBytes) {
  const PageCase& c = GetParam();
  EXPECT_EQ(ToHex(Encode(c.code_page, c.text, static_cast<int>(c.text.size())).bytes), ToHex(c.bytes));
}

// Best fit means a similar character replaces one the page lacks: in 1252, U+0100 becomes A and
// U+221E becomes 8, while U+0410 has no fit and becomes a question mark. The default is applied
// per unit, so U+1F600, a surrogate pair, gives two.
INSTANTIATE_TEST_SUITE_P(
    Pages, EncodingCases,
    testing::Values(PageCase{"cp1252_best_fit", 1252, "AaL-8 ?", u"\u0100\u0101\u0141\u2010\u221E\u3000\u0410"},
                    PageCase{"cp1250_best_fit", 1250, "!Y", u"\u00A1\u00A5"},
                    PageCase{"cp1251_latin_best_fit", 1251, "AE\xC0", u"\u00C0\u00C9\u0410"},
                    PageCase{"cp874_private_use_back", 874, "\xDB", u"\uF8C1"},
                    PageCase{"iso8859_1_best_fit", 28591, "Ac?", u"\u0100\u0107\u0410"},
                    PageCase{"cp437_box_and_best_fit", 437, "\xC9\x63", u"\u2554\u00A9"},
                    PageCase{"ascii_drops_accents", 20127, "e?", u"\u00E9\u4E00"},
                    PageCase{"cp932_best_fit", 932, "e\x5C\x82\xA0", u"\u00E9\u00A5\u3042"},
                    PageCase{"cp936_best_fit_to_a_pair", 936, "\xA8\xA1\xC4\xE3", u"\u0100\u4F60"},
                    PageCase{"cp949_hangul", 949, "\xB0\xA1", u"\uAC00"},
                    PageCase{"cp950_big5", 950, "\xA4\x40", u"\u4E00"},
                    PageCase{"surrogates_one_default_each", 1252, "??", u"\U0001F600"}),
    [](const auto& info) { return info.param.name; });

// Every byte of a single-byte page comes back as itself, except where the
// page gives two bytes one character.
TEST(CodePages, SingleBytePagesRoundTripEveryByte) {
  for (UINT code_page : {874u, 1250u, 1251u, 1252u, 1253u, 1254u, 1255u, 1256u, 1257u, 1258u, 437u, 850u, 28591u,
                         28592u, 28593u, 28594u, 28595u, 28596u, 28597u, 28598u, 28599u, 28603u, 28605u}) {
    std::string all(256, '\0');
    for (int byte = 0; byte < 256; ++byte) all[static_cast<size_t>(byte)] = static_cast<char>(byte);
    const Decoding decoded = Decode(code_page, all, 256);
    // This must stop the test on failure: Encode below is told to read 256 units, which a shorter
    // text would not have.
    ASSERT_EQ(decoded.result, 256) << code_page;
    EXPECT_EQ(ToHex(Encode(code_page, decoded.text, 256).bytes), ToHex(all)) << code_page;
  }
}

// U+1F600 is the pair D83D DE00, so the text has four units and eight bytes. Only the byte order
// within each unit differs between the two pages; the pair keeps its order.
TEST(CodePages, Utf16CodePagesMoveUnitsAsBytes) {
  const std::u16string text = u"A\u00E9\U0001F600";
  EXPECT_EQ(ToHex(Encode(CP_UTF16LE, text, 4).bytes), "4100e9003dd800de");
  EXPECT_EQ(ToHex(Encode(CP_UTF16BE, text, 4).bytes), "004100e9d83dde00");
  EXPECT_EQ(Decode(CP_UTF16LE, FromHex("4100e9003dd800de"), 8).text, text);
  EXPECT_EQ(Decode(CP_UTF16BE, FromHex("004100e9d83dde00"), 8).text, text);
  // A last odd byte is not lost without a trace.
  EXPECT_EQ(Decode(CP_UTF16LE, FromHex("410042"), 3).text, u"A\uFFFD");
}

// C3 A9 is one character in UTF-8 but two in a single-byte page such as 1252, so a lone U+00E9
// shows that each alias leads to UTF-8.
TEST(CodePages, SystemDefaultIsUtf8InTheCLocale) {
  EXPECT_EQ(GetACP(), CP_UTF8);
  for (UINT code_page : {CP_ACP, CP_OEMCP, CP_MACCP, CP_THREAD_ACP})
    EXPECT_EQ(Decode(code_page, "\xC3\xA9", 2).text, u"\u00E9") << code_page;
}

TEST(CodePages, KnowsWhichPagesItHas) {
  for (UINT code_page : {874u, 932u, 936u, 949u, 950u, 1252u, 20127u, 28605u, 65001u, 1200u, 1201u})
    EXPECT_TRUE(IsValidCodePage(code_page)) << code_page;
  // 0 is CP_ACP, which the conversions accept as an alias although it is not a valid page number
  // here. 12345 and 28600 are also refused by the conversion tests below.
  for (UINT code_page : {0u, 42u, 12000u, 12345u, 28600u, 54936u, 65000u})
    EXPECT_FALSE(IsValidCodePage(code_page)) << code_page;
}

// ---------------------------------------------------------------------------
// Argument checks.

TEST(MultiByteToWideChar, RefusesBadArguments) {
  char16_t out[8];
  struct Case {
    const char* name;
    UINT code_page;
    DWORD flags;
    const char* in;
    int in_count;
    char16_t* out;
    int out_count;
    DWORD error;
  };
  const char text[] = "abc";
  // Each row spoils one argument and keeps the others valid, so the error can be traced to it. A
  // length of -1 is legal, which makes -2 the first one refused. Bad flags have an error of their
  // own.
  const Case cases[] = {
      {"null input", CP_UTF8, 0, nullptr, 3, out, 8, ERROR_INVALID_PARAMETER},
      {"empty input", CP_UTF8, 0, text, 0, out, 8, ERROR_INVALID_PARAMETER},
      {"length below -1", 1252, 0, text, -2, out, 8, ERROR_INVALID_PARAMETER},
      {"negative output size", CP_UTF8, 0, text, 3, out, -1, ERROR_INVALID_PARAMETER},
      {"output size without buffer", CP_UTF8, 0, text, 3, nullptr, 8, ERROR_INVALID_PARAMETER},
      {"unknown code page", 12345, 0, text, 3, out, 8, ERROR_INVALID_PARAMETER},
      {"page the platform lacks", 28600, 0, text, 3, out, 8, ERROR_INVALID_PARAMETER},
      {"flags", CP_UTF8, 8, text, 3, out, 8, ERROR_INVALID_FLAGS},
      {"buffer too small", CP_UTF8, 0, text, 3, out, 2, ERROR_INSUFFICIENT_BUFFER},
      {"buffer too small, table page", 932, 0, text, 3, out, 2, ERROR_INSUFFICIENT_BUFFER},
  };
  for (const Case& c : cases) {
    // Many rows expect the same error, so without the reset a call that failed without setting one
    // would pass on the value left by the row before.
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(c.code_page, c.flags, c.in, c.in_count, c.out, c.out_count), 0) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
}

TEST(MultiByteToWideChar, CountsTheTerminatorOfAnUncountedInput) {
  // Filling with x makes sure the NUL found at index 2 was written by the call and was not there
  // before.
  char16_t out[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "ab", -1, out, 4), 3);
  EXPECT_EQ(std::u16string(out, 3), std::u16string(u"ab\0", 3));
}

TEST(MultiByteToWideChar, RefusesOverlappingBuffers) {
  // The buffer is aligned because it is also used as UTF-16 output. Its 16 bytes hold the 8 units
  // announced, more than the 4 needed, so size cannot be the reason for the refusal. Widening in
  // place would overwrite input bytes before they are read.
  alignas(char16_t) char buffer[16] = "abcd";
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, buffer, 4, reinterpret_cast<char16_t*>(buffer), 8), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(WideCharToMultiByte, RefusesBadArguments) {
  char out[8];
  const char16_t text[] = u"abc";
  BOOL used = FALSE;
  struct Case {
    const char* name;
    UINT code_page;
    const char16_t* in;
    int in_count;
    int out_count;
    const char* default_char;
    BOOL* used_default;
    DWORD error;
  };
  // UTF-8 and UTF-16 can express any character, so asking for a default character or for the used
  // flag is an error there, even though plain text like this would never need a default.
  const Case cases[] = {
      {"null input", 1252, nullptr, 3, 8, nullptr, nullptr, ERROR_INVALID_PARAMETER},
      {"empty input", 1252, text, 0, 8, nullptr, nullptr, ERROR_INVALID_PARAMETER},
      {"negative output size", 1252, text, 3, -1, nullptr, nullptr, ERROR_INVALID_PARAMETER},
      {"unknown code page", 12345, text, 3, 8, nullptr, nullptr, ERROR_INVALID_PARAMETER},
      {"default character with UTF-8", CP_UTF8, text, 3, 8, "?", nullptr, ERROR_INVALID_PARAMETER},
      {"used flag with UTF-16", CP_UTF16LE, text, 3, 8, nullptr, &used, ERROR_INVALID_PARAMETER},
      {"buffer too small", CP_UTF8, text, 3, 2, nullptr, nullptr, ERROR_INSUFFICIENT_BUFFER},
      {"buffer too small, table page", 936, text, 3, 2, nullptr, nullptr, ERROR_INSUFFICIENT_BUFFER},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(c.code_page, 0, c.in, c.in_count, out, c.out_count, c.default_char, c.used_default),
              0)
        << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
}

TEST(WideCharToMultiByte, UsesTheGivenDefaultCharacterAndSaysSo) {
  char out[8] = {};
  BOOL used = FALSE;
  // U+0100 has a best fit in 1252, which is no use of the default.
  EXPECT_EQ(WideCharToMultiByte(1252, 0, u"\u0100", 1, out, 8, "*", &used), 1);
  EXPECT_EQ(out[0], 'A');
  EXPECT_EQ(used, FALSE);
  // U+0410 has neither a place nor a best fit in 1252, so the given character stands in and the
  // flag turns TRUE.
  EXPECT_EQ(WideCharToMultiByte(1252, 0, u"a\u0410", 2, out, 8, "*", &used), 2);
  EXPECT_EQ(std::string(out, 2), "a*");
  EXPECT_EQ(used, TRUE);
  // A double-byte default character in a double-byte page.
  EXPECT_EQ(WideCharToMultiByte(932, 0, u"\u0410\u4E02", 2, out, 8, "\x81\x48", &used), 4);
  // U+0410 exists in page 932 as 84 40, while U+4E02 does not and takes the default 81 48, so two
  // units give four bytes.
  EXPECT_EQ(ToHex(std::string(out, 4)), "84408148");
}

}  // namespace

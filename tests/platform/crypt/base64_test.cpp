/*
 * Tests the conversion of bytes to Base64 text and back. Encode and Decode make the two calls a
 * user of these functions makes, first with a null buffer to learn the size and then with a buffer
 * of that size, and record both answers. Two tests hold these records against reference tables
 * loaded from data files. The others use worked cases for padding, line breaks, header lines,
 * short buffers and refused arguments.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/byte_hex.h"
#include "support/reference_table.h"
#include "quvutils/platform/crypt.h"
#include "quvutils/platform/errors.h"

namespace {

using QuvTest::BytesFromHex;
using QuvTest::HexFromBytes;
using QuvTest::ReferenceTable;

// Not a character of Base64 text, so a place the call left unwritten stands out in the buffer.
constexpr char16_t kFill = u'\x2222';

// The two counts differ by the terminator: size, from the first call, includes the NUL, while
// chars, from the second, leaves it out.
struct Encoded {
  BOOL size_ret = FALSE;
  DWORD size = 0;
  BOOL ret = FALSE;
  DWORD chars = 0;
  std::u16string buffer;  // the whole buffer after the call
};

Encoded Encode(const std::vector<uint8_t>& bytes, DWORD flags) {
  Encoded e;
  e.size_ret = CryptBinaryToStringW(bytes.data(), static_cast<DWORD>(bytes.size()), flags, nullptr, &e.size);
  if (!e.size_ret) return e;
  e.buffer.assign(e.size, kFill);
  // The count is the capacity on the way in and the length on the way out, so a copy is passed and
  // size keeps the first answer.
  e.chars = e.size;
  e.ret = CryptBinaryToStringW(bytes.data(), static_cast<DWORD>(bytes.size()), flags, e.buffer.data(), &e.chars);
  return e;
}

std::u16string EncodeText(const std::vector<uint8_t>& bytes, DWORD flags) {
  const Encoded e = Encode(bytes, flags);
  EXPECT_TRUE(e.ret);
  return e.buffer.substr(0, e.chars);
}

struct Decoded {
  BOOL size_ret = FALSE;
  DWORD size_error = 0;
  DWORD size = 0;
  // Both fields start at a marker that Unset prints as "unset", which tells a call that stored
  // nothing from one that stored 0.
  DWORD skip = 0xEEEE;
  DWORD flags = 0xEEEE;
  BOOL ret = FALSE;
  DWORD error = 0;
  std::vector<uint8_t> bytes;
};

Decoded Decode(const std::u16string& text, DWORD flags = CRYPT_STRING_BASE64) {
  Decoded d;
  // Cleared first, so that an error left by an earlier call is not taken for this one's.
  SetLastError(0);
  // Length 0 means that the text runs up to its NUL.
  d.size_ret = CryptStringToBinaryW(text.c_str(), 0, flags, nullptr, &d.size, &d.skip, &d.flags);
  d.size_error = d.size_ret ? 0 : GetLastError();
  // With size 0 the vector may hand out a null pointer, and the second call is then a size query
  // again.
  d.bytes.assign(d.size, 0);
  DWORD size = d.size;
  SetLastError(0);
  d.ret = CryptStringToBinaryW(text.c_str(), 0, flags, d.bytes.data(), &size, nullptr, nullptr);
  d.error = d.ret ? 0 : GetLastError();
  // A failed call leaves no bytes here, so partial output never reaches a comparison.
  d.bytes.resize(d.ret ? size : 0);
  return d;
}

std::string Unset(DWORD value) { return value == 0xEEEE ? "unset" : std::to_string(value); }

TEST(CryptBinaryToStringW, AnswersAsThePlatformForEveryLength) {
  const ReferenceTable table("data/CryptBinaryToStringW.tsv");
  for (const auto& row : table.Rows()) {
    SCOPED_TRACE("line " + std::to_string(row.line) + ", " + row["input_len"] + " bytes");
    const std::vector<uint8_t> input = BytesFromHex(row["input_hex"]);
    ASSERT_EQ(input.size(), std::stoul(row["input_len"]));
    const Encoded got = Encode(input, CRYPT_STRING_BASE64);
    EXPECT_EQ(got.size_ret, std::stoi(row["size_ret"]));
    EXPECT_EQ(got.size, row.Number("size_chars"));
    EXPECT_TRUE(got.ret);
    std::u16string expected = row.Text("text");
    if (row["wine_defect"] == "1") {
      // The reference leaves out the break before the last group; the
      // size it asked for is right, and tells what belongs there.
      expected = expected.substr(0, expected.find(u'\0'));
      // The text ends in a group of four characters and its own CR LF, so the missing break
      // belongs six characters before the end.
      expected.insert(expected.size() - 6, u"\r\n");
      ASSERT_EQ(expected.size() + 1, row.Number("size_chars"));
    } else {
      EXPECT_EQ(got.chars, row.Number("chars"));
    }
    EXPECT_EQ(got.buffer.substr(0, got.chars), expected);
    // The range check comes first, because a count equal to the buffer's size leaves no place
    // where a NUL could stand.
    const bool nul = got.chars < got.buffer.size() && got.buffer[got.chars] == u'\0';
    EXPECT_EQ(nul, row["terminator"] == "nul" || row["wine_defect"] == "1");
  }
}

TEST(CryptStringToBinaryW, AnswersAsThePlatform) {
  const ReferenceTable table("data/CryptStringToBinaryW.tsv");
  for (const auto& row : table.Rows()) {
    SCOPED_TRACE("line " + std::to_string(row.line) + ": " + row["text"]);
    const Decoded got = Decode(row.Text("text"));
    EXPECT_EQ(got.size_ret, std::stoi(row["size_ret"]));
    EXPECT_EQ(got.size_error, row.Number("size_error"));
    EXPECT_EQ(got.size, row.Number("size_bytes"));
    EXPECT_EQ(Unset(got.skip), row["size_skip"]);
    EXPECT_EQ(Unset(got.flags), row["size_flags"]);
    EXPECT_EQ(got.ret, std::stoi(row["ret"]));
    EXPECT_EQ(got.error, row.Number("error"));
    EXPECT_EQ(HexFromBytes(got.bytes), row["output_hex"]);
  }
}

TEST(CryptStringToBinaryW, PaddingThatLeavesAGroupHalfDoneFails) {
  struct Case {
    std::u16string text;
    bool ok;
    std::string hex;
  };
  // "YQ=" has one of the two padding characters it needs and fails, while "YWI" with none at all
  // is accepted. Text after complete padding is ignored, so "YQ==QUJD" gives one byte. In "YR=="
  // the R sets a bit beyond the first byte, which is dropped, so the result is still 61.
  const Case cases[] = {
      {u"YQ=", false, ""},   {u"YWI", true, "6162"}, {u"YQ==QUJD", true, "61"},
      {u"YR==", true, "61"}, {u"YWJj", true, "616263"}, {u"Y W J j", true, "616263"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    const Decoded got = Decode(c.text);
    EXPECT_EQ(got.ret, c.ok ? TRUE : FALSE);
    if (c.ok) {
      EXPECT_EQ(HexFromBytes(got.bytes), c.hex);
    } else {
      EXPECT_EQ(got.error, ERROR_INVALID_DATA);
    }
  }
}

TEST(Base64, EveryLengthReadsBackThroughEveryLineBreakForm) {
  for (const DWORD modifier : {DWORD{0}, CRYPT_STRING_NOCR, CRYPT_STRING_NOCRLF}) {
    // A line of 64 characters holds 48 bytes, so 200 bytes run over four full lines and into a
    // fifth.
    for (size_t length = 0; length <= 200; ++length) {
      std::vector<uint8_t> bytes(length);
      // 37 is odd, so no value repeats within 200 bytes, and adding the length gives each length
      // other data.
      for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + length);
      const std::u16string text = EncodeText(bytes, CRYPT_STRING_BASE64 | modifier);
      SCOPED_TRACE("modifier " + std::to_string(modifier) + ", length " + std::to_string(length));
      // With no modifier the set is empty and nothing can be found, so the check has effect only
      // for the other two forms.
      const size_t forbidden = text.find_first_of(modifier == CRYPT_STRING_NOCRLF ? u"\r\n"
                                                  : modifier == CRYPT_STRING_NOCR ? u"\r"
                                                                                  : u"");
      EXPECT_EQ(forbidden, std::u16string::npos);
      const Decoded back = Decode(text);
      EXPECT_TRUE(back.ret);
      EXPECT_EQ(back.bytes, bytes);
    }
  }
}

TEST(Base64, LineBreaksComeAfterEverySixtyFourCharacters) {
  // Two lines take 48 bytes each; the four left over encode as "////" and "/w==", which make the
  // short last line.
  const std::vector<uint8_t> bytes(100, 0xFF);
  EXPECT_EQ(EncodeText(bytes, CRYPT_STRING_BASE64 | CRYPT_STRING_NOCR),
            std::u16string(64, u'/') + u"\n" + std::u16string(64, u'/') + u"\n/////w==\n");
}

TEST(Base64, HeaderFormatsFrameTheBodyAndReadBack) {
  struct Case {
    DWORD format;
    std::u16string label;
  };
  const Case cases[] = {{CRYPT_STRING_BASE64HEADER, u"CERTIFICATE"},
                        {CRYPT_STRING_BASE64REQUESTHEADER, u"NEW CERTIFICATE REQUEST"},
                        {CRYPT_STRING_BASE64X509CRLHEADER, u"X509 CRL"}};
  const std::vector<uint8_t> bytes = {'A', 'B', 'C'};
  for (const Case& c : cases) {
    const std::u16string text = EncodeText(bytes, c.format);
    EXPECT_EQ(text, u"-----BEGIN " + c.label + u"-----\r\nQUJD\r\n-----END " + c.label + u"-----\r\n");
    // "junk" and its CR LF are six characters, the number that skip must report.
    const std::u16string prefixed = u"junk\r\n" + text;
    for (const DWORD read_as : {c.format, CRYPT_STRING_BASE64_ANY}) {
      const Decoded back = Decode(prefixed, read_as);
      EXPECT_TRUE(back.ret);
      EXPECT_EQ(back.bytes, bytes);
      EXPECT_EQ(back.skip, 6u);
      // CRYPT_STRING_BASE64_ANY answers with the certificate format whatever the label says, so a
      // request or a CRL cannot be told apart by these flags.
      EXPECT_EQ(back.flags, read_as == CRYPT_STRING_BASE64_ANY ? CRYPT_STRING_BASE64HEADER : c.format);
    }
  }
  // Without line breaks in the body, the END line still starts a line.
  EXPECT_EQ(EncodeText(bytes, CRYPT_STRING_BASE64HEADER | CRYPT_STRING_NOCRLF),
            u"-----BEGIN CERTIFICATE-----\r\nQUJD\r\n-----END CERTIFICATE-----\r\n");
}

TEST(Base64, HeaderFormatsWantTheirHeaderAndAnyTakesPlainText) {
  const Decoded missing = Decode(u"QUJD", CRYPT_STRING_BASE64HEADER);
  EXPECT_FALSE(missing.ret);
  EXPECT_EQ(missing.error, ERROR_INVALID_DATA);
  const Decoded any = Decode(u"QUJD", CRYPT_STRING_BASE64_ANY);
  EXPECT_TRUE(any.ret);
  EXPECT_EQ(HexFromBytes(any.bytes), "414243");
  EXPECT_EQ(any.flags, CRYPT_STRING_BASE64);
  EXPECT_EQ(any.skip, 0u);
}

TEST(Base64, BuffersTooSmallAskForMore) {
  const std::vector<uint8_t> bytes = {1, 2, 3, 4};
  char16_t text[8];
  DWORD chars = 10;  // the text needs 10 with its NUL
  EXPECT_TRUE(CryptBinaryToStringW(bytes.data(), 4, CRYPT_STRING_BASE64, nullptr, &chars));
  // Four bytes give "AQIDBA==" and CR LF, ten characters, and the NUL makes eleven. The value
  // passed in does not matter when the buffer is null.
  EXPECT_EQ(chars, 11u);
  chars = 8;
  EXPECT_FALSE(CryptBinaryToStringW(bytes.data(), 4, CRYPT_STRING_BASE64, text, &chars));
  EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
  // The failed call still stores the full size, so a caller can allocate that much and try again.
  EXPECT_EQ(chars, 11u);

  BYTE out[2];
  DWORD size = sizeof out;
  EXPECT_FALSE(CryptStringToBinaryW(u"AQIDBA==", 0, CRYPT_STRING_BASE64, out, &size, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
}

TEST(Base64, ExplicitLengthStopsBeforeTheNul) {
  BYTE out[8];
  DWORD size = sizeof out;
  // Only the first four characters are read, giving three bytes; the whole text would give six.
  EXPECT_TRUE(CryptStringToBinaryW(u"QUJDQUJD", 4, CRYPT_STRING_BASE64, out, &size, nullptr, nullptr));
  EXPECT_EQ(size, 3u);
}

TEST(Base64, FormatsNotOnOfferAndMissingPointersAreRefused) {
  const BYTE byte = 0;
  DWORD size = 0;
  for (const DWORD format : {CRYPT_STRING_BINARY, CRYPT_STRING_HEX, CRYPT_STRING_HEXRAW, CRYPT_STRING_ANY}) {
    SetLastError(0);
    // An unsupported format is refused even when only the size is asked for.
    EXPECT_FALSE(CryptBinaryToStringW(&byte, 1, format, nullptr, &size));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(CryptStringToBinaryW(u"00", 0, format, nullptr, &size, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  EXPECT_FALSE(CryptBinaryToStringW(&byte, 1, CRYPT_STRING_BASE64, nullptr, nullptr));
  EXPECT_FALSE(CryptBinaryToStringW(nullptr, 1, CRYPT_STRING_BASE64, nullptr, &size));
  EXPECT_FALSE(CryptStringToBinaryW(nullptr, 0, CRYPT_STRING_BASE64, nullptr, &size, nullptr, nullptr));
  EXPECT_FALSE(CryptStringToBinaryW(u"QUJD", 0, CRYPT_STRING_BASE64, nullptr, nullptr, nullptr, nullptr));
}

}  // namespace

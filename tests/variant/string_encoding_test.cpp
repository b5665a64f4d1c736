// The two string forms: byte-counted (BSTR, also inside values) and
// character-counted (wide strings).
#include <gtest/gtest.h>

#include <string>

#include "variant_support.h"

namespace {

using namespace QuvTest;
using QuvUtils::MemStream;
using QuvUtils::VariantStream;

// Writes a bare BSTR, which has no VARTYPE in front of its length. The check is an EXPECT because
// the ASSERT macros cannot be used in a function that returns a value.
Bytes WrittenBstr(BSTR text) {
  Bytes bytes;
  VariantStream stream(MemStream::Create(bytes));
  EXPECT_EQ(stream.Write(text), S_OK);
  return bytes;
}

// The same two characters are counted as 4 in the BSTR form and as 2 in the wide string form,
// while the text bytes are equal. A reader that mixes up the forms would therefore take half or
// twice the text.
TEST(VariantStrings, ByteCountedAndCharacterCountedForms) {
  QuvUtils::ScopedBstr ab(SysAllocString(u"ab"));
  Variant value;
  value->vt = VT_BSTR;
  value->bstrVal = SysAllocString(u"ab");
  EXPECT_EQ(HexOf(Encode(*value).bytes), "08 00 04 00 00 00 61 00 62 00");
  EXPECT_EQ(HexOf(WrittenBstr(ab.Get())), "04 00 00 00 61 00 62 00");

  Bytes bytes;
  VariantStream stream(MemStream::Create(bytes));
  ASSERT_EQ(stream.Write(std::u16string(u"ab")), S_OK);
  EXPECT_EQ(HexOf(bytes), "02 00 00 00 61 00 62 00");
}

TEST(VariantStrings, NullAndEmptyAreLengthZeroAndReadBackEmptyNotNull) {
  QuvUtils::ScopedBstr empty(SysAllocString(u""));
  EXPECT_EQ(HexOf(WrittenBstr(nullptr)), "00 00 00 00");
  EXPECT_EQ(HexOf(WrittenBstr(empty.Get())), "00 00 00 00");

  Variant value;
  value->vt = VT_BSTR;
  value->bstrVal = nullptr;
  EXPECT_EQ(HexOf(Encode(*value).bytes), "08 00 00 00 00 00");

  Variant back;
  ASSERT_EQ(Decode(Hex("08 00 00 00 00 00"), *back), S_OK);
  ASSERT_EQ(back->vt, VT_BSTR);
  // SysStringLen also answers 0 for a null BSTR, so the length check below could not tell null
  // from empty by itself.
  ASSERT_NE(back->bstrVal, nullptr);
  EXPECT_EQ(SysStringLen(back->bstrVal), 0u);
}

TEST(VariantStrings, EmbeddedNulsAndSurrogatesSurvive) {
  // The explicit count of 5 is needed because construction from the bare literal would stop at the
  // embedded nul. The units are a, nul, b and the two halves of one surrogate pair.
  const std::u16string text(u"a\0b\xD83D\xDE00", 5);
  Variant value;
  value->vt = VT_BSTR;
  // SysAllocStringLen takes the count for the same reason; SysAllocString would copy only the a.
  value->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  const Encoded written = Encode(*value);
  Variant back;
  ASSERT_EQ(Decode(written.bytes, *back), S_OK);
  EXPECT_EQ(std::u16string(back->bstrVal, SysStringLen(back->bstrVal)), text);
}

TEST(VariantStrings, AnOddByteLengthLosesItsLastByteAndStaysInStep) {
  // Three bytes: one whole unit and a stray byte, then a VT_I2 value.
  const Bytes bytes = Hex("03 00 00 00 61 00 7a") + Hex("02 00 07 00");
  VariantStream stream(bytes.data(), static_cast<unsigned>(bytes.size()));
  QuvUtils::ScopedBstr text;
  // All three announced bytes are consumed although only 61 00 is kept, so the next read starts at
  // 02 00 and not at the stray 7a.
  ASSERT_EQ(stream.Read(text.Get()), S_OK);
  EXPECT_EQ(SysStringLen(text.Get()), 1u);
  EXPECT_EQ(SysStringByteLen(text.Get()), 2u);
  EXPECT_EQ(text.Get()[0], u'a');
  Variant next;
  ASSERT_EQ(stream.Read(*next), S_OK);
  EXPECT_EQ(next->iVal, 7);

  // A BSTR of an odd byte count is written with that count.
  QuvUtils::ScopedBstr odd(SysAllocStringByteLen("xyz", 3));
  // SysStringLen would give 1 for this string, or 2 bytes, so the count has to come from the byte
  // length stored with the BSTR.
  EXPECT_EQ(HexOf(WrittenBstr(odd.Get())), "03 00 00 00 78 79 7a");
}

TEST(VariantStrings, WideStringsReadBackAndAFailedReadChangesNothing) {
  Bytes bytes;
  VariantStream out(MemStream::Create(bytes));
  ASSERT_EQ(out.Write(std::u16string(u"h\u00e9llo")), S_OK);
  ASSERT_EQ(out.Write(std::u16string()), S_OK);

  VariantStream in(bytes.data(), static_cast<unsigned>(bytes.size()));
  std::u16string text = u"old";
  ASSERT_EQ(in.Read(text), S_OK);
  EXPECT_EQ(text, u"h\u00e9llo");
  // The empty string must replace the text of the read before it, not leave it standing.
  ASSERT_EQ(in.Read(text), S_OK);
  EXPECT_EQ(text, u"");

  // The length announces three units, 6 bytes, but only 4 follow.
  const Bytes cut = Hex("03 00 00 00 61 00 62 00");
  VariantStream short_in(cut.data(), static_cast<unsigned>(cut.size()));
  text = u"kept";
  // The target may change only once the whole string has arrived, so the two units that could be
  // read must not show up in it.
  EXPECT_EQ(short_in.Read(text), E_FAIL);
  EXPECT_EQ(text, u"kept");
}

TEST(VariantStrings, RawBytesMoveExactly) {
  Bytes bytes;
  VariantStream out(MemStream::Create(bytes));
  const uint8_t raw[] = {1, 2, 3};
  ASSERT_EQ(out.Write(raw, 3), S_OK);
  EXPECT_EQ(bytes, (Bytes{1, 2, 3}));
  VariantStream in(bytes.data(), 3);
  uint8_t back[4] = {};
  // A raw read is all or nothing in its result: three of four bytes count as a failure.
  EXPECT_EQ(in.Read(back, 4), E_FAIL);
  // A new stream starts at the first byte, whatever position the failed read left behind.
  VariantStream again(bytes.data(), 3);
  ASSERT_EQ(again.Read(back, 3), S_OK);
  EXPECT_EQ(back[2], 3);
}

}  // namespace

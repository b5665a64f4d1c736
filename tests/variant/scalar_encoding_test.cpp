// Exact bytes of every scalar type, reading them back, and the refusals and
// short reads around them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "streams/probe_stream.h"
#include "variant_support.h"

namespace {

using namespace QuvTest;
using QuvUtils::VariantStream;

// One row of the table. The function in set fills an already initialised VARIANT, bytes is the
// expected encoding in the notation Hex parses, and name only labels a failure.
struct ScalarCase {
  const char* name;
  std::function<void(VARIANT&)> set;
  const char* bytes;
};

// Every row starts with the VARTYPE as two little-endian bytes, then the value, also
// little-endian: VT_I4 5 gives 03 00, then 05 00 00 00. VT_INT and VT_UINT take eight bytes
// although they hold four in memory. The first is sign-extended, so -1 becomes eight ff bytes; the
// second is zero-extended, so 0xFFFFFFFF becomes four ff bytes and four zeros.
const ScalarCase kScalars[] = {
    {"empty", [](VARIANT& v) { v.vt = VT_EMPTY; }, "00 00"},
    {"null", [](VARIANT& v) { v.vt = VT_NULL; }, "01 00"},
    {"i2", [](VARIANT& v) { v.vt = VT_I2; v.iVal = -2; }, "02 00 fe ff"},
    {"i4", [](VARIANT& v) { v.vt = VT_I4; v.lVal = 5; }, "03 00 05 00 00 00"},
    {"r4", [](VARIANT& v) { v.vt = VT_R4; v.fltVal = 1.5f; }, "04 00 00 00 c0 3f"},
    {"r8", [](VARIANT& v) { v.vt = VT_R8; v.dblVal = -2.5; }, "05 00 00 00 00 00 00 00 04 c0"},
    {"cy", [](VARIANT& v) { v.vt = VT_CY; v.cyVal.int64 = 0x0000000100000002; }, "06 00 02 00 00 00 01 00 00 00"},
    {"date", [](VARIANT& v) { v.vt = VT_DATE; v.date = 1.0; }, "07 00 00 00 00 00 00 00 f0 3f"},
    {"error", [](VARIANT& v) { v.vt = VT_ERROR; v.scode = E_FAIL; }, "0a 00 05 40 00 80"},
    {"bool true", [](VARIANT& v) { v.vt = VT_BOOL; v.boolVal = VARIANT_TRUE; }, "0b 00 ff ff"},
    // A value is written as stored; only array elements are normalised.
    {"bool one", [](VARIANT& v) { v.vt = VT_BOOL; v.boolVal = 1; }, "0b 00 01 00"},
    {"i1", [](VARIANT& v) { v.vt = VT_I1; v.cVal = -1; }, "10 00 ff"},
    {"ui1", [](VARIANT& v) { v.vt = VT_UI1; v.bVal = 0xAB; }, "11 00 ab"},
    {"ui2", [](VARIANT& v) { v.vt = VT_UI2; v.uiVal = 0xBEEF; }, "12 00 ef be"},
    {"ui4", [](VARIANT& v) { v.vt = VT_UI4; v.ulVal = 0x01020304; }, "13 00 04 03 02 01"},
    {"i8", [](VARIANT& v) { v.vt = VT_I8; v.llVal = -2; }, "14 00 fe ff ff ff ff ff ff ff"},
    {"ui8", [](VARIANT& v) { v.vt = VT_UI8; v.ullVal = 0x0102030405060708; }, "15 00 08 07 06 05 04 03 02 01"},
    {"int minus one", [](VARIANT& v) { v.vt = VT_INT; v.intVal = -1; }, "16 00 ff ff ff ff ff ff ff ff"},
    {"int max", [](VARIANT& v) { v.vt = VT_INT; v.intVal = 0x7FFFFFFF; }, "16 00 ff ff ff 7f 00 00 00 00"},
    {"uint max", [](VARIANT& v) { v.vt = VT_UINT; v.uintVal = 0xFFFFFFFF; }, "17 00 ff ff ff ff 00 00 00 00"},
};

TEST(VariantScalars, WriteExactBytesAndReadBackToTheSameBytes) {
  for (const ScalarCase& c : kScalars) {
    SCOPED_TRACE(c.name);
    Variant value;
    c.set(*value);
    const Encoded written = Encode(*value);
    ASSERT_EQ(written.hr, S_OK);
    // Passing the expected text through Hex and HexOf gives both sides the same spacing, and a
    // mismatch prints as readable hex.
    EXPECT_EQ(HexOf(written.bytes), HexOf(Hex(c.bytes)));

    Variant back;
    uint64_t consumed = 0;
    ASSERT_EQ(Decode(written.bytes, *back, &consumed), S_OK);
    EXPECT_EQ(back->vt, value->vt);
    // The position must end exactly behind the value, or the next value in the same stream would
    // be read from the wrong place. For VT_INT that is 2 + 8 = 10 bytes.
    EXPECT_EQ(consumed, written.bytes.size());
    // Encoding the value again compares every type with one line, without choosing the union
    // member that belongs to it.
    EXPECT_EQ(HexOf(Encode(*back).bytes), HexOf(written.bytes));
  }
}

TEST(VariantScalars, IntAndUintKeepTheLowFourBytesOfTheEight) {
  Variant value;
  ASSERT_EQ(Decode(Hex("16 00 ff ff ff ff ff ff ff ff"), *value), S_OK);
  EXPECT_EQ(value->vt, VT_INT);
  EXPECT_EQ(value->intVal, -1);
  Variant unsignedValue;
  // The upper half is not checked for overflow but dropped: 78 56 34 12 gives 0x12345678 and the
  // four ff bytes behind it have no effect.
  ASSERT_EQ(Decode(Hex("17 00 78 56 34 12 ff ff ff ff"), *unsignedValue), S_OK);
  EXPECT_EQ(unsignedValue->vt, VT_UINT);
  EXPECT_EQ(unsignedValue->uintVal, 0x12345678u);
}

TEST(VariantScalars, TypesOutsideTheEncodingAreRefusedBothWays) {
  // The last entry has a base type that is accepted alone, so the check must look at the whole
  // VARTYPE and not only at the bits below the flags.
  const VARTYPE refused[] = {VT_VARIANT, VT_DECIMAL, 15, 24, VT_RECORD, 0x0FFF, static_cast<VARTYPE>(VT_VECTOR | VT_I4)};
  for (VARTYPE type : refused) {
    SCOPED_TRACE(type);
    Variant value;
    value->vt = type;
    const Encoded written = Encode(*value);
    EXPECT_EQ(written.hr, DISP_E_TYPEMISMATCH);
    EXPECT_TRUE(written.bytes.empty());
    // The type was set without a matching value, so it is reset before the destructor clears the
    // variant and acts on a union that was never filled.
    value->vt = VT_EMPTY;

    Variant read;
    // Starting from VT_I4 makes the check for VT_EMPTY prove that the refused read reset the type.
    read->vt = VT_I4;
    // Sixteen bytes follow the type, so the refusal comes from the type and not from input that
    // ends too early, which would answer E_FAIL.
    EXPECT_EQ(Decode(Le16(type) + Bytes(16, 0), *read), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(read->vt, VT_EMPTY);
  }
  // A stored type never carries a reference except to an array.
  Variant read;
  // The type reads as 0x4003, VT_BYREF | VT_I4, and its four value bytes are all there.
  EXPECT_EQ(Decode(Hex("03 40 05 00 00 00"), *read), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(read->vt, VT_EMPTY);
}

TEST(VariantScalars, ShortReadsFailAndKeepTheTypeRead) {
  // typeAfter is the type the variant must show after the failure: it is stored before the value
  // behind it turns out too short.
  struct Cut {
    const char* bytes;
    VARTYPE typeAfter;
  };
  // The VT_INT row has the four bytes the value needs in memory but not the eight of the encoding.
  // The first VT_BSTR row announces four bytes of text and brings one; the second ends inside the
  // length itself.
  const Cut cuts[] = {
      {"03 00 05 00 00", VT_I4}, {"05 00 00 00", VT_R8}, {"16 00 ff ff ff ff", VT_INT},
      {"10 00", VT_I1},          {"08 00 04 00 00 00 61", VT_BSTR}, {"08 00 04", VT_BSTR},
      {"0d 00", VT_UNKNOWN},
  };
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.bytes);
    Variant value;
    EXPECT_EQ(Decode(Hex(cut.bytes), *value), E_FAIL);
    EXPECT_EQ(value->vt, cut.typeAfter);
  }
  // Without the whole type the variant is not touched.
  for (const char* bytes : {"", "03"}) {
    Variant value;
    // A value other than the initial VT_EMPTY is needed here, or a variant that was cleared would
    // look the same as one left alone.
    value->vt = VT_I2;
    value->iVal = 9;
    EXPECT_EQ(Decode(Hex(bytes), *value), E_FAIL);
    EXPECT_EQ(value->vt, VT_I2);
    EXPECT_EQ(value->iVal, 9);
  }
}

// The type stays VT_BSTR or VT_UNKNOWN after the failure, so the destructor will free or release
// whatever pointer the union holds. Only a null makes that harmless.
TEST(VariantScalars, AFailedStringOrObjectReadLeavesANullThatClears) {
  Variant text;
  EXPECT_EQ(Decode(Hex("08 00 04 00 00 00 61"), *text), E_FAIL);
  EXPECT_EQ(text->bstrVal, nullptr);
  Variant object;
  EXPECT_EQ(Decode(Hex("0d 00"), *object), E_FAIL);
  EXPECT_EQ(object->punkVal, nullptr);
}

TEST(VariantScalars, TheStreamsOwnFailuresArePassedOn) {
  // The bytes are a complete VT_I4, so the read can fail only through the result configured for
  // the stream.
  auto* failing = QuvTest::ProbeStream::Make(Hex("03 00 05 00 00 00"), {.read_result = STG_E_READFAULT,
                                                                          .write_result = STG_E_MEDIUMFULL});
  QuvUtils::Stream holder(failing, false);
  VariantStream stream(holder);
  Variant value;
  EXPECT_EQ(stream.Read(*value), STG_E_READFAULT);
  // The failed read may have changed the type, so it is set again. The number itself does not
  // matter, as only the result is checked.
  value->vt = VT_I4;
  EXPECT_EQ(stream.Write(*value), STG_E_MEDIUMFULL);

  // A stream that takes fewer bytes than given without saying why.
  auto* partial = QuvTest::ProbeStream::Make({}, {.write_limit = 1});
  QuvUtils::Stream partialHolder(partial, false);
  VariantStream partialStream(partialHolder);
  // One byte is taken where more were given and the stream reports no error of its own, so there
  // is no code to pass on and E_FAIL is the answer.
  EXPECT_EQ(partialStream.Write(*value), E_FAIL);
}

TEST(VariantScalars, ReferencesAreWrittenAsWhatTheyReferTo) {
  LONG number = 5;
  Variant reference;
  reference->vt = VT_BYREF | VT_I4;
  // A local may be referenced here because clearing a VT_BYREF variant does not free what it
  // points to.
  reference->plVal = &number;
  // The reference flag does not reach the stream: 0x4003 is written as plain 03 00.
  EXPECT_EQ(HexOf(Encode(*reference).bytes), "03 00 05 00 00 00");

  BSTR text = SysAllocString(u"ab");
  Variant textReference;
  textReference->vt = VT_BYREF | VT_BSTR;
  textReference->pbstrVal = &text;
  EXPECT_EQ(HexOf(Encode(*textReference).bytes), "08 00 04 00 00 00 61 00 62 00");
  // The reference does not own the string, so it is freed by hand. The variant still points at the
  // variable text, but clearing it will not follow that pointer.
  SysFreeString(text);

  // A referenced variant is followed down to its value.
  VARIANT inner;
  // A plain VARIANT is enough, since a VT_I2 owns nothing that would need clearing.
  VariantInit(&inner);
  inner.vt = VT_I2;
  inner.iVal = 7;
  Variant variantReference;
  variantReference->vt = VT_BYREF | VT_VARIANT;
  variantReference->pvarVal = &inner;
  EXPECT_EQ(HexOf(Encode(*variantReference).bytes), "02 00 07 00");

  // What VariantCopyInd refuses is refused with its code, nothing written.
  Variant badReference;
  badReference->vt = VT_BYREF | VT_EMPTY;
  badReference->byref = &number;
  const Encoded refused = Encode(*badReference);
  EXPECT_EQ(refused.hr, E_INVALIDARG);
  EXPECT_TRUE(refused.bytes.empty());
  // The destructor then clears a plain empty value instead of the refused combination.
  badReference->vt = VT_EMPTY;
}

TEST(VariantScalars, ValuesComeBackInTheOrderWritten) {
  Bytes bytes;
  VariantStream out(QuvUtils::MemStream::Create(bytes));
  for (LONG i = 0; i < 3; ++i) {
    Variant value;
    value->vt = VT_I4;
    value->lVal = i * 10;
    ASSERT_EQ(out.Write(*value), S_OK);
  }
  // The reader is opened only after the last write, because it takes the address and size the
  // vector has now: 3 values of 6 bytes, 18 in all.
  VariantStream in(bytes.data(), static_cast<unsigned>(bytes.size()));
  for (LONG i = 0; i < 3; ++i) {
    Variant value;
    ASSERT_EQ(in.Read(*value), S_OK);
    EXPECT_EQ(value->lVal, i * 10);
  }
  Variant past;
  // All 18 bytes are used up, so not even a type can be read.
  EXPECT_EQ(in.Read(*past), E_FAIL);
}

}  // namespace

/*
 * Checks the text encoding of property values, which represents a value as a type name, a vector
 * flag and a text. Write turns a value given in the test notation into such a triple, and Read
 * turns a triple back into the notation, so most cases are tables of strings compared in one
 * direction or both. Types without a name of their own are written as "binary", the base64 of
 * their serialized bytes, and are checked against recorded reference data. The remaining cases
 * cover what either direction refuses.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quvutils/platform/crypt.h"
#include "quvutils/propstore.h"
#include "support/byte_hex.h"
#include "support/reference_table.h"
#include "support/serialized_values.h"
#include "support/value_notation.h"
#include "quvutils/unicode.h"

namespace {

using QuvTest::BytesFromHex;
using QuvTest::HexFromBytes;
using QuvTest::OwnedPropVariant;
using QuvTest::ParseNotation;
using QuvTest::PrintNotation;
using QuvTest::ReferenceTable;
using QuvUtils::DeserializePropVariant;
using QuvUtils::SerializePropVariant;

// Holds the three outputs of the serializer so that they can be compared in one go; the defaulted
// comparison covers the flag as well as the two strings.
struct Triple {
  std::u16string type_name;
  bool vector = false;
  std::u16string text;
  bool operator==(const Triple&) const = default;
};

std::string Utf8(const std::u16string& text) { return QuvUtils::Unicode::Utf16ToUtf8(text); }

// GoogleTest picks this up by argument-dependent lookup, so a mismatch prints as readable UTF-8.
void PrintTo(const Triple& t, std::ostream* os) {
  *os << "(" << Utf8(t.type_name) << ", " << (t.vector ? "vector" : "scalar") << ", \"" << Utf8(t.text) << "\")";
}

// Gives no triple when the serializer refuses the value, which keeps a refusal distinct from an
// empty text.
std::optional<Triple> Write(const std::string& notation) {
  OwnedPropVariant value;
  ParseNotation(notation, *value.get());
  Triple t;
  if (!SerializePropVariant(*value, t.type_name, t.vector, t.text)) return std::nullopt;
  return t;
}

// What the triple reads as, in the notation; "refused" when it does not
// read, and then the value must be as it was.
std::string Read(const std::u16string& type_name, bool vector, const std::u16string& text) {
  PROPVARIANT value;
  // The starting value is a recognisable 42 that owns no memory, so a successful read can replace
  // it without a leak and a refused one can be seen to have left it alone.
  PropVariantInit(&value);
  value.vt = VT_I4;
  value.lVal = 42;
  if (!DeserializePropVariant(type_name, vector, text, value)) {
    EXPECT_EQ(value.vt, VT_I4);
    EXPECT_EQ(value.lVal, 42);
    return "refused";
  }
  const std::string printed = PrintNotation(value);
  // Clearing comes after printing because it releases the strings and arrays that the notation is
  // made from. Its result also shows that the reader built a value the platform can free.
  EXPECT_EQ(PropVariantClear(&value), S_OK);
  return printed;
}

struct TextCase {
  const char* value;
  Triple triple;
};

// Every type of the table, scalar and vector: the triple it is written as,
// which reads back to the same value.
const TextCase kTextCases[] = {
    {"0010 -128", {u"char", false, u"-128"}},
    {"0010 127", {u"char", false, u"127"}},
    {"0011 128", {u"byte", false, u"128"}},
    {"0002 -32768", {u"short", false, u"-32768"}},
    {"0012 65535", {u"ushort", false, u"65535"}},
    {"0003 -5", {u"int", false, u"-5"}},
    {"0003 2147483647", {u"int", false, u"2147483647"}},
    {"0013 4294967295", {u"uint", false, u"4294967295"}},
    {"0014 -9223372036854775808", {u"int64", false, u"-9223372036854775808"}},
    {"0015 18446744073709551615", {u"uint64", false, u"-1"}},
    {"0015 9223372036854775807", {u"uint64", false, u"9223372036854775807"}},
    {"000b -1", {u"bool", false, u"true"}},
    {"000b 0", {u"bool", false, u"false"}},
    {"0004 0.100000001", {u"float", false, u"0.10000000149011612"}},
    {"0004 -1.5", {u"float", false, u"-1.5"}},
    {"0005 0.10000000000000001", {u"double", false, u"0.1"}},
    {"0005 1e+20", {u"double", false, u"1e+20"}},
    {"0005 -2.4999999999999999e-07", {u"double", false, u"-2.5e-07"}},
    {"0005 123456789012", {u"double", false, u"123456789012"}},
    {"0005 0.33333333333333331", {u"double", false, u"0.3333333333333333"}},
    {"0005 4.9406564584124654e-324", {u"double", false, u"5e-324"}},
    {"0005 1.7976931348623157e+308", {u"double", false, u"1.7976931348623157e+308"}},
    {"0005 -0", {u"double", false, u"-0"}},
    {"0005 inf", {u"double", false, u"INF"}},
    {"0005 -inf", {u"double", false, u"-INF"}},
    {"0008 bstr[6]:0061 003b 005c", {u"bstr", false, u"a;\\"}},
    {"0008 bstr[0]:", {u"bstr", false, u""}},
    {"001e lpstr:c3a9", {u"cstr", false, u"\u00e9"}},
    {"001f lpwstr:0061 20ac d83d de00", {u"string", false, u"a\u20ac\U0001F600"}},
    {"001f lpwstr:", {u"string", false, u""}},
    {"1010 n=2:-128,127", {u"char", true, u"-128;127"}},
    {"1011 n=0", {u"byte", true, u""}},
    {"1011 n=3:0,128,255", {u"byte", true, u"0;128;255"}},
    {"1002 n=2:-1,7", {u"short", true, u"-1;7"}},
    {"1012 n=1:65535", {u"ushort", true, u"65535"}},
    {"1003 n=3:1,-2,3", {u"int", true, u"1;-2;3"}},
    {"1013 n=2:0,4294967295", {u"uint", true, u"0;4294967295"}},
    {"1014 n=1:-1", {u"int64", true, u"-1"}},
    {"1015 n=1:18446744073709551615", {u"uint64", true, u"-1"}},
    {"100b n=2:-1,0", {u"bool", true, u"true;false"}},
    {"1004 n=2:1.5,0.100000001", {u"float", true, u"1.5;0.10000000149011612"}},
    {"1005 n=2:0.5,-1", {u"double", true, u"0.5;-1"}},
    {"1008 n=2:bstr[2]:0061,bstr[4]:003b 005c", {u"bstr", true, u"a;\\;\\\\"}},
    {"101e n=2:lpstr:6162,lpstr:3b", {u"cstr", true, u"ab;\\;"}},
    {"101f n=2:lpwstr:0061 003b 0062,lpwstr:0063 005c 0064", {u"string", true, u"a\\;b;c\\\\d"}},
    {"101f n=0", {u"string", true, u""}},
};

// A float is written as the shortest text of its value widened to double, hence
// 0.10000000149011612, where the double nearest 0.1 gives just 0.1. An unsigned 64-bit value is
// written as signed, so its maximum becomes -1 and wraps back on reading. Only vector texts are
// escaped: a scalar string keeps its ';' and backslash as they are, while in a vector each of them
// gets a backslash in front.
TEST(PropVariantText, EveryTypeIsWrittenAndReadBack) {
  for (const TextCase& c : kTextCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Write(c.value), c.triple);
    EXPECT_EQ(Read(c.triple.type_name, c.triple.vector, c.triple.text), c.value);
  }
}

// VT_INT and VT_UINT are written as "int" and "uint" and come back as
// VT_I4 and VT_UI4; true values other than -1 as "true", which reads as -1.
TEST(PropVariantText, SomeTypesComeBackAsTheirTableType) {
  // The last two rows lose data. A ';' at the end of a vector text adds no further item, so "a"
  // followed by an empty string comes back as "a" alone, and a vector holding one empty string has
  // the same text as an empty vector.
  const struct {
    const char* value;
    Triple triple;
    const char* read_as;
  } cases[] = {
      {"0016 7", {u"int", false, u"7"}, "0003 7"},
      {"0017 7", {u"uint", false, u"7"}, "0013 7"},
      {"1016 n=2:7,-1", {u"int", true, u"7;-1"}, "1003 n=2:7,-1"},
      {"1017 n=1:7", {u"uint", true, u"7"}, "1013 n=1:7"},
      {"000b 1", {u"bool", false, u"true"}, "000b -1"},
      {"0005 nan", {u"double", false, u"NAN"}, "0005 nan"},
      {"101f n=2:lpwstr:0061,lpwstr:", {u"string", true, u"a;"}, "101f n=1:lpwstr:0061"},
      {"101f n=1:lpwstr:", {u"string", true, u""}, "101f n=0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Write(c.value), c.triple);
    EXPECT_EQ(Read(c.triple.type_name, c.triple.vector, c.triple.text), c.read_as);
  }
}

// One-way cases: the text need not be what the writer would produce, so only the resulting value
// is given. The texts are plain pointers and end at their first zero, which is why embedded zeros
// have a test of their own.
struct ReadCase {
  const char16_t* type_name;
  bool vector;
  const char16_t* text;
  const char* value;
};

// How texts that the writer would not make are read.
const ReadCase kReadCases[] = {
    {u"uint", false, u"4294967295", "0013 4294967295"},
    {u"uint", false, u"4294967296", "0013 0"},
    {u"uint", false, u"-1", "0013 0"},
    {u"char", false, u"255", "0010 -1"},
    {u"byte", false, u"-1", "0011 255"},
    {u"short", false, u"65535", "0002 -1"},
    {u"ushort", false, u"-1", "0012 65535"},
    {u"int", false, u" 42abc", "0003 42"},
    {u"int", false, u"abc", "0003 0"},
    {u"int", false, u"", "0003 0"},
    {u"int", false, u"+7", "0003 7"},
    {u"int", false, u"- 7", "0003 0"},
    {u"int", false, u"\t\r\n 12", "0003 12"},
    {u"int", false, u"\u00a0\u3000" u"5", "0003 5"},
    {u"int", false, u"\uff15", "0003 0"},
    {u"int", false, u"99999999999", "0003 2147483647"},
    {u"int", false, u"-99999999999", "0003 -2147483648"},
    {u"int", false, u"-2147483648", "0003 -2147483648"},
    {u"char", false, u"99999999999", "0010 -1"},
    {u"int64", false, u"9223372036854775808", "0014 9223372036854775807"},
    {u"int64", false, u"-9223372036854775809", "0014 -9223372036854775808"},
    {u"uint64", false, u"-1", "0015 18446744073709551615"},
    {u"uint64", false, u"18446744073709551615", "0015 9223372036854775807"},
    {u"bool", false, u"true", "000b -1"},
    {u"bool", false, u"True", "000b 0"},
    {u"bool", false, u"1", "000b 0"},
    {u"bool", false, u"true ", "000b 0"},
    {u"double", false, u"1E+20", "0005 1e+20"},
    {u"double", false, u"0.333333333333333", "0005 0.33333333333333298"},
    {u"double", false, u"4.94065645841247E-324", "0005 4.9406564584124654e-324"},
    {u"double", false, u" -1.5e3x", "0005 -1500"},
    {u"double", false, u".5", "0005 0.5"},
    {u"double", false, u"5.", "0005 5"},
    {u"double", false, u".", "0005 0"},
    {u"double", false, u"0", "0005 0"},
    {u"double", false, u"-000", "0005 -0"},
    {u"double", false, u"00.000e5", "0005 0"},
    {u"double", false, u"1e", "0005 1"},
    {u"double", false, u"1e+", "0005 1"},
    {u"double", false, u"1e400", "0005 inf"},
    {u"double", false, u"-1e400", "0005 -inf"},
    {u"double", false, u"1e-400", "0005 0"},
    {u"double", false, u"0.000000000000000000000000000000001e-300", "0005 0"},
    {u"double", false, u"1000000000000000000000000000000000e300", "0005 inf"},
    {u"double", false, u"-INF", "0005 -inf"},
    {u"double", false, u"infinity", "0005 inf"},
    {u"double", false, u"1,5", "0005 1"},
    {u"float", false, u"0.1", "0004 0.100000001"},
    {u"float", false, u"1e39", "0004 inf"},
    {u"string", false, u"a\\;b", "001f lpwstr:0061 005c 003b 0062"},
    {u"bstr", false, u"a\\;b", "0008 bstr[8]:0061 005c 003b 0062"},
    {u"cstr", false, u"\u20ac", "001e lpstr:e282ac"},
    {u"string", true, u"a;", "101f n=1:lpwstr:0061"},
    {u"string", true, u";", "101f n=1:lpwstr:"},
    {u"string", true, u";a", "101f n=2:lpwstr:,lpwstr:0061"},
    {u"string", true, u"a;;b", "101f n=3:lpwstr:0061,lpwstr:,lpwstr:0062"},
    {u"string", true, u"a\\", "101f n=1:lpwstr:0061"},
    {u"string", true, u"\\\\\\;", "101f n=1:lpwstr:005c 003b"},
    {u"int", true, u"1; 2;x", "1003 n=3:1,2,0"},
    {u"int", true, u"", "1003 n=0"},
    {u"bool", true, u"true;True", "100b n=2:-1,0"},
    {u"double", true, u"1E+20;-0.5", "1005 n=2:1e+20,-0.5"},
    {u"binary", true, u"AAAAAA==\r\n", "0000"},
    {u"Int", false, u"1", "refused"},
    {u"STRING", false, u"a", "refused"},
    {u"", false, u"", "refused"},
    {u"int ", false, u"1", "refused"},
};

// Numbers are read as far as they go, and no digits give 0. Signed types up to 32 bits clamp to
// the int range and then keep their low bits: 99999999999 becomes 2147483647, 0x7FFFFFFF, whose
// low byte is -1 as a char. For uint, anything outside its range gives 0. For uint64 the text
// clamps to the signed 64-bit maximum, so the upper half is reached only through negative numbers.
// Type names must match exactly, including case, and "binary" is read even with the vector flag
// set.
TEST(PropVariantText, TextsReadAsTheTableSays) {
  for (const ReadCase& c : kReadCases) {
    SCOPED_TRACE(Utf8(c.type_name) + " " + Utf8(c.text));
    EXPECT_EQ(Read(c.type_name, c.vector, c.text), c.value);
  }
}

// The explicit length 3 is needed because a string built from the pointer alone would already end
// at the zero. The result bstr[2] counts bytes: one UTF-16 unit is left.
TEST(PropVariantText, StringsStopAtTheirFirstZero) {
  EXPECT_EQ(Read(u"bstr", false, std::u16string(u"a\0b", 3)), "0008 bstr[2]:0061");
  EXPECT_EQ(Read(u"string", false, std::u16string(u"a\0b", 3)), "001f lpwstr:0061");
}

TEST(PropVariantText, NullStringsWriteTheEmptyText) {
  for (VARTYPE vt : {VARTYPE(VT_BSTR), VARTYPE(VT_LPSTR), VARTYPE(VT_LPWSTR)}) {
    PROPVARIANT value;
    PropVariantInit(&value);
    // Initialising zeroed the variant, so setting just the type gives a string type with a null
    // pointer. Its text is the same as that of an empty string.
    value.vt = vt;
    Triple t;
    ASSERT_TRUE(SerializePropVariant(value, t.type_name, t.vector, t.text));
    EXPECT_EQ(t.text, u"");
  }
}

// Decodes with the platform's own function, independently of the reader under test. The first
// call, without a buffer, asks for the size and the second fills the bytes. Text that is not
// base64 gives an empty result.
std::vector<uint8_t> DecodeBase64(const std::u16string& text) {
  DWORD size = 0;
  if (!CryptStringToBinaryW(text.c_str(), 0, CRYPT_STRING_BASE64, nullptr, &size, nullptr, nullptr)) return {};
  std::vector<uint8_t> bytes(size);
  CryptStringToBinaryW(text.c_str(), 0, CRYPT_STRING_BASE64, bytes.data(), &size, nullptr, nullptr);
  return bytes;
}

// Every value outside the type table goes the "binary" way: the base64 of
// exactly its published bytes, which read back to the same value.
TEST(PropVariantText, EveryOtherTypeIsItsSerializedValueInBase64) {
  const ReferenceTable table("../platform/propvariant/data/published_layout.tsv");
  // Counts the rows that took the binary way, since the loop skips the others and would also pass
  // if there were none.
  size_t binary = 0;
  for (const auto& row : table.Rows()) {
    SCOPED_TRACE(row["case"]);
    const auto triple = Write(row["value"]);
    ASSERT_TRUE(triple.has_value());
    if (triple->type_name != u"binary") continue;
    ++binary;
    // The flag stays false even for a vector type, because the type is part of the serialized
    // bytes.
    EXPECT_FALSE(triple->vector);
    EXPECT_EQ(HexFromBytes(DecodeBase64(triple->text)), row["value_hex"]);
    // The line break at the end belongs to the format, so a writer that leaves it out would
    // produce different texts.
    EXPECT_EQ(triple->text.substr(triple->text.size() - 2), u"\r\n");
    EXPECT_EQ(Read(triple->type_name, false, triple->text), row["value"]);
  }
  EXPECT_GT(binary, 0u);
}

TEST(PropVariantText, TheReferenceMachinesBase64TextsReadBack) {
  const ReferenceTable table("../platform/propvariant/data/IPropertyStorage_WriteMultiple.tsv");
  for (const auto& row : table.Rows()) {
    if (row["status"] != "written" || row["vt"] == "0x0047" || row["case"] == "VT_BSTR 3 bytes") continue;
    SCOPED_TRACE(row["case"]);
    OwnedPropVariant value;
    ParseNotation(row["input_value"], *value.get());
    const auto triple = Write(row["input_value"]);
    ASSERT_TRUE(triple.has_value());
    if (triple->type_name != u"binary") continue;
    // Both directions are held against the recorded text: the writer has to reproduce it character
    // for character, and the reader has to get the input value back from it.
    EXPECT_EQ(triple->text, row.Text("base64_text"));
    EXPECT_EQ(Read(u"binary", false, row.Text("base64_text")), row["input_value"]);
  }
}

// Even a value without content takes four bytes. They make eight base64 characters, the last two
// of them padding, followed by the line break.
TEST(PropVariantText, TheEmptyValueIsFourZeroBytes) {
  EXPECT_EQ(Write("0000"), (Triple{u"binary", false, u"AAAAAA==\r\n"}));
  EXPECT_EQ(Write("0001"), (Triple{u"binary", false, u"AQAAAA==\r\n"}));
}

// Read also checks that a refused text leaves the previous value in place. "AAAA" is valid base64
// but gives only three bytes, one short of the four that the smallest value takes. The text
// between the BEGIN and END lines is that of the empty value and would read without them, so it is
// the armour that is refused.
TEST(PropVariantText, BinaryTextThatHoldsNoValueIsRefused) {
  for (const char16_t* text : {u"", u"  \r\n", u"!!!!", u"AAAA", u"AwAAAA==", u"-----BEGIN X-----\r\nAAAAAA==\r\n-----END X-----\r\n",
                               u"AwD//wUAAAA=", u"Ax AAAAUAAAA=*"}) {
    SCOPED_TRACE(Utf8(text));
    EXPECT_EQ(Read(u"binary", false, text), "refused");
  }
}

// An interface pointer and a reference to a caller's variable mean something only inside the
// running process, so there are no bytes to write for them. The serializer reports this with
// false, not with an empty text. Neither value owns anything here: the interface pointer is null
// and the reference points at a local, so nothing is cleared.
TEST(PropVariantText, ValuesTheFormatCannotHoldAreNotWritten) {
  PROPVARIANT value;
  PropVariantInit(&value);
  value.vt = VT_UNKNOWN;
  Triple t;
  EXPECT_FALSE(SerializePropVariant(value, t.type_name, t.vector, t.text));
  LONG number = 1;
  value.vt = VT_BYREF | VT_I4;
  value.plVal = &number;
  EXPECT_FALSE(SerializePropVariant(value, t.type_name, t.vector, t.text));
}

}  // namespace

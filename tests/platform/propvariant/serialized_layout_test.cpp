/*
 * Checks the serialized form of property values in both directions, writing a PROPVARIANT to bytes
 * and reading bytes back. A table of hand-made layouts supplies matching pairs of value notation
 * and hex; the same rows are then cut short and read with an allocator that fails. Other tests
 * feed the reader malformed bytes and the writer values it must refuse, and cover the size query,
 * code pages and the reader that takes no length. Refusals are judged by what is left behind as
 * well as by the result: an empty variant, a size of 0 or no allocation.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/byte_hex.h"
#include "support/reference_table.h"
#include "support/serialized_values.h"
#include "support/value_notation.h"

namespace {

using QuvTest::BytesFromHex;
using QuvTest::Deserialize;
using QuvTest::HexFromBytes;
using QuvTest::OwnedPropVariant;
using QuvTest::ParseNotation;
using QuvTest::PrintNotation;
using QuvTest::ReferenceTable;
using QuvTest::Serialize;
using QuvTest::TaskAllocator;

// Reads hex into a value and returns its notation, or the word "refused", so a test can compare
// either outcome as one string. The value is released on return, after its text has been made.
std::string Read(const std::string& hex, ULONG* consumed = nullptr) {
  OwnedPropVariant value;
  TaskAllocator allocator;
  if (!Deserialize(BytesFromHex(hex), *value.get(), allocator, consumed)) return "refused";
  return PrintNotation(*value);
}

// Every kind of value the format holds, laid out by hand: the writer must
// give those bytes, the reader must give the value back, and an independent
// reader took the same number of bytes.
TEST(SerializedPropertyValue, EveryTypeIsLaidOutAsPublished) {
  const ReferenceTable table("data/published_layout.tsv");
  for (const auto& row : table.Rows()) {
    SCOPED_TRACE(row["case"]);
    OwnedPropVariant value;
    ParseNotation(row["value"], *value.get());
    EXPECT_EQ(HexFromBytes(Serialize(*value)), row["value_hex"]);
    ULONG consumed = 0;
    EXPECT_EQ(Read(row["value_hex"], &consumed), row["value"]);
    // Two hex digits stand for each byte, so 16 bytes consumed match 32 digits. The count must
    // include the trailing padding.
    EXPECT_EQ(consumed * 2, row["value_hex"].size());
    if (!row["poi_consumed"].empty()) {
      // This count may stop before the padding, so it is rounded up to a multiple of 4 first: 14
      // becomes (14 + 3) / 4 * 4 = 16, or 32 digits. Rows with an empty column have no count to
      // compare.
      EXPECT_EQ((std::stoul(row["poi_consumed"]) + 3) / 4 * 4 * 2, row["value_hex"].size());
    }
  }
}

// A value cut anywhere inside it is refused, and nothing it had begun to
// build is left behind; only its padding may be missing.
TEST(SerializedPropertyValue, EveryCutShortValueIsRefusedOrWhole) {
  const ReferenceTable table("data/published_layout.tsv");
  for (const auto& row : table.Rows()) {
    const std::vector<uint8_t> bytes = BytesFromHex(row["value_hex"]);
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
      SCOPED_TRACE(row["case"] + ", first " + std::to_string(cut) + " bytes");
      OwnedPropVariant value;
      TaskAllocator allocator;
      ULONG consumed = 0;
      // A separate vector of exactly the cut length, so reading past the cut leaves the allocation
      // instead of quietly finding the remaining bytes.
      const std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
      if (Deserialize(prefix, *value.get(), allocator, &consumed)) {
        EXPECT_EQ(PrintNotation(*value), row["value"]);
        EXPECT_EQ(consumed, cut);
        // At most 3 bytes may be missing, the most that padding can take. For a value of 16 bytes
        // a cut at 13 may be accepted, while one at 12 must be refused.
        EXPECT_GT(cut + 4, bytes.size());
      } else {
        // The reader must reset the value when it gives up partway, or the owner would later
        // release half-built content.
        EXPECT_EQ(value->vt, VT_EMPTY);
      }
    }
  }
}

struct RefusedBytes {
  const char* why;
  // Numbers are little-endian: 03000000 05000000 would be a VT_I4 of 5, with the tag in the first
  // two bytes and a zero padding word after it. Spaces may be used for grouping and are removed
  // before reading.
  const char* hex;
};

// Bytes the format rules out.
constexpr RefusedBytes kRefusedBytes[] = {
    {"no type", ""},
    {"half a type", "03"},
    {"padding word not zero", "0300ffff05000000"},
    {"VT_BYREF", "0340000005000000"},
    {"VT_VARIANT alone", "0c00000003000000"},
    {"an interface", "0d00000000000000"},
    {"an unknown type", "0f00000000000000"},
    {"VT_BSTR_BLOB", "ff0f000000000000"},
    {"a vector of VT_INT", "1610000001000000ffffffff"},
    {"a vector of VT_EMPTY", "0010000000000000"},
    {"vector and array together", "0330000000000000"},
    {"a vector count no input could hold", "03100000ffffffff05000000"},
    {"a string vector count no input could hold", "1f100000ffffffff00000000"},
    {"an array header of another type", "0320000013000000010000000100000000000000aabbccdd"},
    {"an array of no dimensions", "032000000300000000000000"},
    {"an array of 32 dimensions", "032000000300000020000000"},
    {"an array whose element count overflows", "0320000003000000020000000000010000000000000001000000000000000000"},
    {"a value too short for its type", "14000000ffffffff"},
    {"a BSTR without its terminator", "080000000400000061006200"},
    {"a BSTR of odd byte count", "08000000030000006100000000000000"},
    {"a BSTR longer than the input", "0800000010000000610000000000"},
    {"an LPWSTR without its terminator", "1f0000000200000061006200"},
    {"an LPWSTR longer than the input", "1f000000ffffff7f00000000"},
    {"a boolean other than 0 and 0xFFFF", "0b00000034120000"},
    {"a vector of booleans holding 1", "0b100000010000000100 0000"},
    {"a clipboard size below its format word", "470000000200000000000000"},
    {"the reference machine's clipboard size (cbSize + 8)", "470000000c000000ffffffff"},
    {"a variant vector holding a vector", "0c10000001000000031000000000000000"},
    {"a variant vector holding a variant", "0c100000010000000c00000000000000"},
    {"a variant vector holding a blob", "0c100000010000004100000000000000"},
    {"a variant array holding VT_I8", "0c2000000c000000010000000100000000000000140000000100000000000000"},
    {"an indirect type", "420000000c00000070007200 6f0070003200 0000"},
};

TEST(SerializedPropertyValue, BytesTheFormatRulesOutAreRefused) {
  for (const RefusedBytes& c : kRefusedBytes) {
    SCOPED_TRACE(c.why);
    std::string hex(c.hex);
    std::erase(hex, ' ');
    EXPECT_EQ(Read(hex), "refused");
  }
}

TEST(SerializedPropertyValue, ACountBeyondTheInputIsRefusedBeforeAllocating) {
  // The first three announce 0xFFFFFFFF elements with 4 bytes left. The last is an array of VT_I1
  // with two dimensions, whose bounds need 16 bytes where 8 follow.
  for (const char* hex : {"03100000ffffffff05000000", "1f100000ffffffff01000000", "0c100000ffffffff00000000",
                          "1020000010000000020000000000010000000100"}) {
    SCOPED_TRACE(hex);
    OwnedPropVariant value;
    TaskAllocator allocator;
    EXPECT_FALSE(Deserialize(BytesFromHex(hex), *value.get(), allocator));
    // Refusing is not enough: the count has to be weighed against the remaining bytes before
    // memory is asked for, or a few bytes of input could demand gigabytes.
    EXPECT_EQ(allocator.allocations, 0);
  }
}

// However many blocks the allocator hands out before it fails, a value is
// either read whole or refused with everything freed (the address
// sanitizer's leak check sees the rest).
TEST(SerializedPropertyValue, AnAllocatorThatRunsDryLeavesNothingBehind) {
  const ReferenceTable table("data/published_layout.tsv");
  for (const auto& row : table.Rows()) {
    const std::vector<uint8_t> bytes = BytesFromHex(row["value_hex"]);
    // Starts at 0, where a value that needs no block can still be read. Both outcomes are accepted
    // because the number of blocks depends on the type.
    for (int blocks = 0; blocks < 4; ++blocks) {
      SCOPED_TRACE(row["case"] + ", " + std::to_string(blocks) + " blocks");
      OwnedPropVariant value;
      QuvTest::FailingAllocator allocator(blocks);
      if (Deserialize(bytes, *value.get(), allocator)) {
        EXPECT_EQ(PrintNotation(*value), row["value"]);
      } else {
        EXPECT_EQ(value->vt, VT_EMPTY);
      }
    }
  }
}

// Values the writer cannot put into the format.
TEST(SerializedPropertyValue, ValuesOutsideTheFormatAreRefused) {
  // The variants here are plain bitwise copies that own no memory, so they are never cleared.
  struct Case {
    const char* why;
    PROPVARIANT value;
  };
  // Declared outside the lambdas because the by-reference case keeps its address until the loop
  // below.
  LONG number = 5;
  std::vector<Case> cases;
  // Zeroes the variant before setting the tag, so whatever the fill function does not touch stays
  // null. That is how the cases with missing bytes or elements get a size without data.
  auto add = [&](const char* why, VARTYPE vt, auto fill) {
    PROPVARIANT v;
    PropVariantInit(&v);
    v.vt = vt;
    fill(v);
    cases.push_back({why, v});
  };
  add("an interface", VT_UNKNOWN, [](PROPVARIANT&) {});
  add("by reference", VT_BYREF | VT_I4, [&](PROPVARIANT& v) { v.plVal = &number; });
  add("VT_VARIANT alone", VT_VARIANT, [](PROPVARIANT&) {});
  add("a vector of VT_INT", VT_VECTOR | VT_INT, [](PROPVARIANT&) {});
  add("a stream", VT_STREAM, [](PROPVARIANT&) {});
  add("a null CLSID", VT_CLSID, [](PROPVARIANT&) {});
  add("a null CLIPDATA", VT_CF, [](PROPVARIANT&) {});
  add("blob bytes missing", VT_BLOB, [](PROPVARIANT& v) { v.blob.cbSize = 4; });
  add("a vector's elements missing", VT_VECTOR | VT_I4, [](PROPVARIANT& v) { v.cal.cElems = 2; });
  add("a null array", VT_ARRAY | VT_I4, [](PROPVARIANT&) {});
  add("an unknown type", 0x0FFE, [](PROPVARIANT&) {});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A value no answer would give by chance, so the 0 checked below must have been written by the
    // call.
    ULONG size = 1234;
    // A null buffer asks for the size alone. A value that cannot be written must be refused
    // already here, not just when the bytes are due.
    EXPECT_EQ(StgConvertVariantToProperty(&c.value, CP_WINUNICODE, nullptr, &size, PID_ILLEGAL, FALSE, nullptr),
              nullptr);
    EXPECT_EQ(size, 0u);
  }

  OwnedPropVariant odd;
  odd.get()->vt = VT_BSTR;
  // Three bytes are not a whole number of UTF-16 units, so the string has no valid form. An empty
  // result from Serialize means refused.
  odd.get()->bstrVal = SysAllocStringByteLen("abc", 3);
  EXPECT_TRUE(Serialize(*odd).empty());

  // The size includes the 4-byte format word, so 2 is less than the smallest possible. The record
  // lives on the stack, hence the variant pointing to it is not cleared.
  CLIPDATA small{2, -1, nullptr};
  PROPVARIANT clip;
  PropVariantInit(&clip);
  clip.vt = VT_CF;
  clip.pclipdata = &small;
  EXPECT_TRUE(Serialize(clip).empty());

  OwnedPropVariant nested;
  ParseNotation("100c n=1:{0003 5}", *nested.get());
  // Turns the inner number into a vector, which a variant vector may not hold. With no elements
  // and a null pointer the owner can still clear it.
  nested.get()->capropvar.pElems[0].vt = VT_VECTOR | VT_I4;
  nested.get()->capropvar.pElems[0].cal = {0, nullptr};
  EXPECT_TRUE(Serialize(*nested).empty());
}

// The writer reads an array's slots as its tag says; a tag that disagrees
// with what the array holds would take numbers for string pointers, or
// write pointers out as numbers.
TEST(SerializedPropertyValue, AnArrayWhoseTagDisagreesWithItsElementsIsRefused) {
  // The tag is what the variant claims and held is what the array was created with. On a 64-bit
  // build all pairs but the last have 8-byte slots on both sides, so the element size cannot give
  // the mismatch away; the array's own type has to be checked.
  struct Case {
    VARTYPE tag;
    VARTYPE held;
  };
  const Case cases[] = {
      {VT_BSTR, VT_I8},    {VT_BSTR, VT_R8},     {VT_BSTR, VT_UNKNOWN}, {VT_R8, VT_BSTR},
      {VT_I8, VT_UNKNOWN}, {VT_DATE, VT_DISPATCH}, {VT_CY, VT_BSTR},   {VT_VARIANT, VT_BSTR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tag) + " over " + std::to_string(c.held));
    SAFEARRAY* array = SafeArrayCreateVector(c.held, 0, 1);
    ASSERT_NE(array, nullptr);
    // Bytes that are no pointer to anything.
    const uint64_t junk = 0x0000100000000005;
    std::memcpy(array->pvData, &junk, sizeof junk);
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = VT_ARRAY | c.tag;
    value.parray = array;
    ULONG size = 1234;
    EXPECT_EQ(StgConvertVariantToProperty(&value, CP_WINUNICODE, nullptr, &size, PID_ILLEGAL, FALSE, nullptr), nullptr);
    EXPECT_EQ(size, 0u);
    // Wiped before the destroy, which would otherwise free the junk as a string or call Release
    // through it.
    std::memset(array->pvData, 0, sizeof junk);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
  }

  // Records of a variant's size whose first bytes look like a VT_BSTR.
  SAFEARRAY* records = nullptr;
  // Built by hand from a bare descriptor, so that the record flag can be set without any
  // IRecordInfo.
  ASSERT_EQ(SafeArrayAllocDescriptor(1, &records), S_OK);
  // The same size as a variant, so a check of the element size alone would let these records pass
  // for variants.
  records->cbElements = sizeof(VARIANT);
  records->fFeatures = FADF_RECORD;
  records->rgsabound[0] = {1, 0};
  ASSERT_EQ(SafeArrayAllocData(records), S_OK);
  VARIANT lookalike;
  VariantInit(&lookalike);
  lookalike.vt = VT_BSTR;
  const uint64_t junk = 0x0000100000000005;
  // A writer that took the record for a variant would follow this pointer as a string.
  std::memcpy(&lookalike.bstrVal, &junk, sizeof junk);
  std::memcpy(records->pvData, &lookalike, sizeof lookalike);
  PROPVARIANT value;
  PropVariantInit(&value);
  value.vt = VT_ARRAY | VT_VARIANT;
  value.parray = records;
  EXPECT_TRUE(Serialize(value).empty());
  EXPECT_EQ(SafeArrayDestroy(records), S_OK);
}

TEST(SerializedPropertyValue, TheSizeProtocolAnswersTheCountAndRefusesSmallBuffers) {
  OwnedPropVariant value;
  ParseNotation("001f lpwstr:0061 0062", *value.get());
  ULONG size = 0;
  EXPECT_EQ(StgConvertVariantToProperty(&*value, CP_WINUNICODE, nullptr, &size, PID_ILLEGAL, FALSE, nullptr), nullptr);
  // Four bytes of tag and padding word, 4 of count and 6 for "ab" with its terminator make 14,
  // padded to 16.
  EXPECT_EQ(size, 16u);
  alignas(4) BYTE buffer[16];
  auto* out = reinterpret_cast<SERIALIZEDPROPERTYVALUE*>(buffer);
  // One byte short: nothing may be returned, but the size is corrected to 16, which the next call
  // passes on as it stands.
  size = 15;
  EXPECT_EQ(StgConvertVariantToProperty(&*value, CP_WINUNICODE, out, &size, PID_ILLEGAL, FALSE, nullptr), nullptr);
  EXPECT_EQ(size, 16u);
  EXPECT_EQ(StgConvertVariantToProperty(&*value, CP_WINUNICODE, out, &size, PID_ILLEGAL, FALSE, nullptr), out);
  EXPECT_EQ(out->dwType, VT_LPWSTR);
  size = 16;
  // With TRUE in place of FALSE the call is refused outright and the size becomes 0, unlike a
  // short buffer, which is told the size it needs.
  EXPECT_EQ(StgConvertVariantToProperty(&*value, CP_WINUNICODE, out, &size, PID_ILLEGAL, TRUE, nullptr), nullptr);
  EXPECT_EQ(size, 0u);
}

// In another code page the 8-bit strings are that page's bytes; a UTF-16
// text keeps its UnicodeString form.
TEST(SerializedPropertyValue, OtherCodePagesCarryTheirOwnBytes) {
  struct Case {
    const char* value;
    // In page 1252 the two characters of the first case become e9 and 80, so the count is 3 with
    // the terminator and one zero byte pads to 4. The second case goes from two UTF-8 bytes in
    // memory to a single e9, giving a count of 2.
    const char* hex;
  };
  const Case cases[] = {
      {"0008 bstr[4]:00e9 20ac", "0800000003000000e98000 00"},
      {"001e lpstr:c3a9", "1e00000002000000e9000000"},
      {"001f lpwstr:00e9", "1f00000002000000e9000000"},
      {"1008 n=2:bstr[2]:0061,bstr[0]:", "081000000200000002000000610000000100000000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    OwnedPropVariant value;
    ParseNotation(c.value, *value.get());
    std::string hex(c.hex);
    std::erase(hex, ' ');
    EXPECT_EQ(HexFromBytes(Serialize(*value, 1252)), hex);
    OwnedPropVariant back;
    TaskAllocator allocator;
    // The same page must be named for reading, as the bytes do not record which one they were
    // written in.
    ASSERT_TRUE(Deserialize(BytesFromHex(hex), *back.get(), allocator, nullptr, 1252));
    EXPECT_EQ(PrintNotation(*back), c.value);
  }
  OwnedPropVariant any;
  ParseNotation("0003 1", *any.get());
  ULONG size = 0;
  // The number holds no text, so the size of 0 comes from the unknown code page itself and not
  // from a failed conversion.
  StgConvertVariantToProperty(&*any, 12345, nullptr, &size, PID_ILLEGAL, FALSE, nullptr);
  EXPECT_EQ(size, 0u);
}

TEST(SerializedPropertyValue, TheUnboundedReaderReadsWhatTheWriterMade) {
  OwnedPropVariant value;
  ParseNotation("101f n=2:lpwstr:0061,lpwstr:0062 0063", *value.get());
  const std::vector<uint8_t> bytes = Serialize(*value);
  OwnedPropVariant back;
  TaskAllocator allocator;
  // This call is given no length and has to trust the counts in the bytes, so it is fed the
  // writer's own output. The FALSE it returns is no sign of failure, as the value compared next
  // shows.
  EXPECT_FALSE(StgConvertPropertyToVariant(reinterpret_cast<const SERIALIZEDPROPERTYVALUE*>(bytes.data()),
                                           CP_WINUNICODE, back.get(), &allocator));
  EXPECT_EQ(PrintNotation(*back), PrintNotation(*value));
}

}  // namespace

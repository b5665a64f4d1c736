#include "quvutils/propstore/property_store_serialization.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/value_notation.h"
#include "propstore/store_fixture.h"
#include "support/byte_hex.h"
#include "support/reference_table.h"

namespace {

using Bytes = std::vector<uint8_t>;
using QuvTest::BytesFromHex;
using QuvTest::Key;
using QuvTest::OwnedPropVariant;
using QuvTest::OwnedStore;

// F29F85E0-4FF9-1068-AB91-08002B27B3D9, the summary information set.
constexpr GUID kFormat = {0xF29F85E0, 0x4FF9, 0x1068, {0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9}};
const Bytes kFormatBytes = {0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10,
                            0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes Le32(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 24)};
}

// One record of the format around the given value bytes.
Bytes Record(DWORD pid, const Bytes& value) {
  return Concat({Le32(static_cast<uint32_t>(20 + value.size())), kFormatBytes, Le32(pid), value});
}

void SetInt(IPropertyStore* store, DWORD pid, LONG number) {
  PROPVARIANT value;
  PropVariantInit(&value);
  value.vt = VT_I4;
  value.lVal = number;
  store->SetValue(Key(kFormat, pid), value);
}

std::vector<std::pair<DWORD, LONG>> Ints(IPropertyStore* store) {
  std::vector<std::pair<DWORD, LONG>> listed;
  DWORD count = 0;
  store->GetCount(&count);
  for (DWORD i = 0; i < count; ++i) {
    PROPERTYKEY key{};
    store->GetAt(i, &key);
    OwnedPropVariant value;
    store->GetValue(key, value.get());
    listed.emplace_back(key.pid, value->vt == VT_I4 ? value->lVal : -999);
  }
  return listed;
}

Bytes Serialized(IPropertyStore* store) {
  Bytes bytes;
  EXPECT_TRUE(QuvUtils::SerializePropertyStore(store, bytes));
  return bytes;
}

TEST(PropertyStoreBytes, OneIntegerIsTheThirtyTwoBytesOfTheFormat) {
  OwnedStore store;
  SetInt(store.get(), 2, 5);
  const Bytes expected = Concat({Le32(28), kFormatBytes, {0x02, 0, 0, 0}, {0x03, 0, 0, 0, 0x05, 0, 0, 0}});
  EXPECT_EQ(Serialized(store.get()), expected);
}

TEST(PropertyStoreBytes, AppendsBehindWhatTheVectorHolds) {
  OwnedStore store;
  SetInt(store.get(), 2, 5);
  Bytes bytes(10, 0xAA);
  ASSERT_TRUE(QuvUtils::SerializePropertyStore(store.get(), bytes));
  EXPECT_EQ(bytes, Concat({Bytes(10, 0xAA), Record(2, BytesFromHex("0300000005000000"))}));
}

TEST(PropertyStoreBytes, AnEmptyStoreWritesNothing) {
  OwnedStore store;
  Bytes bytes = {1, 2, 3};
  EXPECT_TRUE(QuvUtils::SerializePropertyStore(store.get(), bytes));
  EXPECT_EQ(bytes, (Bytes{1, 2, 3}));
}

TEST(PropertyStoreBytes, ANullStoreFailsBothWays) {
  Bytes bytes;
  EXPECT_FALSE(QuvUtils::SerializePropertyStore(nullptr, bytes));
  EXPECT_FALSE(QuvUtils::DeserializePropertyStore(nullptr, bytes));
}

// Records in key order; the one the format cannot hold fails the call and
// leaves the records before it.
TEST(PropertyStoreBytes, AValueTheFormatCannotHoldStopsTheWriting) {
  OwnedStore store;
  SetInt(store.get(), 1, 10);
  PROPVARIANT reference;
  PropVariantInit(&reference);
  LONG target = 3;
  reference.vt = VT_BYREF | VT_I4;
  reference.plVal = &target;
  store->SetValue(Key(kFormat, 2), reference);
  SetInt(store.get(), 3, 30);
  Bytes bytes;
  EXPECT_FALSE(QuvUtils::SerializePropertyStore(store.get(), bytes));
  EXPECT_EQ(bytes, Record(1, BytesFromHex("030000000a000000")));
}

// Every value of the typed-value table, each under a key of its own: the
// store writes exactly the bytes the table gives for it (the bytes the
// independent reader read back as the table says), and reading them into
// an empty store gives values that write the same bytes again.
TEST(PropertyStoreBytes, EveryTypedValueOfTheTableRoundTrips) {
  const QuvTest::ReferenceTable table("../platform/propvariant/data/published_layout.tsv");
  OwnedStore store;
  Bytes expected;
  DWORD pid = 2;
  for (const auto& row : table.Rows()) {
    if (row["value"].rfind("0000", 0) == 0) continue;  // VT_EMPTY removes a key
    SCOPED_TRACE(row["case"]);
    OwnedPropVariant value;
    QuvTest::ParseNotation(row["value"], *value.get());
    ASSERT_EQ(store->SetValue(Key(kFormat, pid), *value), S_OK);
    expected = Concat({expected, Record(pid, BytesFromHex(row["value_hex"]))});
    ++pid;
  }
  const Bytes bytes = Serialized(store.get());
  ASSERT_EQ(bytes, expected);

  OwnedStore copy;
  ASSERT_TRUE(QuvUtils::DeserializePropertyStore(copy.get(), bytes));
  DWORD count = 0;
  copy->GetCount(&count);
  EXPECT_EQ(count, pid - 2);
  EXPECT_EQ(Serialized(copy.get()), bytes);
}

TEST(PropertyStoreBytes, ReadingOverwritesAndKeepsOtherKeys) {
  OwnedStore source;
  SetInt(source.get(), 2, 20);
  SetInt(source.get(), 3, 30);
  OwnedStore target;
  SetInt(target.get(), 1, 1);
  SetInt(target.get(), 2, 2);
  ASSERT_TRUE(QuvUtils::DeserializePropertyStore(target.get(), Serialized(source.get())));
  EXPECT_EQ(Ints(target.get()), (std::vector<std::pair<DWORD, LONG>>{{1, 1}, {2, 20}, {3, 30}}));
}

// What ends the reading, and what a damaged record costs: the records
// before it always stay, and a value that does not parse within its own
// record costs only that record.
TEST(PropertyStoreBytes, DamagedInputKeepsWhatCameBefore) {
  const Bytes one = Record(1, BytesFromHex("0300000001000000"));
  const Bytes two = Record(2, BytesFromHex("0300000002000000"));
  Bytes no_value = Record(3, {});                                          // a key and nothing else
  Bytes half_type = Record(3, {0x03, 0x00});                               // less than a type field
  Bytes cut_value = Record(3, BytesFromHex("03000000"));                      // an I4 without its number
  Bytes bad_padding = Record(3, BytesFromHex("0300010003000000"));            // padding word not zero
  Bytes unknown_type = Record(3, BytesFromHex("ffff000003000000"));           // no such type
  Bytes huge_vector = Record(3, BytesFromHex("03100000ffffffff"));            // 4 G elements in 4 bytes
  Bytes string_past_record = Record(3, BytesFromHex("1f000000ffff000041004200"));  // claims 65535 units
  Bytes short_length = Concat({Le32(19), Bytes(19, 0)});
  Bytes length_past_end = Concat({Le32(1000), kFormatBytes, Le32(3), BytesFromHex("0300000003000000")});
  Bytes truncated = Record(3, BytesFromHex("0300000003000000"));
  truncated.resize(truncated.size() - 1);

  struct Case {
    const char* what;
    Bytes bytes;
    std::vector<std::pair<DWORD, LONG>> stored;
  };
  const std::vector<std::pair<DWORD, LONG>> both = {{1, 1}, {2, 2}};
  const std::vector<std::pair<DWORD, LONG>> first = {{1, 1}};
  const Case cases[] = {
      {"three bytes", {1, 2, 3}, {}},
      {"nothing", {}, {}},
      {"a record with no value in the middle", Concat({one, no_value, two}), both},
      {"a record with half a type in the middle", Concat({one, half_type, two}), both},
      {"a value cut short in the middle", Concat({one, cut_value, two}), both},
      {"non-zero padding in the middle", Concat({one, bad_padding, two}), both},
      {"an unknown type in the middle", Concat({one, unknown_type, two}), both},
      {"a vector count the record cannot hold", Concat({one, huge_vector, two}), both},
      {"a string running past its record", Concat({one, string_past_record, two}), both},
      {"a length below 20 stops", Concat({one, short_length, two}), first},
      {"a length past the end stops", Concat({one, length_past_end}), first},
      {"a last record cut off", Concat({one, truncated}), first},
      {"two trailing bytes", Concat({one, {0, 0}}), first},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    OwnedStore store;
    EXPECT_TRUE(QuvUtils::DeserializePropertyStore(store.get(), test.bytes));
    EXPECT_EQ(Ints(store.get()), test.stored);
  }
}

}  // namespace

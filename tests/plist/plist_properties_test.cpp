/*
 * Checks the functions that look up, copy out and change single entries of a property list held in
 * memory. The tests start from the same three-entry sample: four bytes under -1, none under 0 and
 * twenty under 4. Between them these cover negative keys, empty entries and entries longer than
 * the buffers used. Copying and changing are driven by tables, with separate tests for null
 * destinations and for data that overlaps the list.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "quvutils/plist.h"

namespace {

using PList::PropertyList;
using Bytes = std::vector<uint8_t>;

// Builds a new list on each call, so a test may change its copy without affecting another.
PropertyList Sample() { return {{-1, {0xA0, 0xA1, 0xA2, 0xA3}}, {0, {}}, {4, Bytes(20, 0x44)}}; }

TEST(PListQueries, ExistAndSize) {
  const PropertyList list = Sample();
  EXPECT_TRUE(PList::ExistProp(list, -1));
  EXPECT_TRUE(PList::ExistProp(list, 0));
  EXPECT_FALSE(PList::ExistProp(list, 1));
  EXPECT_EQ(PList::GetDataSize(list, -1), 4u);
  EXPECT_EQ(PList::GetDataSize(list, 0), 0u);
  EXPECT_EQ(PList::GetDataSize(list, 4), 20u);
  EXPECT_EQ(PList::GetDataSize(list, 99), 0u);
}

// The pointer refers to the entry's own storage, so a write through it changes the list. An empty
// entry and a missing key look the same here, null with length 0; ExistProp tells them apart. The
// 77 shows that the length is really set to zero.
TEST(PListQueries, GetPropWPointsIntoTheList) {
  PropertyList list = Sample();
  uint32_t length = 77;
  auto* data = static_cast<uint8_t*>(PList::GetPropW(list, -1, &length));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(length, 4u);
  data[1] = 0x55;
  EXPECT_EQ(list[-1], (Bytes{0xA0, 0x55, 0xA2, 0xA3}));

  EXPECT_EQ(PList::GetPropW(list, 4, nullptr), list[4].data());

  length = 77;
  EXPECT_EQ(PList::GetPropW(list, 0, &length), nullptr);
  EXPECT_EQ(length, 0u);
  length = 77;
  EXPECT_EQ(PList::GetPropW(list, 99, &length), nullptr);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(PList::GetPropW(list, 99, nullptr), nullptr);
}

struct CopyCase {
  const char* name;
  int32_t key;
  uint32_t capacity;
  uint32_t copied;
  Bytes destination;
};

class CopyingData : public testing::TestWithParam<CopyCase> {};

// The buffer has six bytes and no case passes a larger capacity. Bytes beyond the copied count
// must keep their 0xEE.
TEST_P(CopyingData, CopiesAtMostTheCapacity) {
  const PropertyList list = Sample();
  Bytes destination(6, 0xEE);
  EXPECT_EQ(PList::CopyPropData(list, GetParam().key, destination.data(), GetParam().capacity), GetParam().copied);
  EXPECT_EQ(destination, GetParam().destination);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CopyingData,
    testing::Values(CopyCase{"whole_entry", -1, 6, 4, {0xA0, 0xA1, 0xA2, 0xA3, 0xEE, 0xEE}},
                    CopyCase{"exact_capacity", -1, 4, 4, {0xA0, 0xA1, 0xA2, 0xA3, 0xEE, 0xEE}},
                    CopyCase{"cut_to_capacity", -1, 3, 3, {0xA0, 0xA1, 0xA2, 0xEE, 0xEE, 0xEE}},
                    CopyCase{"zero_capacity", -1, 0, 0, Bytes(6, 0xEE)},
                    CopyCase{"longer_entry", 4, 6, 6, Bytes(6, 0x44)},
                    CopyCase{"empty_entry", 0, 6, 0, Bytes(6, 0xEE)},
                    CopyCase{"missing_key", 99, 6, 0, Bytes(6, 0xEE)}),
    [](const auto& info) { return info.param.name; });

TEST(CopyingData, NullDestinationCopiesNothing) {
  EXPECT_EQ(PList::CopyPropData(Sample(), -1, nullptr, 4), 0u);
}

// A row with empty data passes a null pointer, so length is given separately and may also be
// shorter than the data.
struct PutCase {
  const char* name;
  int32_t key;
  Bytes data;  // empty means a null pointer
  uint32_t length;
  bool present;
  Bytes entry;
};

class PuttingData : public testing::TestWithParam<PutCase> {};

// Length 0 removes the entry, whatever the pointer is. Otherwise a null pointer resizes it,
// keeping the front and filling with zeros: length 10 cuts the twenty bytes of key 4 to ten and
// extends the four of key -1 by six zeros. Otherwise the given bytes replace the entry.
TEST_P(PuttingData, FollowsTheFirstRuleThatApplies) {
  const PutCase& c = GetParam();
  PropertyList list = Sample();
  PList::PutProp(list, c.key, c.data.empty() ? nullptr : c.data.data(), c.length);
  ASSERT_EQ(PList::ExistProp(list, c.key), c.present);
  // Indexing a missing key would insert it, so the entry is looked at only when it should be
  // there.
  if (c.present) {
    EXPECT_EQ(list[c.key], c.entry);
  }
  // With the key erased from both lists, what remains must be equal, which shows that no other
  // entry was touched.
  PropertyList others = Sample();
  others.erase(c.key);
  list.erase(c.key);
  EXPECT_EQ(list, others);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PuttingData,
    testing::Values(PutCase{"zero_length_removes", -1, {1, 2}, 0, false, {}},
                    PutCase{"zero_length_null_removes", 4, {}, 0, false, {}},
                    PutCase{"zero_length_on_missing_key", 99, {}, 0, false, {}},
                    PutCase{"null_grows_with_zeros", -1, {}, 10, true, {0xA0, 0xA1, 0xA2, 0xA3, 0, 0, 0, 0, 0, 0}},
                    PutCase{"null_shrinks_keeping_the_front", 4, {}, 10, true, Bytes(10, 0x44)},
                    PutCase{"null_same_length_keeps", -1, {}, 4, true, {0xA0, 0xA1, 0xA2, 0xA3}},
                    PutCase{"null_creates_zeros", 99, {}, 3, true, {0, 0, 0}},
                    PutCase{"null_fills_an_empty_entry", 0, {}, 2, true, {0, 0}},
                    PutCase{"bytes_replace", 4, {1, 2, 3}, 3, true, {1, 2, 3}},
                    PutCase{"bytes_create", 99, {9, 8}, 2, true, {9, 8}},
                    PutCase{"length_takes_the_front_of_the_data", 99, {9, 8, 7}, 1, true, {9}}),
    [](const auto& info) { return info.param.name; });

TEST(PuttingData, DataMayComeFromTheEntryItself) {
  PropertyList list = Sample();
  uint32_t length = 0;
  const auto* data = static_cast<const uint8_t*>(PList::GetPropW(list, -1, &length));
  // The source lies inside the entry being replaced, so its bytes must be copied before that
  // storage is overwritten or released. Skipping A0 leaves three bytes.
  PList::PutProp(list, -1, data + 1, length - 1);
  EXPECT_EQ(list[-1], (Bytes{0xA1, 0xA2, 0xA3}));
}

}  // namespace

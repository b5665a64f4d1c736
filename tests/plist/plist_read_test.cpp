/*
 * Checks that a property list read from a stream gives the right entries or fails with a
 * FormatError. The lists are laid out by hand as 32-bit words: four leading fields, of which the
 * second is the entry count and the third the position of the offset table; header bytes from 16
 * up to that table; count + 1 offsets; count keys; then the data. Block i runs from offset i to
 * offset i + 1 and pairs with the i-th key from the end. Offsets and keys beyond the end of the
 * stream read as 0, but missing header or data bytes are an error.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>

#include "plist_bytes.h"

namespace {

using PList::PropertyList;
using QuvUtils::MemStream;
using QuvUtils::Stream;
using namespace plist_test;

TEST(PListRead, KeyNamedTwiceKeepsTheDataOfItsFirstOccurrence) {
  // Key table 7, 7: block 0 (0xB0) pairs with the second 7, block 1 (0xB1)
  // with the first, and is stored last.
  const Bytes bytes = Words({38, 2, 16, 28}) + Words({36, 37, 38}) + Words({7, 7}) + Bytes{0xB0, 0xB1};
  Bytes header;
  EXPECT_EQ(Parsed(bytes, header), (PropertyList{{7, {0xB1}}}));
}

// Offsets 36, 38, 39 make blocks of two bytes and one. The last key, 2, takes the first block and
// the first key, 9, the second; pairing both tables from the front would swap the data.
TEST(PListRead, KeysOutOfOrderStillPairWithTheirSlots) {
  const Bytes bytes = Words({39, 2, 16, 28}) + Words({36, 38, 39}) + Words({9, 2}) + Bytes{0x20, 0x20, 0x90};
  Bytes header;
  EXPECT_EQ(Parsed(bytes, header), (PropertyList{{2, {0x20, 0x20}}, {9, {0x90}}}));
}

TEST(PListRead, LeadingFieldsAloneGiveOneEmptyEntryUnderKeyZero) {
  // Filled beforehand to show that reading replaces the caller's header, here with 16 - 16 = 0
  // bytes.
  Bytes header{9, 9};
  EXPECT_EQ(Parsed(Words({20, 1, 16, 24}), header), (PropertyList{{0, {}}}));
  EXPECT_TRUE(header.empty());
}

// Room for the claimed offsets alone would be about 8 GiB. The missing offsets read as 0, which
// makes every block empty, and the repeated key 0 collapses to one entry. In the last call the
// offset after 5 is missing and reads as 0, a decrease, so the list is refused.
TEST(PListRead, HugeCountOnAShortStreamCostsOnlyWhatTheStreamHolds) {
  Bytes header;
  EXPECT_EQ(Parsed(Words({0, 0x7FFFFFFF, 16, 0}), header), (PropertyList{{0, {}}}));
  EXPECT_EQ(Parsed(Words({0, 0x7FFFFFFF, 16, 0}) + Words({0, 0, 0}), header), (PropertyList{{0, {}}}));
  EXPECT_THROW(Parsed(Words({0, 0x7FFFFFFF, 16, 0}) + Words({0, 0, 5}), header), PList::FormatError);
}

// A stream that ends inside the header or an entry's data is a damaged
// list (see the table below), so a prefix of a list reads as the list
// padded with zeros does, or fails: never as some other list.
TEST(PListRead, EveryPrefixReadsAsThePaddedListOrFails) {
  const Bytes whole =
      Serialized({{-4, {0xC0, 0xC1}}, {0, {}}, {3, {0x31}}, {8, {0x81, 0x82, 0x83, 0x84}}}, {0x48, 0x44, 0x52});
  for (size_t length = 0; length <= whole.size(); ++length) {
    Bytes prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
    Bytes padded = prefix;
    padded.resize(whole.size() + 64, 0);
    Bytes prefixHeader;
    Bytes paddedHeader;
    PropertyList fromPrefix;
    try {
      fromPrefix = Parsed(prefix, prefixHeader);
    } catch (const PList::FormatError&) {
      continue;
    }
    PropertyList fromPadded;
    ASSERT_NO_THROW(fromPadded = Parsed(padded, paddedHeader)) << "prefix of " << length << " bytes";
    ASSERT_EQ(fromPrefix, fromPadded) << "prefix of " << length << " bytes";
    ASSERT_EQ(prefixHeader, paddedHeader) << "prefix of " << length << " bytes";
  }
  // The loop passes over lengths that fail, so the complete list is checked here to read at all.
  Bytes header;
  EXPECT_EQ(Parsed(whole, header).size(), 4u);
}

struct DamagedCase {
  const char* name;
  Bytes bytes;
  const char* message;
};

void PrintTo(const DamagedCase& c, std::ostream* out) { *out << c.name; }

class DamagedList : public testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedList, ThrowsFormatErrorNamingTheFault) {
  Bytes header;
  try {
    Parsed(GetParam().bytes, header);
    FAIL() << "no exception";
  } catch (const PList::FormatError& error) {
    EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos) << error.what();
  }
  // FormatError has to stay catchable as std::length_error.
  EXPECT_THROW(Parsed(GetParam().bytes, header), std::length_error) << "callers catch the container's failure";
}

// Claimed sizes are differences of positions: an offset table at 0xFFFFFFFF leaves 4294967295 - 16
// = 4294967279 header bytes, and offsets 24 and 0xFFFFFFFF claim 4294967271 bytes of data. The cut
// tables fail at slot 1 because it reads as 0 after the 36 in slot 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedList,
    testing::Values(DamagedCase{"empty_stream", {}, "offset table position 0"},
                    DamagedCase{"negative_count", Words({20, 0xFFFFFFFF, 16, 20, 20}), "count is negative (-1)"},
                    DamagedCase{"most_negative_count", Words({20, 0x80000000, 16, 20, 20}), "negative"},
                    DamagedCase{"offset_table_inside_the_fields", Words({20, 0, 15, 20, 20}), "position 15"},
                    DamagedCase{"offset_table_at_zero", Words({20, 1, 0, 24, 28, 28, 0}), "position 0"},
                    DamagedCase{"decreasing_offsets", Words({30, 2, 16, 28}) + Words({36, 35, 38}) + Words({1, 2}),
                                "slot 1 (35)"},
                    DamagedCase{"closing_slot_below_the_data", Words({28, 1, 16, 24}) + Words({28, 27}) + Words({1}),
                                "slot 1 (27)"},
                    DamagedCase{"offset_table_cut_after_a_slot", Words({37, 2, 16, 28}) + Words({36}),
                                "slot 1 (0, not delivered"},
                    DamagedCase{"offset_table_cut_inside_a_slot", Words({37, 2, 16, 28}) + Bytes{36, 0},
                                "slot 1 (0, not delivered"},
                    DamagedCase{"header_cut", Words({23, 0, 19, 23}) + Bytes{0x48, 0x44},
                                "header claims 3 bytes, but the stream ends after 2"},
                    DamagedCase{"header_of_4_gib_on_16_bytes", Words({0, 0, 0xFFFFFFFF, 0}),
                                "header claims 4294967279 bytes, but the stream ends after 0"},
                    DamagedCase{"entry_cut", Words({36, 2, 16, 28}) + Words({36, 39, 41}) + Words({1, 5}) +
                                                 Bytes{0x51, 0x52},
                                "entry 5 claims 3 bytes, but the stream ends after 2"},
                    DamagedCase{"entry_of_4_gib_on_28_bytes", Words({28, 1, 16, 24}) + Words({24, 0xFFFFFFFF}) +
                                                                  Words({7}),
                                "entry 7 claims 4294967271 bytes, but the stream ends after 0"}),
    [](const auto& info) { return info.param.name; });

TEST(PListRead, DamagedListLeavesTheStreamUsable) {
  const Bytes bytes = Words({20, 0xFFFFFFFF, 16, 20, 20});
  const Stream stream = MemStream::Open(bytes);
  Bytes header;
  EXPECT_THROW(PList::Read(stream, header), PList::FormatError);
  // The count is refused after the four fields, 4 * 4 = 16 bytes, before the offset table is read.
  EXPECT_EQ(stream.GetPosition(), 16u);
}

TEST(PListRead, EmptyHandleIsADamagedList) {
  Bytes header;
  EXPECT_THROW(PList::Read(Stream(), header), PList::FormatError);
}

}  // namespace

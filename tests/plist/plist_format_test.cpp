/*
 * Fixes the byte layout of a property list and checks that reading reverses writing. The layout
 * cases run in both directions against literal bytes, so a mistake made alike by writer and reader
 * still shows. Other tests place a list among foreign data, go past the size limit, use large
 * entries and compare random lists after a round trip.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <stdexcept>

#include "plist_bytes.h"

namespace {

using PList::PropertyList;
using QuvUtils::MemStream;
using QuvUtils::Stream;
using namespace QuvTest;

struct LayoutCase {
  const char* name;
  PropertyList list;
  Bytes header;
  Bytes bytes;
};

// GoogleTest finds this through the namespace of LayoutCase and prints the case name instead of
// its raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class Layout : public testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, WritesExactlyTheseBytes) {
  EXPECT_EQ(Serialized(GetParam().list, GetParam().header), GetParam().bytes);
}

TEST_P(Layout, ReadsBackTheListAndHeader) {
  // Longer than the header of any case, so a reader that appended to it or overwrote just its
  // front would be caught.
  Bytes header{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  const auto stream = MemStream::Open(GetParam().bytes);
  EXPECT_EQ(PList::Read(stream, header), GetParam().list);
  EXPECT_EQ(header, GetParam().header);
  EXPECT_EQ(stream.GetPosition(), GetParam().bytes.size());
}

// Four words come first: total size, number of entries, position of the offsets and position of
// the keys. The header follows, then one offset more than there are entries, the keys in ascending
// order, and the data from the highest key down. In worked_example the offsets start at 16 + 2 =
// 18, the keys at 18 + 12 = 30 and the data at 30 + 8 = 38. Key 5 fills 38 to 41 and key 1 fills
// 41 to 43, so the first offset belongs to the last key.
INSTANTIATE_TEST_SUITE_P(
    Cases, Layout,
    testing::Values(
        LayoutCase{"empty", {}, {}, Words({20, 0, 16, 20, 20})},
        LayoutCase{"header_only", {}, {0xAA, 0xBB, 0xCC}, Words({23, 0, 19, 23}) + Bytes{0xAA, 0xBB, 0xCC} + Words({23})},
        // Header of 2 bytes, key 1 with 2 bytes, key 5 with 3 bytes.
        LayoutCase{"worked_example",
                   {{1, {0x11, 0x12}}, {5, {0x51, 0x52, 0x53}}},
                   {0x48, 0x44},
                   Words({43, 2, 18, 30}) + Bytes{0x48, 0x44} + Words({38, 41, 43}) + Words({1, 5}) +
                       Bytes{0x51, 0x52, 0x53, 0x11, 0x12}},
        LayoutCase{"negative_keys_first_in_keys_last_in_data",
                   {{-2, {0xF2}}, {-1, {0xF1, 0xF1}}, {3, {0x03}}},
                   {},
                   Words({48, 3, 16, 32}) + Words({44, 45, 47, 48}) +
                       Words({static_cast<uint32_t>(-2), static_cast<uint32_t>(-1), 3}) +
                       Bytes{0x03, 0xF1, 0xF1, 0xF2}},
        LayoutCase{"extreme_keys",
                   {{std::numeric_limits<int32_t>::min(), {0x80}}, {std::numeric_limits<int32_t>::max(), {0x7F}}},
                   {},
                   Words({38, 2, 16, 28}) + Words({36, 37, 38}) + Words({0x80000000u, 0x7FFFFFFFu}) +
                       Bytes{0x7F, 0x80}},
        LayoutCase{"entries_of_zero_bytes",
                   {{0, {}}, {7, {0x77}}, {9, {}}},
                   {},
                   Words({45, 3, 16, 32}) + Words({44, 44, 45, 45}) + Words({0, 7, 9}) + Bytes{0x77}},
        LayoutCase{"only_empty_entries", {{4, {}}}, {}, Words({28, 1, 16, 24}) + Words({28, 28}) + Words({4})}),
    [](const auto& info) { return info.param.name; });

TEST(PListStreamPosition, ListBehindOtherDataCountsFromItsOwnStart) {
  const PropertyList list{{2, {0x22, 0x22}}, {-3, {0x33}}};
  const Bytes header{0x48};
  const Bytes prefix{0xDE, 0xAD, 0xBE, 0xEF, 0x01};
  const Bytes trailer{0x7A, 0x7B};

  Bytes bytes;
  Stream stream = MemStream::Create(bytes);
  ASSERT_TRUE(stream.Write(prefix.data(), static_cast<unsigned>(prefix.size())));
  PList::Write(list, stream, header.data(), static_cast<uint32_t>(header.size()));
  ASSERT_TRUE(stream.Write(trailer.data(), static_cast<unsigned>(trailer.size())));
  // The list has the same bytes as when it stands alone: its offsets do not include the five bytes
  // before it.
  EXPECT_EQ(bytes, prefix + Serialized(list, header) + trailer);

  ASSERT_TRUE(stream.SeekToBegin());
  ASSERT_TRUE(stream.Skip(static_cast<unsigned>(prefix.size())));
  Bytes readHeader;
  EXPECT_EQ(PList::Read(stream, readHeader), list);
  EXPECT_EQ(readHeader, header);
  // Reading the trailer next shows that the reader stopped right behind the list.
  Bytes rest(trailer.size());
  ASSERT_TRUE(stream.Read(rest.data(), static_cast<unsigned>(rest.size())));
  EXPECT_EQ(rest, trailer);
}

TEST(PListWrite, NullHeaderWithALengthWritesZerosSoTheListStaysWhole) {
  const PropertyList list{{1, {0x01}}};
  Bytes bytes;
  PList::Write(list, MemStream::Create(bytes), nullptr, 3);
  // The outer parentheses keep the macro from splitting its arguments at the commas inside the
  // braces. The size is 20 + 8 for one entry + 3 header bytes + 1 data byte = 32.
  EXPECT_EQ(bytes, (Words({32, 1, 19, 27}) + Bytes{0, 0, 0} + Words({31, 32}) + Words({1}) + Bytes{0x01}));
  Bytes header;
  EXPECT_EQ(Parsed(bytes, header), list);
  EXPECT_EQ(header, (Bytes{0, 0, 0}));
}

TEST(PListWrite, ListTooLargeForTheFormatWritesNothing) {
  Bytes bytes;
  // An empty list takes 20 bytes besides its header, so this length makes the total exactly 2^32,
  // one more than a 32-bit word holds. The null header lets the test ask for such sizes without
  // allocating them.
  EXPECT_THROW(PList::Write({}, MemStream::Create(bytes), nullptr, std::numeric_limits<uint32_t>::max() - 19),
               PList::FormatError);
  EXPECT_THROW(PList::Write({}, MemStream::Create(bytes), nullptr, std::numeric_limits<uint32_t>::max()),
               std::length_error);
  EXPECT_TRUE(bytes.empty());
}

TEST(PListWrite, EmptyHandleIsHarmless) {
  EXPECT_NO_THROW(PList::Write({{1, {1, 2, 3}}}, Stream(), nullptr, 0));
}

TEST(PListWrite, EntriesLargerThanTheWriteBufferStayInOrder) {
  PropertyList list;
  list[1] = Bytes(100'000, 0x01);
  list[2] = Bytes(10, 0x02);
  list[3] = Bytes(70'000, 0x03);
  const Bytes bytes = Serialized(list, {});
  // Four leading words, four offsets and three keys make 44 bytes. The data of key 3 comes next,
  // then key 2, then key 1.
  const size_t data = 20 + 8 * 3;
  ASSERT_EQ(bytes.size(), data + 170'010);
  EXPECT_EQ(Bytes(bytes.begin() + data, bytes.begin() + data + 70'000), Bytes(70'000, 0x03));
  EXPECT_EQ(Bytes(bytes.begin() + data + 70'000, bytes.begin() + data + 70'010), Bytes(10, 0x02));
  EXPECT_EQ(Bytes(bytes.begin() + data + 70'010, bytes.end()), Bytes(100'000, 0x01));
}

TEST(PListRoundTrip, RandomListsAndHeadersComeBackByteForByte) {
  std::mt19937 random(20240607);
  for (int round = 0; round < 200; ++round) {
    PropertyList list;
    const int entries = std::uniform_int_distribution<int>(0, 40)(random);
    for (int i = 0; i < entries; ++i) {
      // The cast makes about half of the keys negative. A key drawn twice replaces its entry, so
      // the list may end up with fewer than the drawn number.
      const auto key = static_cast<int32_t>(random());
      const size_t size = std::uniform_int_distribution<size_t>(0, round % 10 == 0 ? 5000 : 40)(random);
      Bytes data(size);
      for (auto& byte : data) byte = static_cast<uint8_t>(random());
      list[key] = std::move(data);
    }
    Bytes header(std::uniform_int_distribution<size_t>(0, 64)(random));
    for (auto& byte : header) byte = static_cast<uint8_t>(random());

    const Bytes bytes = Serialized(list, header);
    // Stale content that the reader has to replace, even when the header is empty.
    Bytes readHeader{1, 2, 3};
    ASSERT_EQ(Parsed(bytes, readHeader), list) << "round " << round;
    ASSERT_EQ(readHeader, header) << "round " << round;
    ASSERT_EQ(Serialized(list, header), bytes);
  }
}

}  // namespace

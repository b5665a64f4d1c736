/*
 * Checks how UUIDs are parsed, written, freed, created and compared with nil, with the platform's
 * answers held in tables. Parsing and formatting check each other: an accepted text goes through
 * Parse and ToText and has to come out in lower case, and the formatting cases are also parsed
 * back. Refused texts start from kSentinel, so a parser that stores part of a value before it has
 * accepted the whole text is noticed. A string handed out by UuidToStringA goes back through
 * RpcStringFreeA once its text has been read.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "quvutils/platform/rpc.h"

namespace {

// A UUID whose bytes no parser would produce, to see that failures leave
// the caller's value alone.
constexpr UUID kSentinel = {0xABABABAB, 0xABAB, 0xABAB, {0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB}};

// Returns a copy, taken before RpcStringFreeA releases the buffer. A failed conversion is recorded
// as an expectation failure, and a null text becomes an empty string, so a caller can still
// compare or print the result.
std::string ToText(const UUID& uuid) {
  RPC_CSTR text = nullptr;
  EXPECT_EQ(UuidToStringA(&uuid, &text), RPC_S_OK);
  std::string result = text != nullptr ? reinterpret_cast<const char*>(text) : "";
  RpcStringFreeA(&text);
  return result;
}

// RPC_CSTR points to non-const unsigned char, hence the two casts. The literals in the tables must
// not be written to, so this relies on UuidFromStringA only reading its text.
RPC_STATUS Parse(const char* text, UUID& uuid) {
  return UuidFromStringA(reinterpret_cast<RPC_CSTR>(const_cast<char*>(text)), &uuid);
}

struct ParseCase {
  const char* text;
  const char* canonical;  // null: the text does not parse
};

// The platform's answers for the text form.
constexpr ParseCase kParseCases[] = {
    {"01234567-89ab-cdef-0123-456789abcdef", "01234567-89ab-cdef-0123-456789abcdef"},
    {"01234567-89AB-CDEF-0123-456789ABCDEF", "01234567-89ab-cdef-0123-456789abcdef"},
    {"01234567-89aB-CdEf-0123-456789AbCdEf", "01234567-89ab-cdef-0123-456789abcdef"},
    {"00000000-0000-0000-0000-000000000000", "00000000-0000-0000-0000-000000000000"},
    {"ffffffff-ffff-ffff-ffff-ffffffffffff", "ffffffff-ffff-ffff-ffff-ffffffffffff"},
    {"6B29FC40-CA47-1067-B31D-00DD010662DA", "6b29fc40-ca47-1067-b31d-00dd010662da"},
    // Braces belong to the caller's form, not to this one.
    {"{01234567-89ab-cdef-0123-456789abcdef}", nullptr},
    {"{01234567-89ab-cdef-0123-456789abcdef", nullptr},
    {"01234567-89ab-cdef-0123-456789abcdef}", nullptr},
    {"01234567-89ab-cdef-01{3-456789abcdef", nullptr},
    // Hyphens exactly at 8, 13, 18 and 23.
    {"0123456789abcdef0123456789abcdef", nullptr},
    {"01234567-89abcdef-0123-456789abcdef", nullptr},
    {"0123456-789ab-cdef-0123-456789abcdef", nullptr},
    {"01234567_89ab_cdef_0123_456789abcdef", nullptr},
    {"01234567-89ab-cdef-0123456789abcdef", nullptr},
    {"0123456789ab-cdef-0123-456789abcdef-", nullptr},
    {"-0123456789ab-cdef-0123-456789abcdef", nullptr},
    {"0123456789abcdef0123456789abcdef0123", nullptr},
    // Exactly 36 characters: nothing trimmed, nothing ignored behind.
    {"01234567-89ab-cdef-0123-456789abcde", nullptr},
    {"01234567-89ab-cdef-0123-456789abcdef0", nullptr},
    {"01234567-89ab-cdef-0123-456789abcdefx", nullptr},
    {"01234567-89ab-cdef-0123-456789abcdef ", nullptr},
    {" 01234567-89ab-cdef-0123-456789abcdef", nullptr},
    {"01234567-89ab-cdef-0123-456789abcdef\r\n", nullptr},
    // Hexadecimal digits only; no sign, prefix or space inside a field.
    {"0123456g-89ab-cdef-0123-456789abcdef", nullptr},
    {"01234567-89ab-cdef-0123-456789abcdeG", nullptr},
    {"0x234567-89ab-cdef-0123-456789abcdef", nullptr},
    {"+1234567-89ab-cdef-0123-456789abcdef", nullptr},
    {" 1234567-89ab-cdef-0123-456789abcdef", nullptr},
    {"01234567-89ab-cdef-0123-4567 9abcdef", nullptr},
    {"01234567-89ab-cdef-0123-456789ab\xc3\xa9"
     "f",
     nullptr},
    {"", nullptr},
    {" ", nullptr},
};

TEST(UuidFromStringA, AnswersAsThePlatformForEachTextForm) {
  for (const auto& c : kParseCases) {
    SCOPED_TRACE(c.text);
    UUID uuid = kSentinel;
    const RPC_STATUS status = Parse(c.text, uuid);
    // Upper and mixed case have to end in the one lower-case form. A refused text must leave the
    // sentinel whole even when the bad digit is the last one, as in '...abcdeG'.
    if (c.canonical != nullptr) {
      EXPECT_EQ(status, RPC_S_OK);
      EXPECT_EQ(ToText(uuid), c.canonical);
    } else {
      EXPECT_EQ(status, RPC_S_INVALID_STRING_UUID);
      EXPECT_EQ(uuid, kSentinel);
    }
  }
}

TEST(UuidFromStringA, FieldsAreNumbersAndTheTailIsBytesInTextOrder) {
  UUID uuid{};
  ASSERT_EQ(Parse("01234567-89ab-cdef-0123-456789abcdef", uuid), RPC_S_OK);
  // Integers compare alike on either byte order, while the last eight bytes are compared as
  // memory: '0123-456789abcdef' is stored as 01 23 45 67 89 ab cd ef, with no swapping.
  EXPECT_EQ(uuid.Data1, 0x01234567u);
  EXPECT_EQ(uuid.Data2, 0x89ABu);
  EXPECT_EQ(uuid.Data3, 0xCDEFu);
  constexpr uint8_t kTail[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  EXPECT_EQ(std::memcmp(uuid.Data4, kTail, 8), 0);
}

TEST(UuidFromStringA, NullTextIsTheNilUuidButNullOutputIsRefused) {
  UUID uuid = kSentinel;
  EXPECT_EQ(UuidFromStringA(nullptr, &uuid), RPC_S_OK);
  EXPECT_EQ(uuid, GUID_NULL);
  unsigned char text[] = "01234567-89ab-cdef-0123-456789abcdef";
  EXPECT_EQ(UuidFromStringA(text, nullptr), RPC_S_INVALID_ARG);
}

TEST(UuidFromStringA, StopsAtAnEarlyTerminator) {
  // A short text inside a longer buffer: the bytes behind the terminator
  // must not complete it.
  char buffer[] = "01234567-89ab-cdef-0123-456789abcdef";
  // Index 20 is the second digit of the fourth group, so the text now ends after
  // '01234567-89ab-cdef-0' with 15 valid characters still behind it.
  buffer[20] = '\0';
  UUID uuid = kSentinel;
  EXPECT_EQ(Parse(buffer, uuid), RPC_S_INVALID_STRING_UUID);
  EXPECT_EQ(uuid, kSentinel);
}

struct FormatCase {
  UUID uuid;
  const char* text;
};

// The last row has leading zeros in Data1, Data2 and several tail bytes: a writer that does not
// pad would give 'd0c0b0a' for 0x0D0C0B0A.
constexpr FormatCase kFormatCases[] = {
    {{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}}, "00000000-0000-0000-0000-000000000000"},
    {{0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}},
     "01234567-89ab-cdef-0123-456789abcdef"},
    {{0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
     "ffffffff-ffff-ffff-ffff-ffffffffffff"},
    {{0x6B29FC40, 0xCA47, 0x1067, {0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA}},
     "6b29fc40-ca47-1067-b31d-00dd010662da"},
    {{0x0D0C0B0A, 0x0F0E, 0xB0A0, {0xC0, 0xD0, 0xE0, 0xF0, 0x0A, 0x0B, 0x0C, 0x0D}},
     "0d0c0b0a-0f0e-b0a0-c0d0-e0f00a0b0c0d"},
};

TEST(UuidToStringA, WritesLowerCaseTextForm) {
  for (const auto& c : kFormatCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ToText(c.uuid), c.text);
    UUID back = kSentinel;
    EXPECT_EQ(Parse(c.text, back), RPC_S_OK);
    EXPECT_EQ(back, c.uuid);
  }
}

TEST(UuidToStringA, NullUuidIsWrittenAsNilAndNullOutputIsRefused) {
  RPC_CSTR text = nullptr;
  ASSERT_EQ(UuidToStringA(nullptr, &text), RPC_S_OK);
  EXPECT_STREQ(reinterpret_cast<const char*>(text), "00000000-0000-0000-0000-000000000000");
  RpcStringFreeA(&text);
  EXPECT_EQ(UuidToStringA(&kSentinel, nullptr), RPC_S_INVALID_ARG);
}

TEST(RpcStringFreeA, ClearsThePointerAndAcceptsNull) {
  RPC_CSTR text = nullptr;
  ASSERT_EQ(UuidToStringA(&kSentinel, &text), RPC_S_OK);
  // The first call sets the pointer to null, so the second one on the same variable has nothing to
  // release and still succeeds.
  EXPECT_EQ(RpcStringFreeA(&text), RPC_S_OK);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(RpcStringFreeA(&text), RPC_S_OK);
  EXPECT_EQ(RpcStringFreeA(nullptr), RPC_S_OK);
}

TEST(UuidCreate, GivesDistinctVersionFourUuids) {
  std::set<UUID> seen;
  for (int i = 0; i < 1000; ++i) {
    UUID uuid = GUID_NULL;
    ASSERT_EQ(UuidCreate(&uuid), RPC_S_OK);
    // The version is the top four bits of Data3, so 0x4ABC >> 12 is 4. The variant is the top two
    // bits of Data4[0], which must be binary 10: 0x80 to 0xBF pass.
    EXPECT_EQ(uuid.Data3 >> 12, 4) << ToText(uuid);
    EXPECT_EQ(uuid.Data4[0] & 0xC0, 0x80) << ToText(uuid);
    EXPECT_TRUE(seen.insert(uuid).second) << ToText(uuid);
  }
  EXPECT_EQ(UuidCreate(nullptr), RPC_S_INVALID_ARG);
}

TEST(UuidCreate, EveryRandomBitVaries) {
  // A generator that left a field constant (or filled only part of the
  // value) shows here: outside the six fixed bits, each bit takes both values.
  uint8_t ones[16] = {};
  uint8_t zeros[16] = {};
  for (int i = 0; i < 256; ++i) {
    UUID uuid{};
    ASSERT_EQ(UuidCreate(&uuid), RPC_S_OK);
    uint8_t bytes[16];
    std::memcpy(bytes, &uuid, 16);
    for (int b = 0; b < 16; ++b) {
      // A bit set in ones has been 1 at least once, and a bit set in zeros has been 0 at least
      // once. The complement is computed as int, so it is cut back to eight bits.
      ones[b] |= bytes[b];
      zeros[b] |= static_cast<uint8_t>(~bytes[b]);
    }
  }
  // Version 4 is binary 0100: 0x4000 is the bit that stays one and 0xB000 the three that stay
  // zero. The variant 10 gives 0x80 and 0x40 in the same way. Copying whole UUIDs puts Data3 in
  // the same byte order as the bytes counted above.
  UUID fixedOnes{}, fixedZeros{};
  fixedOnes.Data3 = 0x4000;
  fixedOnes.Data4[0] = 0x80;
  fixedZeros.Data3 = 0xB000;
  fixedZeros.Data4[0] = 0x40;
  uint8_t alwaysOne[16], alwaysZero[16];
  std::memcpy(alwaysOne, &fixedOnes, 16);
  std::memcpy(alwaysZero, &fixedZeros, 16);
  for (int b = 0; b < 16; ++b) {
    SCOPED_TRACE(b);
    // A bit missing from zeros was never 0, so the complement of zeros holds the constant ones;
    // for Data4[0] that has to be exactly 0x80.
    EXPECT_EQ(static_cast<uint8_t>(~zeros[b]), alwaysOne[b]);
    EXPECT_EQ(static_cast<uint8_t>(~ones[b]), alwaysZero[b]);
  }
}

TEST(UuidCreateNil, ClearsAndUuidIsNilTellsNil) {
  UUID uuid = kSentinel;
  RPC_STATUS status = -1;
  EXPECT_FALSE(UuidIsNil(&uuid, &status));
  EXPECT_EQ(status, RPC_S_OK);
  EXPECT_EQ(UuidCreateNil(&uuid), RPC_S_OK);
  EXPECT_EQ(uuid, GUID_NULL);
  EXPECT_TRUE(UuidIsNil(&uuid, &status));
  EXPECT_TRUE(UuidIsNil(nullptr, &status));
}

}  // namespace

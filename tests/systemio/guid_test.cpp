/*
 * Checks how Guid reads and writes its text form and how it lines up with the platform GUID. One
 * table drives both FromString and the parsing constructor, so the two ways in are held to the
 * same answers, with a failed parse leaving the nil GUID. The other tests cover null text, the
 * output form, field access through GUID, and generated values that survive a trip through text
 * and back.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "quvutils/systemio/guid.h"

namespace {

using QuvUtils::Guid;

// Neighbouring bytes differ, so a swapped byte or field order shows up as a mismatch.
constexpr GUID kDigits = {0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
constexpr char16_t kNilText[] = u"00000000-0000-0000-0000-000000000000";

struct ParseCase {
  const char16_t* text;
  bool parses;
};

// Braces need not balance: three in front and two behind still parse. U+0661 cut to its low byte
// would be 0x61, the hex digit 'a', so that row catches a parser that truncates units.
constexpr ParseCase kParseCases[] = {
    {u"01234567-89ab-cdef-0123-456789abcdef", true},
    {u"01234567-89AB-CDEF-0123-456789ABCDEF", true},
    {u"{01234567-89ab-cdef-0123-456789abcdef}", true},
    {u"{01234567-89ab-cdef-0123-456789abcdef", true},
    {u"01234567-89ab-cdef-0123-456789abcdef}", true},
    {u"{{{01234567-89ab-cdef-0123-456789abcdef}}", true},
    // Braces go only from the ends, and only when '{' leads or '}' ends.
    {u"}01234567-89ab-cdef-0123-456789abcdef{", false},
    {u"01234567-89ab-cdef-01{3-456789abcdef", false},
    {u"01234567-89ab-{cdef}-0123-456789abcdef", false},
    {u" {01234567-89ab-cdef-0123-456789abcdef}", false},
    {u"{01234567-89ab-cdef-0123-456789abcdef} ", false},
    {u"0123456789abcdef0123456789abcdef", false},
    {u"{0123456789abcdef0123456789abcdef}", false},
    {u"01234567-89ab-cdef-0123-456789abcdef0", false},
    {u"01234567-89ab-cdef-0123-456789abcde", false},
    {u"01234567-89ab-cdef-0123-456789abcdeg", false},
    // Non-ASCII text never narrows into something that parses.
    {u"01234567-89ab-cdef-0123-456789abcde\u0661", false},
    {u"01234567-89ab-cdef-0123-456789abcdef\uFF5D", false},
    {u"", false},
    {u"{}", false},
    {u"{", false},
    {u"}}", false},
};

TEST(Guid, FromStringAcceptsTheTextFormWithBracesAtItsEnds) {
  for (const auto& c : kParseCases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    // Starts from a generated value, so a FromString that fails without touching the object does
    // not pass for one that resets it.
    Guid guid = Guid::Generate();
    EXPECT_EQ(guid.FromString(c.text), c.parses);
    EXPECT_EQ(guid, c.parses ? Guid(kDigits) : Guid()) << "a failed parse leaves the nil GUID";
    EXPECT_EQ(Guid(c.text), guid) << "the constructor parses as FromString does";
  }
}

TEST(Guid, NullTextDoesNotParse) {
  Guid guid = Guid::Generate();
  EXPECT_FALSE(guid.FromString(nullptr));
  EXPECT_TRUE(guid.IsNil());
  // The cast gives the null its text-pointer type, which selects the parsing constructor.
  EXPECT_TRUE(Guid(static_cast<const char16_t*>(nullptr)).IsNil());
}

TEST(Guid, ToStringWritesLowerCaseWithoutBraces) {
  EXPECT_EQ(Guid(u"{6B29FC40-CA47-1067-B31D-00DD010662DA}").ToString(), u"6b29fc40-ca47-1067-b31d-00dd010662da");
  EXPECT_EQ(Guid().ToString(), kNilText);
  EXPECT_EQ(Guid(kDigits).ToString(), u"01234567-89ab-cdef-0123-456789abcdef");
}

TEST(Guid, KeepsThePlatformLayout) {
  const Guid guid(u"01234567-89ab-cdef-0123-456789abcdef");
  const GUID& value = guid;
  EXPECT_EQ(value.Data1, 0x01234567u);
  EXPECT_EQ(value.Data2, 0x89ABu);
  EXPECT_EQ(value.Data3, 0xCDEFu);
  EXPECT_EQ(value.Data4[7], 0xEF);
}

TEST(Guid, GenerateGivesDistinctRandomGuidsThatRoundTrip) {
  std::set<Guid> seen;
  for (int i = 0; i < 100; ++i) {
    const Guid guid = Guid::Generate();
    EXPECT_FALSE(guid.IsNil());
    // The top four bits of Data3 hold the GUID version, and 4 marks a random one.
    EXPECT_EQ(guid.Value().Data3 >> 12, 4);
    // insert reports false for a value already in the set, so a repeat among the 100 fails here.
    EXPECT_TRUE(seen.insert(guid).second);
    const std::u16string text = guid.ToString();
    Guid back;
    ASSERT_TRUE(back.FromString(text.c_str()));
    EXPECT_EQ(back, guid);
  }
}

}  // namespace

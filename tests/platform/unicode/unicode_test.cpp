/*
 * Holds the UTF-8 and UTF-16 converters to fixed answers on short texts, many of them ill-formed.
 * One table of inputs and expected units drives the decoding test, and a separate test covers
 * encoding. Damage stays local in both directions: U+FFFD replaces the bad part and the text
 * around it survives.
 */
#include <gtest/gtest.h>

#include "quvutils/unicode.h"

namespace {

using QuvUtils::Unicode::Utf16ToUtf8;
using QuvUtils::Unicode::Utf8ToUtf16;

struct Utf8Case {
  const char* name;
  std::string utf8;
  std::u16string utf16;
};

class Utf8Decoding : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Decoding, ReplacesIllFormedInputAsThePlatformDoes) {
  EXPECT_EQ(Utf8ToUtf16(GetParam().utf8), GetParam().utf16);
}

// E0 9F BF gives two U+FFFD, not three: the lead takes 9F with it although the pair is already
// invalid, and BF then stands alone. C0 takes nothing with it, so C0 AF gives two as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Decoding,
    testing::Values(Utf8Case{"ascii", "abc", u"abc"},
                    Utf8Case{"two_three_four", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00E9\u20AC\U0001F600"},
                    Utf8Case{"lone_continuation", "a\x80z", u"a\uFFFDz"},
                    Utf8Case{"truncated_three", "\xE2\x82z", u"\uFFFDz"},
                    Utf8Case{"overlong_two", "\xC0\xAF", u"\uFFFD\uFFFD"},
                    Utf8Case{"overlong_three_takes_first_continuation", "\xE0\x9F\xBF", u"\uFFFD\uFFFD"},
                    Utf8Case{"encoded_surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD"},
                    Utf8Case{"above_max", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
                    Utf8Case{"cut_by_ascii_keeps_it", "\xE2z", u"\uFFFDz"},
                    Utf8Case{"cut_by_a_lead_keeps_it", "\xF0\xC3\xA9", u"\uFFFD\u00E9"},
                    Utf8Case{"ascii_run_then_multibyte", "abcdefghij\xC3\xA9", u"abcdefghij\u00E9"},
                    Utf8Case{"truncated_at_end", "\xF0\x9F\x98", u"\uFFFD"}),
    [](const auto& info) { return info.param.name; });

TEST(Utf16Encoding, PairsBecomeFourBytesAndLoneSurrogatesAreReplaced) {
  EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
  // The expected literal is split because a hex escape takes in every hex digit that follows, and
  // b is one.
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', char16_t(0xD800), u'b'}), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xDC00)}), "\xEF\xBF\xBD");
}

}  // namespace

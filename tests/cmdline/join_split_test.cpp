/*
 * Checks Join and Split from the string utilities with one table of cases each, then feeds the
 * result of one into the other. Every table row becomes a test named after the row's first field,
 * so that name must be unique and hold only letters, digits and underscores. Join keeps empty
 * items and Split drops empty tokens, and the last test pins down that difference.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "quvutils/cmdline.h"

namespace {

using QuvUtils::String::Join;
using QuvUtils::String::Split;
using Strings = std::vector<std::u16string>;

struct JoinCase {
  const char* name;
  Strings items;
  // A plain pointer, so that a row can pass null, which must act like an empty separator.
  const char16_t* separator;
  std::u16string joined;
};

// GoogleTest calls this when a case fails; without it the report would show the struct as raw
// bytes.
void PrintTo(const JoinCase& c, std::ostream* out) { *out << c.name; }

class Joining : public testing::TestWithParam<JoinCase> {};

TEST_P(Joining, PutsTheSeparatorBetweenNeighbours) {
  EXPECT_EQ(Join(GetParam().items, GetParam().separator), GetParam().joined);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Joining,
    testing::Values(JoinCase{"no_items", {}, u",", u""},
                    JoinCase{"one_item", {u"a b"}, u",", u"a b"},
                    JoinCase{"empty_items_count", {u"a", u"", u"b"}, u",", u"a,,b"},
                    JoinCase{"only_empty_items", {u"", u"", u""}, u";", u";;"},
                    JoinCase{"empty_separator_concatenates", {u"a", u"", u"b"}, u"", u"ab"},
                    JoinCase{"null_separator_concatenates", {u"a", u"b"}, nullptr, u"ab"},
                    JoinCase{"long_separator", {u"x", u"y", u"z"}, u" -- ", u"x -- y -- z"},
                    JoinCase{"nothing_escaped", {u"a,b", u"\"c\""}, u",", u"a,b,\"c\""}),
    [](const auto& info) { return info.param.name; });

struct SplitCase {
  const char* name;
  const char16_t* text;
  const char16_t* delimiters;
  Strings tokens;
};

void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

class Splitting : public testing::TestWithParam<SplitCase> {};

TEST_P(Splitting, CutsAtEveryDelimiterCharacter) {
  EXPECT_EQ(Split(GetParam().text, GetParam().delimiters), GetParam().tokens);
}

// Each character of the set cuts on its own and a run of them cuts once: "a, b" with ", " is cut
// at the comma and at the space, yet gives two tokens. Cutting works on UTF-16 units, so U+1F600,
// stored as D83D DE00, is split by D83D and leaves DE00 at the head of the next token.
INSTANTIATE_TEST_SUITE_P(
    Cases, Splitting,
    testing::Values(SplitCase{"null_text", nullptr, u",", {}},
                    SplitCase{"empty_text", u"", u",", {}},
                    SplitCase{"only_delimiters", u",;,;", u",;", {}},
                    SplitCase{"run_is_one_separation", u"a,,b", u",", {u"a", u"b"}},
                    SplitCase{"delimiters_are_a_set", u",a;b,;", u",;", {u"a", u"b"}},
                    SplitCase{"set_order_does_not_matter", u",a;b,;", u";,", {u"a", u"b"}},
                    SplitCase{"not_matched_as_a_whole", u"a, b", u", ", {u"a", u"b"}},
                    SplitCase{"tokens_not_trimmed", u" a b ", u",", {u" a b "}},
                    SplitCase{"case_preserved", u"AbC|dEf", u"|", {u"AbC", u"dEf"}},
                    SplitCase{"no_delimiter_in_text", u"abc", u",", {u"abc"}},
                    SplitCase{"empty_set_gives_whole_text", u"a,b", u"", {u"a,b"}},
                    SplitCase{"null_set_gives_whole_text", u"a,b", nullptr, {u"a,b"}},
                    SplitCase{"empty_set_empty_text", u"", u"", {}},
                    SplitCase{"delimiter_beyond_latin", u"a\u2028b\u00E9c", u"\u2028", {u"a", u"b\u00E9c"}},
                    SplitCase{"latin_and_beyond_mixed", u"1\u00B72\u30FB3", u"\u30FB\u00B7", {u"1", u"2", u"3"}},
                    SplitCase{"surrogate_units_are_units", u"x\U0001F600y", u"\xD83D", {u"x", u"\xDE00y"}}),
    [](const auto& info) { return info.param.name; });

TEST(JoinSplit, SplitUndoesJoinOnlyWithoutEmptyItems) {
  const Strings items{u"alpha", u"beta", u"gamma"};
  EXPECT_EQ(Split(Join(items, u";").c_str(), u";"), items);
  // Join gives "a;;b", where the two semicolons count as one separation, so three items come back
  // as two.
  EXPECT_EQ(Split(Join({u"a", u"", u"b"}, u";").c_str(), u";"), (Strings{u"a", u"b"}));
}

}  // namespace

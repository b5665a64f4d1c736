/*
 * Checks how CommandLine cuts a text into tokens, sorts them into file names and switches, and
 * answers queries about them. Two tables drive most of it: one compares every view of a whole
 * parsed text, the other feeds single tokens to the static ParseSwitch. The remaining tests cover
 * lookup rules, the identity of returned references, and what resetting, copying and assigning do
 * to an object. Each test builds its own objects, so the tests do not depend on their order.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "quvutils/cmdline.h"

namespace {

using QuvUtils::CommandLine;
using Strings = std::vector<std::u16string>;
using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;

// Returns the object by value, so the tests can hold it as a constant.
CommandLine Parsed(const char16_t* text, bool skipFirst = false) {
  CommandLine commandLine;
  commandLine.SetCommandLine(text, skipFirst);
  return commandLine;
}

// What the parser makes of one text: every token, the file names, the
// distinct switch names in table order, and every switch occurrence.
struct ParseCase {
  // Becomes the suffix of the test's name, so it must be unique within the table and consist of
  // letters, digits and underscores only.
  const char* name;
  const char16_t* text;
  bool skipFirst;
  // Tokens as typed, with their quotes; the file names below have lost theirs.
  Strings raw;
  Strings fileNames;
  Strings switches;
  // One pair for each occurrence in the order of the text, with the case as typed and an empty
  // string where no parameter was given.
  Pairs switchesWithParameters;
};

// GoogleTest finds this by the type's namespace, so it must stay beside the struct. Without it a
// failure would print the raw bytes of the case.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

class Tokenizing : public testing::TestWithParam<ParseCase> {};

TEST_P(Tokenizing, SortsTokensIntoFileNamesAndSwitches) {
  const ParseCase& c = GetParam();
  const CommandLine commandLine = Parsed(c.text, c.skipFirst);
  // The whole text is expected back, even when skipFirst has dropped the program name from the
  // tokens.
  EXPECT_EQ(commandLine.Get(), c.text);
  EXPECT_EQ(commandLine.RawParameters(false), c.raw);
  EXPECT_EQ(commandLine.FileNames(), c.fileNames);
  // A switch with an empty name is missing from this list, although the list of occurrences
  // checked next does hold it.
  EXPECT_EQ(commandLine.Switches(), c.switches);
  EXPECT_EQ(commandLine.SwitchesWithParameters(), c.switchesWithParameters);
}

// Some rows pin rules that are easy to break. A closing quote ends a token at once, so '/p:""x""
// y""' gives three tokens, and the colon after '-"c d"' starts a token of its own. White space
// inside an open quote does not separate. The row with '/_' fixes the direction of folding: '_'
// lies between the capital and the small letters in the code table, so it sorts before 'a' only
// when names are folded to lower case.
INSTANTIATE_TEST_SUITE_P(
    Cases, Tokenizing,
    testing::Values(
        ParseCase{"empty", u"", false, {}, {}, {}, {}},
        ParseCase{"white_space_only", u" \t\n\v\f\r ", false, {}, {}, {}, {}},
        ParseCase{"every_white_space_separates", u"a\tb\nc\vd\fe\rf g", false,
                  {u"a", u"b", u"c", u"d", u"e", u"f", u"g"}, {u"a", u"b", u"c", u"d", u"e", u"f", u"g"}, {}, {}},
        ParseCase{"other_control_characters_belong_to_the_token", u"a\x01" "b\x0E" "c", false,
                  {u"a\x01" "b\x0E" "c"}, {u"a\x01" "b\x0E" "c"}, {}, {}},
        ParseCase{"mixed",
                  u"a.txt /v -Out:\"x y\" \"b c.txt\"",
                  false,
                  {u"a.txt", u"/v", u"-Out:\"x y\"", u"\"b c.txt\""},
                  {u"a.txt", u"b c.txt"},
                  {u"Out", u"v"},
                  {{u"v", u""}, {u"Out", u"x y"}}},
        ParseCase{"repeated_switch_keeps_first_case", u"/D:a /d:b", false, {u"/D:a", u"/d:b"}, {}, {u"D"},
                  {{u"D", u"a"}, {u"d", u"b"}}},
        ParseCase{"further_colons_stay_in_the_parameter", u"/x:a:b", false, {u"/x:a:b"}, {}, {u"x"}, {{u"x", u"a:b"}}},
        ParseCase{"parameter_is_never_split", u"/D:a,b", false, {u"/D:a,b"}, {}, {u"D"}, {{u"D", u"a,b"}}},
        ParseCase{"quoted_switch_is_a_file_name", u"\"/x\"", false, {u"\"/x\""}, {u"/x"}, {}, {}},
        ParseCase{"closing_quote_ends_the_token", u"a\"b c\"d", false, {u"a\"b c\"", u"d"}, {u"a\"b c", u"d"}, {},
                  {}},
        ParseCase{"quote_opening_mid_switch", u"/out:\"C:\\My Files\\a.txt\" next", false,
                  {u"/out:\"C:\\My Files\\a.txt\"", u"next"}, {u"next"}, {u"out"},
                  {{u"out", u"C:\\My Files\\a.txt"}}},
        ParseCase{"unclosed_quote_runs_to_the_end", u"\"abc def", false, {u"\"abc def"}, {u"abc def"}, {}, {}},
        ParseCase{"unclosed_quote_keeps_white_space", u"x \"a\tb  ", false, {u"x", u"\"a\tb  "}, {u"x", u"a\tb  "},
                  {}, {}},
        ParseCase{"empty_quotes_are_a_token", u"\"\" a", false, {u"\"\"", u"a"}, {u"", u"a"}, {}, {}},
        ParseCase{"adjacent_quoted_stretches_are_two_tokens", u"\"a\"\"b\"", false, {u"\"a\"", u"\"b\""},
                  {u"a", u"b"}, {}, {}},
        ParseCase{"backslash_is_no_escape", u"a\\\"b c\" d", false, {u"a\\\"b c\"", u"d"}, {u"a\\\"b c", u"d"}, {},
                  {}},
        ParseCase{"quote_pairs_end_tokens", u"/p:\"\"x\"\" y\"\"", false,
                  {u"/p:\"\"", u"x\"\"", u"y\"\""}, {u"x", u"y"}, {u"p"}, {{u"p", u""}}},
        ParseCase{"lone_prefixes_name_no_switch", u"- / -: /:x", false, {u"-", u"/", u"-:", u"/:x"}, {}, {},
                  {{u"", u""}, {u"", u""}, {u"", u""}, {u"", u"x"}}},
        ParseCase{"only_one_prefix_character_goes", u"--x //y -/z", false, {u"--x", u"//y", u"-/z"}, {},
                  {u"-x", u"/y", u"/z"}, {{u"-x", u""}, {u"/y", u""}, {u"/z", u""}}},
        ParseCase{"quoted_name_ends_before_its_colon", u"\"/a b\" -\"c d\":e", false,
                  {u"\"/a b\"", u"-\"c d\"", u":e"}, {u"/a b", u":e"}, {u"\"c d\""}, {{u"\"c d\"", u""}}},
        ParseCase{"names_are_not_trimmed", u"-\"c d :e\"", false, {u"-\"c d :e\""}, {}, {u"\"c d "},
                  {{u"\"c d ", u"e"}}},
        ParseCase{"table_order_folds_to_lower_case", u"/Z /_ /a /B", false, {u"/Z", u"/_", u"/a", u"/B"}, {},
                  {u"_", u"a", u"B", u"Z"}, {{u"Z", u""}, {u"_", u""}, {u"a", u""}, {u"B", u""}}},
        ParseCase{"skip_drops_the_program_name", u"\"C:\\Program Files\\app.exe\" /q", true,
                  {u"/q"}, {}, {u"q"}, {{u"q", u""}}},
        ParseCase{"without_skip_the_program_name_is_a_file", u"\"C:\\Program Files\\app.exe\" /q", false,
                  {u"\"C:\\Program Files\\app.exe\"", u"/q"}, {u"C:\\Program Files\\app.exe"}, {u"q"},
                  {{u"q", u""}}},
        ParseCase{"skip_drops_a_switch_too", u"  /first /second", true, {u"/second"}, {}, {u"second"},
                  {{u"second", u""}}},
        ParseCase{"skip_on_a_single_token", u"app", true, {}, {}, {}, {}},
        ParseCase{"skip_on_white_space_only", u"   ", true, {}, {}, {}, {}}),
    [](const auto& info) { return info.param.name; });

// Names are looked up without their prefix and in any case, while parameters come back exactly as
// typed.
TEST(CommandLineQueries, SwitchLookupIgnoresCaseAndWantsNoPrefix) {
  const CommandLine commandLine = Parsed(u"a.txt /v -Out:\"x y\" /D:a /d:b");
  // A switch given without a parameter yields one empty string. That tells it apart from a switch
  // that is absent, which yields an empty vector.
  EXPECT_EQ(commandLine.SwitchParameters(u"v"), Strings{u""});
  EXPECT_EQ(commandLine.SwitchParameters(u"OUT"), Strings{u"x y"});
  // Spellings that differ only in case share one entry, which collects the parameters in the order
  // of the text.
  EXPECT_EQ(commandLine.SwitchParameters(u"d"), (Strings{u"a", u"b"}));
  EXPECT_TRUE(commandLine.SwitchSpecified(u"V"));
  EXPECT_TRUE(commandLine.SwitchSpecified(u"oUt"));
  EXPECT_FALSE(commandLine.SwitchSpecified(u"/v"));
  EXPECT_FALSE(commandLine.SwitchSpecified(u"x"));
  // An empty or null name is a valid question with the answer no.
  EXPECT_FALSE(commandLine.SwitchSpecified(u""));
  EXPECT_FALSE(commandLine.SwitchSpecified(nullptr));
  EXPECT_TRUE(commandLine.SwitchParameters(u"/v").empty());
  EXPECT_TRUE(commandLine.SwitchParameters(nullptr).empty());
}

// The two names differ only in the case of their letters, yet they must remain two switches,
// because the accented letters are not folded.
TEST(CommandLineQueries, FoldingTouchesOnlyAsciiCapitals) {
  const CommandLine commandLine = Parsed(u"/\u00C9t\u00E9 /\u00E9T\u00C9");
  EXPECT_EQ(commandLine.Switches(), (Strings{u"\u00C9t\u00E9", u"\u00E9T\u00C9"}));
  // Matches neither name: the first begins and the second ends with an accented capital, and those
  // stay distinct from the small letter.
  EXPECT_FALSE(commandLine.SwitchSpecified(u"\u00E9t\u00E9"));
  // Differs from the second name only in the plain 't', which is folded, so this one is found.
  EXPECT_EQ(commandLine.SwitchParameters(u"\u00E9t\u00C9"), Strings{u""});
}

// Compares addresses, not contents. The empty answer is the same object for two different command
// lines, so it belongs to neither of them.
TEST(CommandLineQueries, UnknownSwitchesShareOneEmptyVector) {
  const CommandLine first = Parsed(u"/a");
  const CommandLine second;
  EXPECT_EQ(&first.SwitchParameters(u"zz"), &second.SwitchParameters(u"yy"));
}

// Quotes go wherever they stand, in the middle of a token or unclosed at its start: 'a"b c"'
// becomes 'ab c' and '"q' becomes 'q'. The split into tokens stays the same, because quotes are
// dropped only after they have done their work.
TEST(CommandLineQueries, RawParametersWithoutQuotesDropsEveryQuote) {
  const CommandLine commandLine = Parsed(u"/out:\"x y\" a\"b c\" \"q");
  EXPECT_EQ(commandLine.RawParameters(true), (Strings{u"/out:x y", u"ab c", u"q"}));
  EXPECT_EQ(commandLine.RawParameters(false), (Strings{u"/out:\"x y\"", u"a\"b c\"", u"\"q"}));
}

// Equal addresses show that the interface hands out the object's own data and no copies. Both
// spellings of the switch lead to the same stored vector.
TEST(CommandLineQueries, InterfaceAnswersAsTheObject) {
  const CommandLine commandLine = Parsed(u"f /s:1");
  const QuvUtils::ICommandLine& queries = commandLine;
  EXPECT_EQ(&queries.Get(), &commandLine.Get());
  EXPECT_EQ(&queries.FileNames(), &commandLine.FileNames());
  EXPECT_EQ(&queries.SwitchParameters(u"S"), &commandLine.SwitchParameters(u"s"));
  EXPECT_EQ(queries.SwitchParameters(u"S"), Strings{u"1"});
}

// The queries must work before SetCommandLine has ever been called.
TEST(CommandLineState, NewObjectIsEmpty) {
  const CommandLine commandLine;
  EXPECT_TRUE(commandLine.Get().empty());
  EXPECT_TRUE(commandLine.FileNames().empty());
  EXPECT_TRUE(commandLine.Switches().empty());
  EXPECT_TRUE(commandLine.RawParameters(false).empty());
}

TEST(CommandLineState, SettingAgainReplacesEverything) {
  CommandLine commandLine = Parsed(u"a.txt /x:1 /y");
  // The same switch returns in another case. Expecting 'X' below proves that the table was
  // emptied: a surviving entry would have kept the earlier spelling 'x' and its parameter '1'.
  commandLine.SetCommandLine(u"b.txt /X:2", false);
  EXPECT_EQ(commandLine.Get(), u"b.txt /X:2");
  EXPECT_EQ(commandLine.FileNames(), Strings{u"b.txt"});
  EXPECT_EQ(commandLine.Switches(), Strings{u"X"});
  EXPECT_EQ(commandLine.SwitchParameters(u"x"), Strings{u"2"});
  EXPECT_FALSE(commandLine.SwitchSpecified(u"y"));
  // A null text is accepted and clears the object like an empty one.
  commandLine.SetCommandLine(nullptr, false);
  EXPECT_TRUE(commandLine.Get().empty());
  EXPECT_TRUE(commandLine.RawParameters(false).empty());
}

TEST(CommandLineState, CopiesAreDeepAndIndependent) {
  CommandLine original = Parsed(u"a /s:1");
  CommandLine copy = original;
  // Changes the source after the copy was made; anything shared between the two would show up in
  // the checks that follow.
  original.SetCommandLine(u"b /t:2", false);
  EXPECT_EQ(copy.Get(), u"a /s:1");
  EXPECT_EQ(copy.FileNames(), Strings{u"a"});
  EXPECT_EQ(copy.SwitchParameters(u"s"), Strings{u"1"});
  EXPECT_FALSE(copy.SwitchSpecified(u"t"));

  // Assigning to an object that already has content must drop the old switch 's' and leave only
  // 't'.
  copy = original;
  EXPECT_EQ(copy.Switches(), Strings{u"t"});
  const CommandLine& alias = copy;
  // Self-assignment through a reference: an operator that cleared its target before reading the
  // source would lose everything here.
  copy = alias;
  EXPECT_EQ(copy.Get(), u"b /t:2");
  EXPECT_EQ(copy.SwitchParameters(u"t"), Strings{u"2"});
}

struct SwitchCase {
  const char* name;
  const char16_t* text;
  bool isSwitch;
  // This and the next field count only when isSwitch is true; rows that are no switch leave them
  // empty.
  std::u16string switchName;
  std::u16string parameters;
};

void PrintTo(const SwitchCase& c, std::ostream* out) { *out << c.name; }

class SwitchRecognition : public testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchRecognition, SplitsNameAndParameterText) {
  const SwitchCase& c = GetParam();
  // Marker values: for a text that is no switch, both outputs must still hold them afterwards, so
  // a parser that clears its outputs before it decides would fail.
  std::u16string name = u"untouched";
  std::u16string parameters = u"untouched";
  // Stops the test on a wrong answer, since the expected outputs depend on it.
  ASSERT_EQ(CommandLine::ParseSwitch(c.text, name, parameters), c.isSwitch);
  EXPECT_EQ(name, c.isSwitch ? c.switchName : u"untouched");
  EXPECT_EQ(parameters, c.isSwitch ? c.parameters : u"untouched");
}

// The input points into a string that is also written to. The parser must take out both pieces
// before it assigns either output, or it would read text it has already overwritten.
TEST(SwitchRecognitionAliasing, TextMayBeAnOutputsOwnBuffer) {
  std::u16string name;
  std::u16string parameters = u"/out:\"a b\"";
  // Here the text lives in the parameter output, in the second call in the name output, so either
  // order of writing is put to the test.
  ASSERT_TRUE(CommandLine::ParseSwitch(parameters.c_str(), name, parameters));
  EXPECT_EQ(name, u"out");
  EXPECT_EQ(parameters, u"a b");
  name = u"-x:y:z";
  ASSERT_TRUE(CommandLine::ParseSwitch(name.c_str(), name, parameters));
  EXPECT_EQ(name, u"x");
  EXPECT_EQ(parameters, u"y:z");
}

// Each text is taken as one token, so spaces are kept: '/ a :b' has the name ' a '. The first
// colon splits, and later ones stay in the parameter. Quotes go from the ends of the parameter
// only: '"a"b"' becomes 'a"b', and three quotes in a row leave nothing. The prefix must be the
// very first character, so a leading quote or space makes the text no switch. A lone prefix is a
// switch with an empty name.
INSTANTIATE_TEST_SUITE_P(
    Cases, SwitchRecognition,
    testing::Values(SwitchCase{"dash", u"-v", true, u"v", u""},
                    SwitchCase{"slash", u"/v", true, u"v", u""},
                    SwitchCase{"parameter", u"/out:file", true, u"out", u"file"},
                    SwitchCase{"quoted_parameter", u"/out:\"a b\"", true, u"out", u"a b"},
                    SwitchCase{"inner_quotes_stay", u"/o:\"a\"b\"", true, u"o", u"a\"b"},
                    SwitchCase{"empty_parameter", u"/o:", true, u"o", u""},
                    SwitchCase{"only_quotes", u"/o:\"\"\"", true, u"o", u""},
                    SwitchCase{"first_colon_splits", u"/a:b:c", true, u"a", u"b:c"},
                    SwitchCase{"case_kept", u"/OuT:X", true, u"OuT", u"X"},
                    SwitchCase{"lone_prefix", u"-", true, u"", u""},
                    SwitchCase{"prefix_and_colon", u"/:p", true, u"", u"p"},
                    SwitchCase{"double_prefix", u"--x", true, u"-x", u""},
                    SwitchCase{"spaces_kept", u"/ a :b", true, u" a ", u"b"},
                    SwitchCase{"quote_first", u"\"/x\"", false, u"", u""},
                    SwitchCase{"space_first", u" /x", false, u"", u""},
                    SwitchCase{"plain", u"file.txt", false, u"", u""},
                    SwitchCase{"empty", u"", false, u"", u""},
                    SwitchCase{"null", nullptr, false, u"", u""}),
    [](const auto& info) { return info.param.name; });

}  // namespace

/*
 * Tests the expansion of %NAME% in a text and the reverse step, which puts a variable's name in
 * place of the folder that starts a path. Both depend on the process environment, so each test
 * first fixes the variables it relies on with ScopedVariable objects that live until its end.
 */
#include "platform/files/file_test_support.h"

#include <gtest/gtest.h>

#include <string>

#include "quvutils/unicode.h"

namespace {

using QuvTest::ScopedVariable;

struct ExpandCase {
  std::u16string text;
  std::u16string expanded;
};

// The platform's answers, QVAR being "value".
class Expansion : public testing::TestWithParam<ExpandCase> {};

TEST_P(Expansion, ReplacesKnownNamesOnly) {
  ScopedVariable variable("QVAR", "value");
  ScopedVariable unknown("QUNDEF", std::nullopt);
  char16_t buffer[MAX_PATH];
  // The answer counts the NUL: "avalueb" has seven characters and gives 8.
  EXPECT_EQ(ExpandEnvironmentStringsW(GetParam().text.c_str(), buffer, MAX_PATH), GetParam().expanded.size() + 1);
  EXPECT_EQ(std::u16string(buffer), GetParam().expanded);
}

// Names match in any case. The percent sign that closes an unknown name does not open the next
// one, so "%QUNDEF%QVAR%" stays whole, and in "%%QVAR%" the first two signs pair up likewise.
INSTANTIATE_TEST_SUITE_P(Table, Expansion,
                         testing::Values(ExpandCase{u"a%QVAR%b", u"avalueb"}, ExpandCase{u"a%QUNDEF%b", u"a%QUNDEF%b"},
                                         ExpandCase{u"50% off", u"50% off"}, ExpandCase{u"a%%b", u"a%%b"},
                                         ExpandCase{u"x%QVAR", u"x%QVAR"}, ExpandCase{u"%qvar%", u"value"},
                                         ExpandCase{u"%QVAR%%QVAR%", u"valuevalue"},
                                         ExpandCase{u"%QUNDEF%QVAR%", u"%QUNDEF%QVAR%"},
                                         ExpandCase{u"%%QVAR%", u"%%QVAR%"}, ExpandCase{u"", u""}));

TEST(ExpansionBuffer, TooSmallStoresNothingAndAnswersTheSize) {
  ScopedVariable variable("QVAR", "value");
  char16_t buffer[16] = u"untouched";
  SetLastError(0);
  // One short of the eight needed; the old text is gone afterwards and the buffer holds an empty
  // string.
  EXPECT_EQ(ExpandEnvironmentStringsW(u"a%QVAR%b", buffer, 7), 8u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(buffer), u"");
  EXPECT_EQ(ExpandEnvironmentStringsW(u"a%QVAR%b", buffer, 8), 8u);
  EXPECT_EQ(std::u16string(buffer), u"avalueb");
  EXPECT_EQ(ExpandEnvironmentStringsW(u"abc", nullptr, 0), 4u);
}

TEST(UnExpansion, PutsBackTheLongestFolderThatEndsAtAName) {
  ScopedVariable home("HOME", "/home/qtest/");
  ScopedVariable appdata("APPDATA", "/home/qtest/.config");
  ScopedVariable profile("USERPROFILE", std::nullopt);
  ScopedVariable all_users("ALLUSERSPROFILE", std::nullopt);
  ScopedVariable program_files("ProgramFiles", std::nullopt);
  // The root would match every absolute path, yet the "/srv/x" case expects no replacement.
  ScopedVariable system_root("SystemRoot", "/");
  ScopedVariable system_drive("SystemDrive", std::nullopt);
  struct Case {
    std::u16string path;
    std::u16string result;  // empty: nothing replaced
  };
  // "/home/qtest/.config/z" lies under both HOME and APPDATA, and the longer value wins. A match
  // must end at a separator or at the path's end, so "/home/qtestx/y" is left alone.
  for (const Case& c : {Case{u"/home/qtest/x.txt", u"%HOME%/x.txt"}, Case{u"/home/qtest", u"%HOME%"},
                        Case{u"/home/qtest\\x", u"%HOME%\\x"}, Case{u"/home/qtest/.config/z", u"%APPDATA%/z"},
                        Case{u"/home/qtestx/y", u""}, Case{u"/home/QTEST/y", u""}, Case{u"/srv/x", u""}}) {
    char16_t buffer[MAX_PATH] = u"kept";
    EXPECT_EQ(PathUnExpandEnvStringsW(c.path.c_str(), buffer, MAX_PATH), c.result.empty() ? FALSE : TRUE)
        << QuvUtils::Unicode::Utf16ToUtf8(c.path);
    EXPECT_EQ(std::u16string(buffer), c.result.empty() ? u"kept" : c.result);
  }
  char16_t small[6] = u"kept";
  // "%HOME%/x" takes nine places with its NUL, so six are too few and the buffer must keep its
  // text.
  EXPECT_FALSE(PathUnExpandEnvStringsW(u"/home/qtest/x", small, 6));
  EXPECT_EQ(std::u16string(small), u"kept");
  // Expanding the result gives the path back.
  char16_t unexpanded[MAX_PATH], expanded[MAX_PATH];
  ASSERT_TRUE(PathUnExpandEnvStringsW(u"/home/qtest/.config/app/x.ini", unexpanded, MAX_PATH));
  ASSERT_GT(ExpandEnvironmentStringsW(unexpanded, expanded, MAX_PATH), 0u);
  EXPECT_EQ(std::u16string(expanded), u"/home/qtest/.config/app/x.ini");
}

}  // namespace

/*
 * Checks the path functions that work on text, with drive and share paths as well as slash-rooted
 * ones, and sets up no files. The sections go from splitting a path, through edits in place and
 * functions that build new paths, to yes-or-no questions. Two limits run through them: 255 units
 * for a component and 259 for a path. Where a limit is passed, the tests expect an empty result or
 * an untouched argument instead of a cut path, and null pointers are mostly read as empty text.
 */
#include <gtest/gtest.h>

#include <string>

#include "quvutils/systemio/path.h"
#include "quvutils/unicode.h"

namespace {

namespace Path = SystemIO::Path;

// Failure messages go to a narrow stream, which does not take UTF-16 strings.
std::string Utf8(std::u16string_view text) { return QuvUtils::Unicode::Utf16ToUtf8(text); }

std::u16string Repeat(char16_t unit, size_t count) { return std::u16string(count, unit); }

// ---------------------------------------------------------------------------
// The split rule

struct SplitCase {
  std::u16string path;
  // Keeps its trailing separator or drive colon, so folder, name and extension joined give back
  // the path.
  std::u16string folder;
  std::u16string name;
  // Includes the dot. A dot at the very end is an extension by itself: "a.txt." splits into
  // "a.txt" and ".".
  std::u16string extension;
};

class SplitRule : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitRule, GivesEachComponent) {
  const SplitCase& c = GetParam();
  const char16_t* path = c.path.c_str();
  EXPECT_EQ(Path::GetFolderName(path), c.folder);
  EXPECT_EQ(Path::GetFileNameWithoutExtension(path), c.name);
  EXPECT_EQ(Path::GetExtension(path), c.extension);
  // The full file name is derived from the two smaller parts, so one row fixes the answers of all
  // the functions called here and they cannot drift apart.
  EXPECT_EQ(Path::GetFileName(path), c.name + c.extension);
  EXPECT_EQ(Path::HasFolder(path), !c.folder.empty());
  EXPECT_EQ(Path::HasExtension(path), !c.extension.empty());
  EXPECT_EQ(Path::HasFileName(path), !(c.name + c.extension).empty());

  // No row expects "#", so an output that Split forgets to write is noticed even where the right
  // answer is empty.
  std::u16string folder = u"#", name = u"#", extension = u"#", file_name = u"#";
  ASSERT_TRUE(Path::Split(path, folder, name, extension));
  // The bars keep the boundaries visible: ".profile" as an extension gives "||.profile", while as
  // a name it would give "|.profile|". Without them both would read the same.
  EXPECT_EQ(folder + u"|" + name + u"|" + extension, c.folder + u"|" + c.name + u"|" + c.extension);
  ASSERT_TRUE(Path::Split(path, folder, file_name));
  EXPECT_EQ(file_name, c.name + c.extension);
  ASSERT_TRUE(Path::GetFileNameAndExtension(path, name, extension));
  EXPECT_EQ(name + u"|" + extension, c.name + u"|" + c.extension);
}

// The last separator of either kind ends the folder, as in "a/b\c.d". The extension starts at the
// last dot after it, so the dot in "a.b\c" belongs to the folder and ".profile" is all extension.
INSTANTIATE_TEST_SUITE_P(
    Paths, SplitRule,
    testing::Values(SplitCase{u"C:\\a\\b.txt", u"C:\\a\\", u"b", u".txt"}, SplitCase{u"C:b.txt", u"C:", u"b", u".txt"},
                    SplitCase{u"b.txt", u"", u"b", u".txt"}, SplitCase{u"a.b\\c", u"a.b\\", u"c", u""},
                    SplitCase{u".profile", u"", u"", u".profile"}, SplitCase{u"a.tar.gz", u"", u"a.tar", u".gz"},
                    SplitCase{u"C:\\a\\", u"C:\\a\\", u"", u""}, SplitCase{u"\\\\server\\share\\a.txt",
                                                                         u"\\\\server\\share\\", u"a", u".txt"},
                    SplitCase{u"/tmp/a.txt", u"/tmp/", u"a", u".txt"}, SplitCase{u"a/b\\c.d", u"a/b\\", u"c", u".d"},
                    SplitCase{u"", u"", u"", u""}, SplitCase{u"C:\\a.txt.", u"C:\\", u"a.txt", u"."}));

TEST(SplitRule, AComponentPastItsLimitFailsOnlyWhatNeedsIt) {
  // Just the name is too long here; the folder and the extension fit and can still be asked for
  // one at a time.
  const std::u16string long_name = u"C:\\d\\" + Repeat(u'f', 300) + u".txt";
  EXPECT_EQ(Path::GetFileName(long_name.c_str()), u"");
  EXPECT_EQ(Path::GetFileNameWithoutExtension(long_name.c_str()), u"");
  EXPECT_EQ(Path::GetFolderName(long_name.c_str()), u"C:\\d\\");
  EXPECT_EQ(Path::GetExtension(long_name.c_str()), u".txt");
  // A name that does not fit counts as absent, so false does not prove that the path ends in a
  // separator.
  EXPECT_FALSE(Path::HasFileName(long_name.c_str()));

  std::u16string folder = u"keep", name = u"keep", extension = u"keep";
  EXPECT_FALSE(Path::Split(long_name.c_str(), folder, name, extension));
  // Split is all or nothing: even the folder and extension, which would fit, keep their old
  // values.
  EXPECT_EQ(folder + name + extension, u"keepkeepkeep");
  EXPECT_FALSE(Path::GetFileNameAndExtension(long_name.c_str(), name, extension));
  EXPECT_EQ(name + extension, u"keepkeep");

  // 255 units fit a component, 256 do not.
  EXPECT_EQ(Path::GetFileNameWithoutExtension((u"C:\\" + Repeat(u'n', 255)).c_str()).size(), 255u);
  EXPECT_EQ(Path::GetFileNameWithoutExtension((u"C:\\" + Repeat(u'n', 256)).c_str()), u"");
  const std::u16string long_folder = u"C:\\" + Repeat(u'd', 300) + u"\\f.e";
  EXPECT_EQ(Path::GetFolderName(long_folder.c_str()), u"");
  // The limit works the other way round too: an over-long folder does not stop the name from being
  // read.
  EXPECT_EQ(Path::GetFileName(long_folder.c_str()), u"f.e");
}

TEST(SplitRule, NullIsAnEmptyPath) {
  EXPECT_EQ(Path::GetFolderName(nullptr), u"");
  EXPECT_EQ(Path::GetFileName(nullptr), u"");
  std::u16string folder = u"#", file_name = u"#";
  // Null succeeds and clears the outputs, whereas an over-long component fails and leaves them
  // alone.
  EXPECT_TRUE(Path::Split(nullptr, folder, file_name));
  EXPECT_EQ(folder + file_name, u"");
}

// ---------------------------------------------------------------------------
// SplitTopFolder

struct TopCase {
  std::u16string path;
  // A drive root keeps its separator ("C:\") but a plain folder loses it ("a"). Empty when the
  // path is a bare file name.
  std::u16string top;
  std::u16string rest;
};

class SplitTopFolder : public testing::TestWithParam<TopCase> {};

TEST_P(SplitTopFolder, SplitsOffTheFirstComponent) {
  std::u16string top = u"#", rest = u"#";
  ASSERT_TRUE(Path::SplitTopFolder(GetParam().path.c_str(), top, rest));
  EXPECT_EQ(top, GetParam().top);
  EXPECT_EQ(rest, GetParam().rest);
}

// A share comes off whole, so "\\server\share" counts as one component. A separator at the end of
// the rest is dropped: "a\b\" leaves "b".
INSTANTIATE_TEST_SUITE_P(
    Paths, SplitTopFolder,
    testing::Values(TopCase{u"a\\b\\c.txt", u"a", u"b\\c.txt"}, TopCase{u"C:\\a\\b.txt", u"C:\\", u"a\\b.txt"},
                    TopCase{u"c.txt", u"", u"c.txt"}, TopCase{u"\\\\server\\share\\a.txt", u"\\\\server\\share", u"a.txt"},
                    TopCase{u"C:\\", u"C:\\", u""}, TopCase{u"a\\", u"a", u""},
                    // Drive-relative paths: the walk stops at the drive.
                    TopCase{u"C:a\\b.txt", u"C:", u"a\\b.txt"}, TopCase{u"C:a.txt", u"C:", u"a.txt"},
                    TopCase{u"C:", u"C:", u""},
                    TopCase{u"\\a\\b", u"\\", u"a\\b"}, TopCase{u"/usr/lib/x.so", u"/", u"usr/lib/x.so"},
                    TopCase{u"usr/lib/x.so", u"usr", u"lib/x.so"},
                    // The rest is rebuilt by combining, so '..' folds away
                    // and never leaves a leading separator (read as UNC).
                    TopCase{u"C:\\a\\b\\..\\c.txt", u"C:\\", u"a\\c.txt"},
                    TopCase{u"a\\b\\c\\..\\d.txt", u"a", u"b\\d.txt"},
                    TopCase{u"a/b/c/../d.txt", u"a", u"b/d.txt"}, TopCase{u"/x/a/../b.txt", u"/", u"x/b.txt"},
                    TopCase{u"a\\b\\", u"a", u"b"}, TopCase{u"a/b/", u"a", u"b"}));

TEST(SplitTopFolderLimits, APathThatCannotBeSplitFails) {
  std::u16string top = u"#", rest = u"#";
  const std::u16string long_name = u"C:\\a\\" + Repeat(u'f', 300);
  EXPECT_FALSE(Path::SplitTopFolder(long_name.c_str(), top, rest));
  // Unlike Split, a failure does write the outputs: the top is emptied and the rest receives the
  // whole input, so no text is lost.
  EXPECT_EQ(top, u"");
  EXPECT_EQ(rest, long_name);
  // Components that fit the split rule, joined back past the path limit.
  const std::u16string deep = u"a\\" + Repeat(u'b', 200) + u"\\" + Repeat(u'c', 200) + u".txt";
  // The input has 2 + 200 + 1 + 200 + 4 = 407 units. Taking off "a\" leaves 405, still far over
  // 259, so the failure comes from joining the rest and not from splitting.
  EXPECT_FALSE(Path::SplitTopFolder(deep.c_str(), top, rest));
  EXPECT_EQ(top, u"");
  EXPECT_EQ(rest, deep);
}

// ---------------------------------------------------------------------------
// In-place operations

TEST(InPlace, SeparatorsExtensionsQuotesAndCase) {
  struct Case {
    // Holds just the edits that return nothing; those that report success have tests of their own
    // below.
    void (*edit)(std::u16string&);
    std::u16string path;
    std::u16string out;
  };
  // AddBackslash follows the separator already in use and leaves an empty path empty, since a lone
  // separator would turn it into a root. RemoveBackslash spares "C:\", because "C:" means the
  // current folder on that drive. MakePretty lowers a path that is all upper case and takes any
  // lower-case letter, as in "C:\Abc", as a sign to leave it.
  const Case cases[] = {
      {Path::AddBackslash, u"C:\\a", u"C:\\a\\"},      {Path::AddBackslash, u"", u""},
      {Path::AddBackslash, u"/tmp", u"/tmp/"},         {Path::RemoveBackslash, u"C:\\a\\", u"C:\\a"},
      {Path::RemoveBackslash, u"C:\\", u"C:\\"},       {Path::RemoveBackslash, u"/tmp/", u"/tmp"},
      {Path::RemoveExtension, u"C:\\a\\b.txt", u"C:\\a\\b"}, {Path::RemoveExtension, u"a.b\\c", u"a.b\\c"},
      {Path::MakePretty, u"C:\\ABC\\D.TXT", u"C:\\abc\\d.txt"}, {Path::MakePretty, u"C:\\Abc", u"C:\\Abc"},
      {Path::QuoteSpaces, u"C:\\a b", u"\"C:\\a b\""}, {Path::UnQuoteSpaces, u"\"C:\\a b\"", u"C:\\a b"},
  };
  for (const Case& c : cases) {
    std::u16string path = c.path;
    c.edit(path);
    EXPECT_EQ(path, c.out) << Utf8(c.path);
  }
}

TEST(InPlace, OverLongPathsStayAsTheyAre) {
  // Upper case and an extension give each of the three edits something to change, so an unchanged
  // path shows that the edit was refused.
  const std::u16string long_path = u"C:\\" + Repeat(u'A', 300) + u".TXT";
  for (void (*edit)(std::u16string&) : {Path::AddBackslash, Path::RemoveExtension, Path::MakePretty}) {
    std::u16string path = long_path;
    edit(path);
    EXPECT_EQ(path, long_path);
  }
  // 259 units is the longest path; no separator can be added to it.
  std::u16string full = u"C:\\" + Repeat(u'a', 256);
  Path::AddBackslash(full);
  EXPECT_EQ(full.size(), 259u);
}

TEST(InPlace, CanonicalizeReplacesOnlyOnSuccess) {
  // The ".." takes "b" with it, while the letter case and the trailing separator stay.
  std::u16string path = u"C:\\A\\b\\..\\c\\";
  EXPECT_TRUE(Path::Canonicalize(path));
  EXPECT_EQ(path, u"C:\\A\\c\\");
  const std::u16string too_long = u"C:\\" + Repeat(u'a', 300);
  path = too_long;
  EXPECT_FALSE(Path::Canonicalize(path));
  EXPECT_EQ(path, too_long);
}

TEST(InPlace, Append) {
  std::u16string path;
  EXPECT_TRUE(Path::Append(path, u"..\\a\\.\\b"));
  EXPECT_EQ(path, u"..\\a\\.\\b");  // an empty path takes the text as it stands
  path = u"C:\\a";
  // With a path to join to, ".." is folded: "C:\a" and "..\b" give "C:\b". The empty path above
  // skips that step.
  EXPECT_TRUE(Path::Append(path, u"..\\b"));
  EXPECT_EQ(path, u"C:\\b");
  path = u"C:\\a";
  // Null adds nothing and still counts as success.
  EXPECT_TRUE(Path::Append(path, nullptr));
  EXPECT_EQ(path, u"C:\\a");
  path = u"/tmp/x";
  EXPECT_TRUE(Path::Append(path, u"a"));
  EXPECT_EQ(path, u"/tmp/x/a");

  path.clear();
  // The limit also holds where the text would be taken as it stands: 260 units is one too many.
  EXPECT_FALSE(Path::Append(path, Repeat(u'b', 260).c_str()));
  EXPECT_EQ(path, u"");

  // 253 units, a separator and 20 more would make 274.
  const std::u16string base = u"C:\\" + Repeat(u'a', 250);
  path = base;
  EXPECT_FALSE(Path::Append(path, Repeat(u'b', 20).c_str()));
  EXPECT_EQ(path, base);  // unchanged, never cut
}

TEST(InPlace, RemoveFileName) {
  struct Case {
    std::u16string path;
    std::u16string out;
    // True when there was a name to remove. A path that ends in a separator, a root or an empty
    // path reports false and stays the same.
    bool changed;
  };
  const Case cases[] = {
      {u"C:\\a\\b.txt", u"C:\\a\\", true}, {u"C:\\a\\", u"C:\\a\\", false}, {u"b.txt", u"", true},
      {u"C:\\", u"C:\\", false},           {u"/tmp/a.txt", u"/tmp/", true},  {u"", u"", false},
  };
  for (const Case& c : cases) {
    std::u16string path = c.path;
    EXPECT_EQ(Path::RemoveFileName(path), c.changed) << Utf8(c.path);
    EXPECT_EQ(path, c.out) << Utf8(c.path);
  }
}

TEST(InPlace, AddExtension) {
  // Path, extension, result. The dot is supplied when missing, and an extension already there is
  // kept: "a.txt" with "bak" gives "a.txt.bak".
  const std::u16string cases[][3] = {
      {u"a", u"txt", u"a.txt"}, {u"a", u".txt", u"a.txt"}, {u"a.txt", u"bak", u"a.txt.bak"}, {u"a", u"", u"a"}};
  for (const auto& c : cases) {
    std::u16string path = c[0];
    EXPECT_TRUE(Path::AddExtension(path, c[1].c_str()));
    EXPECT_EQ(path, c[2]);
  }
  std::u16string path = u"a";
  EXPECT_TRUE(Path::AddExtension(path, nullptr));
  EXPECT_EQ(path, u"a");
}

// ---------------------------------------------------------------------------
// Operations that build new paths

TEST(Build, ReplaceExtension) {
  // The second column is itself split at its last dot, so "report.doc" gives ".doc" and "x.tar.gz"
  // gives ".gz"; a word without a dot is the extension as a whole. An empty one removes the old
  // extension, and the dot in the folder "d.x" is left alone.
  const std::u16string cases[][3] = {
      {u"a.txt", u"doc", u"a.doc"},   {u"a.txt", u".doc", u"a.doc"}, {u"a.txt", u"report.doc", u"a.doc"},
      {u"a.txt", u"x.tar.gz", u"a.gz"}, {u"a.txt", u"", u"a"},        {u"C:\\d.x\\a", u"txt", u"C:\\d.x\\a.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(Path::ReplaceExtension(c[0].c_str(), c[1].c_str()), c[2]) << Utf8(c[1]);
  EXPECT_EQ(Path::ReplaceExtension(u"a.txt", nullptr), u"a");
  // No room for the new extension: empty, not a cut name.
  const std::u16string full = u"C:\\" + Repeat(u'a', 252) + u".txt";
  // The old path has 3 + 252 + 4 = 259 units, exactly the limit, and ".docx" is one unit longer
  // than ".txt".
  EXPECT_EQ(Path::ReplaceExtension(full.c_str(), u".docx"), u"");
  EXPECT_EQ(Path::ReplaceExtension((u"C:\\" + Repeat(u'a', 300)).c_str(), u".x"), u"");
}

TEST(Build, Combine) {
  EXPECT_EQ(Path::Combine(u"C:\\a", u"b.txt"), u"C:\\a\\b.txt");
  // Without a base the second path comes back as given, with its ".." not folded.
  EXPECT_EQ(Path::Combine(u"", u"..\\b"), u"..\\b");
  EXPECT_EQ(Path::Combine(nullptr, u"b"), u"b");
  // A second path with its own drive replaces the base.
  EXPECT_EQ(Path::Combine(u"C:\\a", u"D:\\b"), u"D:\\b");
  EXPECT_EQ(Path::Combine(u"/tmp/x", u"a"), u"/tmp/x/a");
  EXPECT_EQ(Path::Combine(u"C:\\a", u"b", u"txt"), u"C:\\a\\b.txt");
  EXPECT_EQ(Path::Combine(u"C:\\a", u"b", u".txt"), u"C:\\a\\b.txt");
  // 258 units, a separator and 8 more make 267.
  EXPECT_EQ(Path::Combine((u"C:\\" + Repeat(u'a', 255)).c_str(), u"bbbbbbbb"), u"");
  EXPECT_EQ(Path::Combine((u"C:\\" + Repeat(u'a', 255)).c_str(), u"bbbbbbbb", u"txt"), u"");
  // Only the join is held to the limit; the extension is appended as it is.
  const std::u16string joined = u"C:\\" + Repeat(u'a', 250) + u"\\b";
  // The join has 255 units and ".longer" adds 7, so the result is 262 units long. Callers cannot
  // count on this overload to stay within 259.
  EXPECT_EQ(Path::Combine((u"C:\\" + Repeat(u'a', 250)).c_str(), u"b", u"longer"), joined + u".longer");
}

TEST(Build, GetAbsolutePath) {
  EXPECT_EQ(Path::GetAbsolutePath(u"C:\\a", u"..\\b.txt"), u"C:\\b.txt");
  // A path that is already absolute is returned as it stands, ".." included; folding happens when
  // the two are joined.
  EXPECT_EQ(Path::GetAbsolutePath(u"C:\\a", u"D:\\x\\..\\y"), u"D:\\x\\..\\y");
  EXPECT_EQ(Path::GetAbsolutePath(u"C:\\a", u"b\\.\\c"), u"C:\\a\\b\\c");
  EXPECT_EQ(Path::GetAbsolutePath(u"/home/u", u"../v/a.txt"), u"/home/v/a.txt");
  EXPECT_EQ(Path::GetAbsolutePath(u"/home/u", u"/etc/x"), u"/etc/x");
  EXPECT_EQ(Path::GetAbsolutePath((u"C:\\" + Repeat(u'a', 255)).c_str(), u"bbbbbbbb"), u"");
}

TEST(Build, RelativePaths) {
  EXPECT_EQ(Path::GetRelativePath(u"C:\\a\\b", u"C:\\a\\c\\d.txt"), u"..\\c\\d.txt");
  // The plain form above takes the start as a folder and climbs out of "b". With false for the
  // start it is taken as a file, so the walk begins in "C:\a" and needs no "..".
  EXPECT_EQ(Path::GetRelativePath(u"C:\\a\\b", false, u"C:\\a\\c\\d.txt", false), u".\\c\\d.txt");
  // Nothing relative leads from one drive or server to another, so the target comes back whole.
  EXPECT_EQ(Path::GetRelativePath(u"C:\\a", u"D:\\a\\b"), u"D:\\a\\b");
  EXPECT_EQ(Path::GetRelativePath(u"\\\\s\\sh\\a", u"\\\\t\\sh\\a"), u"\\\\t\\sh\\a");
  EXPECT_EQ(Path::GetRelativePath(u"/home/u", u"/home/v/a.txt"), u"../v/a.txt");
  EXPECT_EQ(Path::GetRelativePath(nullptr, u"C:\\a"), u"C:\\a");
}

TEST(Build, RootsAndPrefixes) {
  EXPECT_EQ(Path::GetRoot(u"C:\\a\\b.txt"), u"C:\\");
  // A share root has no trailing separator, unlike a drive root, so code that appends to a root
  // has to handle both.
  EXPECT_EQ(Path::GetRoot(u"\\\\server\\share\\x"), u"\\\\server\\share");
  EXPECT_EQ(Path::GetRoot(u"a\\b"), u"");
  // A drive without a separator depends on the drive's current folder and does not count as
  // rooted.
  EXPECT_EQ(Path::GetRoot(u"C:a.txt"), u"");
  EXPECT_EQ(Path::GetRoot(u"/home/u"), u"/");
  // Letter case is ignored in the comparison, and the result takes the spelling of the first path.
  EXPECT_EQ(Path::GetCommonPrefix(u"C:\\a\\b", u"c:\\A\\c\\d.txt"), u"C:\\a");
  // The match goes by whole components, so a shared first letter is not enough.
  EXPECT_EQ(Path::GetCommonPrefix(u"ab", u"ac"), u"");
  EXPECT_EQ(Path::GetPathWithoutExtension(u"C:\\a\\b.txt"), u"C:\\a\\b");
  EXPECT_EQ(Path::GetPathWithoutExtension((u"C:\\" + Repeat(u'a', 300) + u".txt").c_str()), u"");
}

TEST(Build, ParentFolder) {
  EXPECT_EQ(Path::GetParentFolder(u"C:\\a\\b\\"), u"C:\\a\\");
  EXPECT_EQ(Path::GetParentFolder(u"C:\\a\\b"), u"C:\\a\\");
  // A root is its own parent. A loop that climbs with this function has to stop when the result no
  // longer changes, as well as on the empty result for a bare name.
  EXPECT_EQ(Path::GetParentFolder(u"C:\\"), u"C:\\");
  EXPECT_EQ(Path::GetParentFolder(u"b"), u"");
  EXPECT_EQ(Path::GetParentFolder(u"/tmp/x/"), u"/tmp/");
}

TEST(Build, ReplaceFileAndFolderNames) {
  EXPECT_EQ(Path::ReplaceFileName(u"C:\\a\\b.txt", u"D:\\x\\c.doc"), u"C:\\a\\c.doc");
  EXPECT_EQ(Path::ReplaceFileName(u"b.txt", u"c.doc"), u"c.doc");
  // The middle argument gives the name and the last one the extension; their folders and other
  // parts are ignored.
  EXPECT_EQ(Path::ReplaceFileName(u"C:\\a\\b.txt", u"x\\name.one", u"y\\other.two"), u"C:\\a\\name.two");
  // The old ".txt" does not come back when the extension source has none.
  EXPECT_EQ(Path::ReplaceFileName(u"C:\\a\\b.txt", u"name", u"noext"), u"C:\\a\\name");
  EXPECT_EQ(Path::ReplaceFolderName(u"C:\\a\\b.txt", u"D:\\x"), u"D:\\x\\b.txt");
  // With no file name to carry over, the new folder is returned with a trailing separator.
  EXPECT_EQ(Path::ReplaceFolderName(u"C:\\a\\", u"D:\\x"), u"D:\\x\\");
  EXPECT_EQ(Path::ReplaceFolderName(u"/tmp/a.txt", u"/home/u"), u"/home/u/a.txt");
  // A file name past the split rule's limit cannot be carried over: the
  // answer is empty rather than the folder alone.
  const std::u16string long_name = u"C:\\a\\" + Repeat(u'f', 300);
  EXPECT_EQ(Path::ReplaceFolderName(long_name.c_str(), u"D:\\x"), u"");
  EXPECT_EQ(Path::ReplaceFileName(u"C:\\a\\b.txt", long_name.c_str()), u"");
}

TEST(Build, ReplaceFileNameAsksEachSourceOnlyForWhatItTakes) {
  const std::u16string long_part = Repeat(u'f', 300);
  const std::u16string long_file = u"C:\\a\\" + long_part + u".txt";
  const std::u16string long_folder = u"D:\\" + long_part + u"\\c.doc";
  const std::u16string long_extension = u"name." + long_part;
  const std::u16string long_name = long_part + u".two";
  // The first path gives just its folder, so its 300-unit name does not matter.
  EXPECT_EQ(Path::ReplaceFileName(long_file.c_str(), u"new.txt"), u"C:\\a\\new.txt");
  EXPECT_EQ(Path::ReplaceFileName(u"C:\\a\\b.txt", long_folder.c_str()), u"C:\\a\\c.doc");
  // Each argument has a part that is too long, but not the part it is asked for: the folder, then
  // "name", then ".two".
  EXPECT_EQ(Path::ReplaceFileName(long_file.c_str(), long_extension.c_str(), long_name.c_str()), u"C:\\a\\name.two");
  // What a source gives must still fit.
  EXPECT_EQ(Path::ReplaceFileName(u"C:\\a\\b.txt", long_name.c_str(), u"x.two"), u"");
  EXPECT_EQ(Path::ReplaceFileName(u"C:\\a\\b.txt", u"name", long_extension.c_str()), u"");
}

TEST(Build, MakeValidFileName) {
  EXPECT_EQ(Path::MakeValidFileName(u"a:b/c?.txt"), u"a_b_c_.txt");
  EXPECT_EQ(Path::MakeValidFileName(u"\\/:*?<>\"|"), u"_________");
  // Seven units that must pass unchanged: a device name, a dot, a space, a control character and a
  // letter outside ASCII. The replaced set is the nine characters of the row above, one underscore
  // for each.
  const std::u16string untouched = std::u16string(u"con. \u0001\u00E9", 7);
  EXPECT_EQ(Path::MakeValidFileName(untouched), untouched);
}

// ---------------------------------------------------------------------------
// Questions

TEST(Questions, FullyQualified) {
  // Being fully qualified takes a root and a file name; this path has no name after its last
  // separator.
  EXPECT_FALSE(Path::IsFullyQualified(u"C:\\a\\"));
  EXPECT_TRUE(Path::IsFullyQualified(u"C:\\a\\b.txt"));
  EXPECT_FALSE(Path::IsFullyQualified(u"a\\b.txt"));
  EXPECT_TRUE(Path::IsFullyQualified(u"\\\\s\\sh\\b.txt"));
  EXPECT_TRUE(Path::IsFullyQualified(u"/tmp/a.txt"));
  EXPECT_FALSE(Path::IsFullyQualified(nullptr));
}

TEST(Questions, Compare) {
  // Both sides are canonicalized first, then letter case and a trailing separator are ignored. The
  // next line shows that case folding reaches past ASCII.
  EXPECT_TRUE(Path::Compare(u"C:\\A\\b\\..\\c\\", u"c:\\a\\c"));
  EXPECT_TRUE(Path::Compare(u"C:\\\u00C9", u"c:\\\u00E9\\"));
  EXPECT_FALSE(Path::Compare(u"C:\\a", u"C:\\b"));
  EXPECT_TRUE(Path::Compare(nullptr, u""));
  // What does not fit a path buffer is compared as it stands.
  const std::u16string long_path = u"C:\\" + Repeat(u'a', 300);
  EXPECT_TRUE(Path::Compare(long_path.c_str(), (u"c:\\" + Repeat(u'A', 300)).c_str()));
  // With no canonical form to fall back on, a trailing separator now makes the paths differ,
  // though letter case is still ignored.
  EXPECT_FALSE(Path::Compare(long_path.c_str(), (long_path + u"\\").c_str()));
}

TEST(Questions, Forms) {
  EXPECT_TRUE(Path::IsRelative(u"a\\b"));
  // Null reads as an empty path, which has no root and so is relative.
  EXPECT_TRUE(Path::IsRelative(nullptr));
  EXPECT_FALSE(Path::IsRelative(u"/tmp"));
  EXPECT_TRUE(Path::IsRoot(u"C:\\"));
  EXPECT_FALSE(Path::IsRoot(nullptr));
  EXPECT_TRUE(Path::IsSameRoot(u"C:\\a", u"c:\\b"));
  EXPECT_FALSE(Path::IsSameRoot(u"C:\\a", u"D:\\a"));
  EXPECT_TRUE(Path::IsUNC(u"\\\\s\\sh"));
  EXPECT_TRUE(Path::IsNetworkPath(u"\\\\s\\sh"));
  EXPECT_TRUE(Path::IsUNCServer(u"\\\\s"));
  EXPECT_TRUE(Path::IsUNCServerShare(u"\\\\s\\sh"));
  // A server alone is not a share; the share name has to follow it.
  EXPECT_FALSE(Path::IsUNCServerShare(u"\\\\s"));
  // The patterns are separated by semicolons, and one match is enough.
  EXPECT_TRUE(Path::MatchSpec(u"a.doc", u"*.txt;*.doc"));
  EXPECT_FALSE(Path::MatchSpec(u"a.doc", nullptr));
}

}  // namespace

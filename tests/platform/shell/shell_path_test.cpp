/*
 * Checks the shell path functions from three sides. The table tests replay recorded platform
 * answers: ForEachRow hands each row, except those in kDepartures, to a check that runs the call
 * on a fresh buffer and compares the outcome with the row, then does the same for the probe table
 * if there is one. The NativePaths tests cover paths with '/', partly with fixed cases and partly
 * by asking the same question of a '\' path and its '/' twin. The remaining tests pin down edges
 * by hand: dots, length limits, letter case, wildcards, and shared or short buffers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/reference_table.h"
#include "quvutils/platform/shell_path.h"
#include "quvutils/unicode.h"

namespace {

using QuvTest::DecodeCell;
using QuvTest::ReferenceTable;
using Row = ReferenceTable::Row;

std::string Utf8(std::u16string_view text) { return QuvUtils::Unicode::Utf16ToUtf8(text); }

std::vector<Row> Table(const std::string& name) { return ReferenceTable("data/" + name + ".tsv").Rows(); }

// An empty optional stands for null, which is not the same as an empty string: PointerTo turns the
// first into nullptr and the second into a pointer to a terminator.
std::optional<std::u16string> Cell(const Row& row, const std::string& column) { return DecodeCell(row[column]); }

// The pointer borrows from the optional, which has to outlive the call it is passed to; the tests
// therefore keep their cells in local variables.
const char16_t* PointerTo(const std::optional<std::u16string>& text) { return text ? text->c_str() : nullptr; }

// An in/out path as the tables pass it: the text in a zeroed buffer of
// max(length + 1, MAX_PATH) units.
class InOutPath {
 public:
  // Edits can grow the text in place, so there must be room behind it: with MAX_PATH at 260,
  // 'C:\a' gets 260 units, while a text of 300 units gets 301, just enough for its terminator.
  explicit InOutPath(const std::u16string& text) : m_units(std::max<size_t>(text.size() + 1, MAX_PATH), 0) {
    std::copy(text.begin(), text.end(), m_units.begin());
  }
  char16_t* data() { return m_units.data(); }
  std::u16string str() const { return m_units.data(); }
  // A returned pointer as the tables write it: '+N' or '<null>'.
  std::string Offset(const char16_t* returned) const {
    if (!returned) return "<null>";
    std::string offset = std::to_string(returned - m_units.data());
    offset.insert(offset.begin(), '+');
    return offset;
  }

 private:
  std::vector<char16_t> m_units;
};

std::string Bool(BOOL value) { return value ? "1" : "0"; }

// Gives eight upper-case digits to compare with the table's text: S_FALSE becomes 0x00000001 and
// E_INVALIDARG 0x80070057. The cast is there because %X takes an unsigned value.
std::string Hex(HRESULT value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

// Rows left to other tests: where the inputs hold a '/', this system's own
// paths depart from the platform on purpose ('/' is a separator here, see
// NativePaths below); every other row, '/' or not, answers as the platform.
struct Departure {
  std::string table;
  // Matched against Row::line, so an entry has to move along when rows shift in its table;
  // otherwise the wrong row is skipped.
  size_t line;
};

const std::vector<Departure> kDepartures = {
    {"PathAddBackslashW", 28},   {"PathAddBackslashW", 30},    {"PathAddBackslashW", 31},
    {"PathAppendW", 20},         {"PathCommonPrefixW", 19},    {"PathIsRelativeW", 25},
    {"PathIsRelativeW", 27},     {"PathIsRootW", 27},          {"PathIsSameRootW", 14},
    {"PathIsSameRootW", 15},     {"PathRelativePathToW", 34},  {"PathRelativePathToW", 35},
    {"PathRelativePathToW", 36}, {"PathRelativePathToW", 37},  {"PathRemoveFileSpecW", 31},
    {"PathRemoveFileSpecW", 32}, {"PathRemoveFileSpecW", 33},  {"PathRenameExtensionW", 18},
    {"PathStripToRootW", 25},    {"PathStripToRootW", 27},     {"PathStripToRootW", 44},
    // '\a\b' as a file to '\a\c': the reference reads the removed file
    // name 'b' behind the terminator of the folder '\a' and answers '..\c';
    // from the folder '\a' the path is '.\c' (see RelativePathEdges).
    {"PathRelativePathToW", 28}, {"PathRelativePathToW", 29},
};

bool Departs(const std::string& table, const Row& row) {
  return std::any_of(kDepartures.begin(), kDepartures.end(),
                     [&](const Departure& d) { return d.table == table && d.line == row.line; });
}

// Runs `check` for every row of the table that is not a departure, then
// for every row of its table of probes, if there is one: answers of the
// platform for random paths over the characters that path rules care about.
template <typename Check>
void ForEachRow(const std::string& table, Check check) {
  // Departures are looked up for the main table alone. The probe rows all run, so an answer that
  // differs from the platform on one of them fails the test.
  for (const Row& row : Table(table)) {
    if (Departs(table, row)) continue;
    SCOPED_TRACE(table + " line " + std::to_string(row.line));
    check(row);
  }
  const std::string probes = "data/probes/" + table + ".tsv";
  if (!std::filesystem::exists(probes)) return;
  const ReferenceTable probe_table(probes);
  for (const Row& row : probe_table.Rows()) {
    SCOPED_TRACE(probes + " line " + std::to_string(row.line));
    check(row);
  }
}

// ---------------------------------------------------------------------------
// The platform's answers

TEST(ShellPathTables, InPlaceEditsReturningAPointer) {
  for (const std::string table : {"PathAddBackslashW", "PathRemoveBackslashW"}) {
    ForEachRow(table, [&](const Row& row) {
      InOutPath path(row.Text("path"));
      const char16_t* returned =
          table == "PathAddBackslashW" ? PathAddBackslashW(path.data()) : PathRemoveBackslashW(path.data());
      EXPECT_EQ(path.Offset(returned), row["ret"]);
      EXPECT_EQ(path.str(), row.Text("out"));
    });
  }
}

TEST(ShellPathTables, InPlaceEditsReturningABool) {
  using Edit = BOOL (*)(LPWSTR);
  const std::pair<std::string, Edit> edits[] = {{"PathMakePrettyW", PathMakePrettyW},
                                                {"PathStripToRootW", PathStripToRootW},
                                                {"PathRemoveFileSpecW", PathRemoveFileSpecW}};
  for (const auto& [table, edit_function] : edits) {
    // A structured binding can be captured by a lambda only since C++20, so the function pointer
    // is copied to an ordinary local first.
    const Edit edit = edit_function;
    ForEachRow(table, [&](const Row& row) {
      InOutPath path(row.Text("path"));
      EXPECT_EQ(Bool(edit(path.data())), row["ret"]);
      EXPECT_EQ(path.str(), row.Text("out"));
    });
  }
}

TEST(ShellPathTables, RemoveExtension) {
  ForEachRow("PathRemoveExtensionW", [](const Row& row) {
    InOutPath path(row.Text("path"));
    PathRemoveExtensionW(path.data());
    EXPECT_EQ(path.str(), row.Text("out"));
  });
}

// The tables hold no return values for the quote functions (the reference
// returns none); the documented BOOL says whether the text changed.
TEST(ShellPathTables, QuoteAndUnquote) {
  for (const std::string table : {"PathQuoteSpacesW", "PathUnquoteSpacesW"}) {
    ForEachRow(table, [&](const Row& row) {
      const std::u16string before = row.Text("path");
      InOutPath path(before);
      const BOOL changed =
          table == "PathQuoteSpacesW" ? PathQuoteSpacesW(path.data()) : PathUnquoteSpacesW(path.data());
      EXPECT_EQ(path.str(), row.Text("out"));
      // The return value is held against what happened to the text: a row where nothing was quoted
      // or unquoted must give FALSE, a changed one TRUE.
      EXPECT_EQ(changed != FALSE, path.str() != before);
    });
  }
}

TEST(ShellPathTables, Canonicalize) {
  ForEachRow("PathCanonicalizeW", [](const Row& row) {
    std::vector<char16_t> out(MAX_PATH, 0);
    EXPECT_EQ(Bool(PathCanonicalizeW(out.data(), row.Text("path").c_str())), row["ret"]);
    EXPECT_EQ(std::u16string(out.data()), row.Text("out"));
  });
}

TEST(ShellPathTables, Append) {
  ForEachRow("PathAppendW", [](const Row& row) {
    InOutPath path(row.Text("path"));
    const auto more = Cell(row, "more");
    EXPECT_EQ(Bool(PathAppendW(path.data(), PointerTo(more))), row["ret"]);
    EXPECT_EQ(path.str(), row.Text("out"));
  });
}

TEST(ShellPathTables, RenameExtension) {
  ForEachRow("PathRenameExtensionW", [](const Row& row) {
    InOutPath path(row.Text("path"));
    EXPECT_EQ(Bool(PathRenameExtensionW(path.data(), row.Text("ext").c_str())), row["ret"]);
    EXPECT_EQ(path.str(), row.Text("out"));
  });
}

TEST(ShellPathTables, CommonPrefix) {
  ForEachRow("PathCommonPrefixW", [](const Row& row) {
    const auto first = Cell(row, "path1");
    const auto second = Cell(row, "path2");
    std::vector<char16_t> out(MAX_PATH, 0);
    EXPECT_EQ(std::to_string(PathCommonPrefixW(PointerTo(first), PointerTo(second), out.data())), row["ret"]);
    EXPECT_EQ(std::u16string(out.data()), row.Text("out"));
  });
}

TEST(ShellPathTables, RelativePathTo) {
  ForEachRow("PathRelativePathToW", [](const Row& row) {
    std::vector<char16_t> out(MAX_PATH, 0);
    // The attributes tell whether the last name is a folder or a file. This matters for the start:
    // from the folder C:\a\b the way to C:\a\c is '..\c', from a file of that name it is '.\c'.
    EXPECT_EQ(Bool(PathRelativePathToW(out.data(), row.Text("from").c_str(), row.Number("from_attr"),
                                       row.Text("to").c_str(), row.Number("to_attr"))),
              row["ret"]);
    EXPECT_EQ(std::u16string(out.data()), row.Text("out"));
  });
}

TEST(ShellPathTables, Questions) {
  using Question = BOOL (*)(LPCWSTR);
  const std::pair<std::string, Question> questions[] = {
      {"PathIsNetworkPathW", PathIsNetworkPathW}, {"PathIsRelativeW", PathIsRelativeW},
      {"PathIsRootW", PathIsRootW},               {"PathIsUNCW", PathIsUNCW},
      {"PathIsUNCServerW", PathIsUNCServerW},     {"PathIsUNCServerShareW", PathIsUNCServerShareW}};
  for (const auto& [table, question_function] : questions) {
    const Question question = question_function;
    ForEachRow(table, [&](const Row& row) { EXPECT_EQ(Bool(question(row.Text("path").c_str())), row["ret"]); });
  }
}

TEST(ShellPathTables, SameRoot) {
  ForEachRow("PathIsSameRootW", [](const Row& row) {
    const auto first = Cell(row, "path1");
    const auto second = Cell(row, "path2");
    EXPECT_EQ(Bool(PathIsSameRootW(PointerTo(first), PointerTo(second))), row["ret"]);
  });
}

TEST(ShellPathTables, MatchSpec) {
  ForEachRow("PathMatchSpecW", [](const Row& row) {
    EXPECT_EQ(Bool(PathMatchSpecW(row.Text("file").c_str(), row.Text("spec").c_str())), row["ret"]);
  });
  ForEachRow("PathMatchSpecExW", [](const Row& row) {
    EXPECT_EQ(Hex(PathMatchSpecExW(row.Text("file").c_str(), row.Text("spec").c_str(), row.Number("flags"))),
              row["ret"]);
  });
}

TEST(ShellPathTables, SplitPath) {
  ForEachRow("_wsplitpath_s", [](const Row& row) {
    const std::u16string path = row.Text("path");
    // The row names the components the caller asks for. One that is not named is passed as a null
    // buffer with size 0, which _wsplitpath_s takes as not wanted.
    const std::string components = row["components"];
    auto wanted = [&](const char* name) { return components.find(name) != std::string::npos; };
    // The table names 'dir' also inside no other component name, and
    // 'drive', 'fname', 'ext' are distinct words.
    std::vector<char16_t> drive(_MAX_DRIVE, u'#'), dir(_MAX_DIR, u'#'), fname(_MAX_FNAME, u'#'), ext(_MAX_EXT, u'#');
    // This helper and the next turn on the same flag, so pointer and size stay together; a null
    // buffer with a size, or a buffer with size 0, gives EINVAL (see BadArgumentsAndShortBuffers).
    // The buffers start as '#', so an empty component reads as empty only if the call wrote its
    // terminator.
    auto buffer = [&](bool want, std::vector<char16_t>& units) { return want ? units.data() : nullptr; };
    auto size = [&](bool want, const std::vector<char16_t>& units) { return want ? units.size() : size_t{0}; };
    const bool want_drive = wanted("drive"), want_dir = wanted("dir"), want_fname = wanted("fname"),
               want_ext = wanted("ext");
    const errno_t result = _wsplitpath_s(path.c_str(), buffer(want_drive, drive), size(want_drive, drive),
                                         buffer(want_dir, dir), size(want_dir, dir), buffer(want_fname, fname),
                                         size(want_fname, fname), buffer(want_ext, ext), size(want_ext, ext));
    EXPECT_EQ(std::to_string(result), row["ret"]);
    auto shown = [](bool want, const std::vector<char16_t>& units) {
      return want ? std::optional<std::u16string>(units.data()) : std::nullopt;
    };
    EXPECT_EQ(shown(want_drive, drive), Cell(row, "drive"));
    EXPECT_EQ(shown(want_dir, dir), Cell(row, "dir"));
    EXPECT_EQ(shown(want_fname, fname), Cell(row, "fname"));
    EXPECT_EQ(shown(want_ext, ext), Cell(row, "ext"));
  });
}

// ---------------------------------------------------------------------------
// This system's own paths: '/' is a separator, a path with '/' and no '\'
// gets '/' where a separator is added, and a leading '/' is a root.

struct EditCase {
  std::u16string path;
  std::u16string out;
  BOOL ret;
};

// The choice depends on the whole path: '/tmp' gets '/', but 'C:\a/b' gets '\' because one '\' is
// enough. '/tmp/' already ends in a separator, so it is left alone and the call still returns a
// non-null pointer.
TEST(NativePaths, SeparatorsAddedAreSlashes) {
  const EditCase cases[] = {
      {u"/tmp", u"/tmp/", TRUE},
      {u"C:/a/b.txt", u"C:/a/b.txt/", TRUE},
      {u"//server/share", u"//server/share/", TRUE},
      {u"/tmp/", u"/tmp/", TRUE},
      {u"C:\\a/b", u"C:\\a/b\\", TRUE},  // a '\' makes it a Windows path
  };
  for (const EditCase& c : cases) {
    InOutPath path(c.path);
    EXPECT_NE(PathAddBackslashW(path.data()), nullptr) << Utf8(c.path);
    EXPECT_EQ(path.str(), c.out);
  }
}

TEST(NativePaths, AppendJoinsWithTheSeparatorOfThePaths) {
  // Appending joins and then canonicalizes, so '/tmp/x' with '../y' ends as '/tmp/y'. A single
  // leading separator on the second path is absorbed ('C:\a' with '/b'), while a UNC path replaces
  // the first path altogether.
  const std::u16string cases[][3] = {
      {u"/tmp/x", u"a", u"/tmp/x/a"},        {u"/tmp/x/", u"a/b", u"/tmp/x/a/b"},
      {u"/tmp/x", u"../y", u"/tmp/y"},       {u"/tmp/x", u"./y/./z", u"/tmp/x/y/z"},
      {u"a", u"b/c", u"a/b/c"},              {u"C:\\a", u"b/c", u"C:\\a\\b/c"},
      {u"C:\\a", u"/b", u"C:\\a\\b"},        {u"/tmp", u"//server/share", u"//server/share"},
  };
  for (const auto& c : cases) {
    InOutPath path(c[0]);
    EXPECT_TRUE(PathAppendW(path.data(), c[1].c_str())) << Utf8(c[0] + u" + " + c[1]);
    EXPECT_EQ(path.str(), c[2]);
  }
}

TEST(NativePaths, CanonicalFormsKeepSlashes) {
  // Going up removes the name before '..' together with the separator in front of it, whichever
  // kind that is: 'C:\a/b\..\c' loses '/b' and ends as 'C:\a\c'. At the root there is nothing to
  // remove, so '/..' becomes '/'.
  const std::u16string cases[][2] = {
      {u"/a/./b/../c", u"/a/c"}, {u"/a/..", u"/"},   {u"/..", u"/"},          {u"a/b/..", u"a"},
      {u"/", u"/"},             {u"C:/a/..", u"C:/"}, {u"/a/b/../../c", u"/c"}, {u"C:\\a/b\\..\\c", u"C:\\a\\c"},
  };
  for (const auto& c : cases) {
    std::vector<char16_t> out(MAX_PATH, 0);
    EXPECT_TRUE(PathCanonicalizeW(out.data(), c[0].c_str()));
    EXPECT_EQ(std::u16string(out.data()), c[1]) << Utf8(c[0]);
  }
}

TEST(NativePaths, LeadingSlashIsARoot) {
  EXPECT_FALSE(PathIsRelativeW(u"/tmp/x"));
  EXPECT_FALSE(PathIsRelativeW(u"/"));
  EXPECT_TRUE(PathIsRelativeW(u"tmp/x"));
  EXPECT_TRUE(PathIsRootW(u"/"));
  EXPECT_FALSE(PathIsRootW(u"/tmp"));
  EXPECT_TRUE(PathIsRootW(u"C:/"));
  EXPECT_TRUE(PathIsSameRootW(u"/home/u", u"/tmp"));
  EXPECT_TRUE(PathIsSameRootW(u"C:/a", u"C:\\b"));
  EXPECT_FALSE(PathIsSameRootW(u"/home", u"home"));
  EXPECT_TRUE(PathIsUNCW(u"//server/share"));

  // Without a root the whole text is stripped and FALSE returned, so the caller is left with an
  // empty path, not the old one. A path that is already its root succeeds unchanged.
  const EditCase strip[] = {{u"/tmp/x", u"/", TRUE}, {u"/", u"/", TRUE}, {u"tmp/x", u"", FALSE}};
  for (const EditCase& c : strip) {
    InOutPath path(c.path);
    EXPECT_EQ(PathStripToRootW(path.data()), c.ret) << Utf8(c.path);
    EXPECT_EQ(path.str(), c.out);
  }
  // Removing the last name stops at the root: '/tmp' leaves '/', while '/' has nothing to give up
  // and returns FALSE. In 'a/b/' the name behind the last slash is empty, so just the slash goes.
  const EditCase file_spec[] = {
      {u"/tmp/x", u"/tmp", TRUE}, {u"a/b/", u"a/b", TRUE}, {u"/tmp", u"/", TRUE}, {u"/", u"/", FALSE}};
  for (const EditCase& c : file_spec) {
    InOutPath path(c.path);
    EXPECT_EQ(PathRemoveFileSpecW(path.data()), c.ret) << Utf8(c.path);
    EXPECT_EQ(path.str(), c.out);
  }
  InOutPath root(u"/");
  PathRemoveBackslashW(root.data());
  EXPECT_EQ(root.str(), u"/");
}

TEST(NativePaths, NamesEndAtASlash) {
  // A dot before the last slash belongs to a folder. 'a.b/c' therefore has no extension: renaming
  // adds '.x' at the end, and removing the extension of '/tmp/a.d/b' changes nothing.
  InOutPath renamed(u"a.b/c");
  EXPECT_TRUE(PathRenameExtensionW(renamed.data(), u".x"));
  EXPECT_EQ(renamed.str(), u"a.b/c.x");
  InOutPath removed(u"/tmp/a.d/b");
  PathRemoveExtensionW(removed.data());
  EXPECT_EQ(removed.str(), u"/tmp/a.d/b");
  const char16_t path[] = u"/tmp/a.txt";
  EXPECT_EQ(PathFindFileNameW(path), path + 5);
  EXPECT_EQ(PathFindExtensionW(path), path + 6);
}

TEST(NativePaths, PrefixesAndRelativePaths) {
  std::vector<char16_t> out(MAX_PATH, 0);
  // The common part ends before the separator: '/home/u' has 7 units, although the eighth, '/', is
  // the same in both paths too.
  EXPECT_EQ(PathCommonPrefixW(u"/home/u/a", u"/home/u/b", out.data()), 7);
  EXPECT_EQ(std::u16string(out.data()), u"/home/u");
  EXPECT_EQ(PathCommonPrefixW(u"C:\\a/b", u"C:\\a/c", out.data()), 4);

  struct RelativeCase {
    std::u16string from;
    DWORD from_attributes;
    std::u16string to;
    std::u16string out;
  };
  // The first two rows differ only in the attribute. As a folder, '/a/b' has to be left with '..';
  // as a file it lies in '/a', so the path starts with './'. In the last row two names have to be
  // left, which gives '../../v'.
  const RelativeCase cases[] = {
      {u"/a/b", FILE_ATTRIBUTE_DIRECTORY, u"/a/c/d.txt", u"../c/d.txt"},
      {u"/a/b", FILE_ATTRIBUTE_NORMAL, u"/a/c/d.txt", u"./c/d.txt"},
      {u"C:/a/b", FILE_ATTRIBUTE_DIRECTORY, u"C:/a/c", u"../c"},
      {u"/home/u/x", FILE_ATTRIBUTE_DIRECTORY, u"/home/v", u"../../v"},
  };
  for (const RelativeCase& c : cases) {
    EXPECT_TRUE(PathRelativePathToW(out.data(), c.from.c_str(), c.from_attributes, c.to.c_str(),
                                    FILE_ATTRIBUTE_DIRECTORY))
        << Utf8(c.from);
    EXPECT_EQ(std::u16string(out.data()), c.out);
  }
}

// A native path answers as the Windows path with its separators swapped:
// checked over the inputs of the probe tables, written with '/' instead of
// '\'. PathIsSameRootW is left out by design: every native absolute path
// shares the root '/', while a lone leading '\' is no root to it (see
// LeadingSlashIsARoot).
std::u16string Swapped(std::u16string text, char16_t from, char16_t to) {
  std::replace(text.begin(), text.end(), from, to);
  return text;
}

std::u16string Native(const std::u16string& text) { return Swapped(text, u'\\', u'/'); }

// Needs no recorded answer, since the Windows form of each probe is the reference for its native
// twin. `answer` gets the input columns in the order of `inputs` and has to pack what is to be
// compared, such as return value and text, into one string.
template <typename Answer>
void ExpectNativeAnswers(const std::string& table, const std::vector<std::string>& inputs, Answer answer) {
  const ReferenceTable probes("data/probes/" + table + ".tsv");
  for (const Row& row : probes.Rows()) {
    std::vector<std::u16string> windows;
    bool has_separator = false;
    for (const std::string& column : inputs) {
      windows.push_back(row.Text(column));
      has_separator = has_separator || windows.back().find(u'\\') != std::u16string::npos;
    }
    // Without a separator both forms are the same text, so the call would give the same answer
    // twice, and a '\' that it added would differ from its swapped copy.
    if (!has_separator) continue;
    std::vector<std::u16string> native;
    for (const auto& text : windows) native.push_back(Native(text));
    SCOPED_TRACE(table + " probe line " + std::to_string(row.line));
    // The left side swaps before the call and the right side after it. For 'C:\a\..' the left asks
    // with 'C:/a/..' and gets 'C:/', while the right gets 'C:\' and swaps that into 'C:/'.
    EXPECT_EQ(answer(native), Native(answer(windows)));
  }
}

TEST(NativePaths, AnswerAsWindowsPathsWithTheSeparatorsSwapped) {
  ExpectNativeAnswers("PathCanonicalizeW", {"path"}, [](const std::vector<std::u16string>& in) {
    std::vector<char16_t> out(MAX_PATH, 0);
    return std::u16string(PathCanonicalizeW(out.data(), in[0].c_str()) ? u"1|" : u"0|") + out.data();
  });
  ExpectNativeAnswers("PathAppendW", {"path", "more"}, [](const std::vector<std::u16string>& in) {
    InOutPath path(in[0]);
    const BOOL appended = PathAppendW(path.data(), in[1].c_str());
    return std::u16string(appended ? u"1|" : u"0|") + path.str();
  });
  using Edit = BOOL (*)(LPWSTR);
  for (const auto& [table, edit] : {std::pair<std::string, Edit>{"PathRemoveFileSpecW", PathRemoveFileSpecW},
                                    std::pair<std::string, Edit>{"PathStripToRootW", PathStripToRootW}}) {
    ExpectNativeAnswers(table, {"path"}, [edit = edit](const std::vector<std::u16string>& in) {
      InOutPath path(in[0]);
      const BOOL edited = edit(path.data());
      return std::u16string(edited ? u"1|" : u"0|") + path.str();
    });
  }
  ExpectNativeAnswers("PathRemoveBackslashW", {"path"}, [](const std::vector<std::u16string>& in) {
    InOutPath path(in[0]);
    // The edit runs in a statement of its own, so path.str() below sees the edited text. The
    // offset is plain ASCII and can be widened character by character.
    const std::string offset = path.Offset(PathRemoveBackslashW(path.data()));
    return std::u16string(offset.begin(), offset.end()) + u"|" + path.str();
  });
  ExpectNativeAnswers("PathCommonPrefixW", {"path1", "path2"}, [](const std::vector<std::u16string>& in) {
    std::vector<char16_t> out(MAX_PATH, 0);
    const int length = PathCommonPrefixW(in[0].c_str(), in[1].c_str(), out.data());
    return std::u16string(1, static_cast<char16_t>(u'0' + length)) + u"|" + out.data();
  });
  ExpectNativeAnswers("PathRelativePathToW", {"from", "to"}, [](const std::vector<std::u16string>& in) {
    std::vector<char16_t> out(MAX_PATH, 0);
    const BOOL found =
        PathRelativePathToW(out.data(), in[0].c_str(), FILE_ATTRIBUTE_DIRECTORY, in[1].c_str(), FILE_ATTRIBUTE_NORMAL);
    return std::u16string(found ? u"1|" : u"0|") + out.data();
  });
  ExpectNativeAnswers("PathRemoveExtensionW", {"path"}, [](const std::vector<std::u16string>& in) {
    InOutPath path(in[0]);
    PathRemoveExtensionW(path.data());
    return path.str();
  });
}

// ---------------------------------------------------------------------------
// Answers of the platform where the tables are silent

TEST(ShellPathProbes, CanonicalFormsOfDotsAndRoots) {
  // A bare 'C:' gains a separator, but 'C:.' does not. Two dots behind a separator go up even when
  // more text follows, and that text joins what is left: 'a\b\..x' loses '\b\..' and becomes 'ax',
  // and 'C:\...' becomes 'C:.'.
  const std::u16string cases[][2] = {
      {u"C:", u"C:\\"},          {u"C:.", u"C:."},          {u"C:..", u"C:.."},
      {u"\\..\\a", u"\\a"},      {u"\\\\..", u"\\"},        {u"\\\\a\\..", u"\\\\a"},
      {u"\\\\a\\b\\..\\..", u"\\\\a"}, {u"..\\..\\a", u"\\a"}, {u"a\\..\\..\\b", u"\\b"},
      {u".\\", u""},             {u"a\\.\\", u"a\\"},       {u"C:\\a\\..\\", u"C:\\"},
      {u"C:\\...", u"C:."},      {u"C:\\a\\...\\b", u"C:.\\b"}, {u"a\\b\\...", u"a."},
      {u"a\\b\\..x", u"ax"},     {u"C:\\..x", u"C:x"},      {u"x\\...:", u"\\:\\"},
      {u"\\\\:\\..\\y", u"\\\\y"}, {u"a:\\..", u"a:\\"},     {u"::\\..x", u"\\"},
      {u"\\\\?\\C:\\..\\..\\x", u"\\\\?\\x"}, {u"C:\\a\\.. ", u"C: "},
  };
  for (const auto& c : cases) {
    std::vector<char16_t> out(MAX_PATH, 0);
    EXPECT_TRUE(PathCanonicalizeW(out.data(), c[0].c_str()));
    EXPECT_EQ(std::u16string(out.data()), c[1]) << Utf8(c[0]);
  }
}

// The reference reads past the input for these (its answers depend on the
// memory behind it); going up past the first component leaves the root.
TEST(ShellPathProbes, GoingUpPastTheStartLeavesTheRoot) {
  for (const std::u16string path : {u"a\\..", u"\\a\\..", u"\\..", u"a\\b\\..\\..\\..", u"ab:\\.."}) {
    // The copy ends with the terminator, so a read beyond the input leaves the vector, where a
    // memory checker can notice it.
    const std::vector<char16_t> exact(path.begin(), path.end() + 1);
    std::vector<char16_t> out(MAX_PATH, 0);
    EXPECT_TRUE(PathCanonicalizeW(out.data(), exact.data()));
    EXPECT_EQ(std::u16string(out.data()), u"\\") << Utf8(path);
  }
}

// The length is prefix + letters + suffix. With the default 'C:\', Long(256) has 259 units, the
// longest text that fits MAX_PATH (260) together with its terminator.
std::u16string Long(size_t letters, std::u16string_view prefix = u"C:\\", std::u16string_view suffix = u"") {
  std::u16string text(prefix);
  text.append(letters, u'a');
  text.append(suffix);
  return text;
}

TEST(ShellPathProbes, AppendLimits) {
  struct Case {
    std::u16string path;
    std::u16string more;
    BOOL ret;
    size_t length;
  };
  // The joined text may have up to 259 units. Long(254) is 257, and '\b' makes 259; one letter
  // more makes 260, which fails and empties the path. A separator already there is not doubled.
  // The last row would shrink to 'C:\bbbbbbbbbb', but the limit applies before '..' is resolved:
  // 253 + 1 + 13 = 267.
  const Case cases[] = {
      {Long(254), u"b", TRUE, 259},           {Long(255), u"b", FALSE, 0},
      {Long(254, u"C:\\", u"\\"), u"b", TRUE, 259}, {Long(255, u"C:\\", u"\\"), u"b", FALSE, 0}, {Long(254), u"\\b", TRUE, 259},
      {Long(255), u"\\b", FALSE, 0},          {Long(255), u"", TRUE, 258},
      {Long(256), u"", TRUE, 259},            {Long(250), u"..\\bbbbbbbbbb", FALSE, 0},
  };
  for (const Case& c : cases) {
    InOutPath path(c.path);
    EXPECT_EQ(PathAppendW(path.data(), c.more.c_str()), c.ret) << c.path.size();
    EXPECT_EQ(path.str().size(), c.length) << c.path.size();
  }
  InOutPath path(u"C:\\a");
  EXPECT_TRUE(PathAppendW(path.data(), u""));
  EXPECT_EQ(path.str(), u"C:\\a");
}

TEST(ShellPathProbes, QuoteAndRenameLimits) {
  for (size_t letters : {250u, 251u, 252u, 253u}) {
    const std::u16string text = Long(letters, u"C:\\", u" b");
    InOutPath path(text);
    // The text has letters + 5 units, three for 'C:\' and two for ' b'. Quoting adds two and is
    // refused above 256: 251 letters give 256 units and end at 258, 252 letters give 257 and stay
    // as they are.
    const bool quoted = letters + 5 <= 256;
    EXPECT_EQ(PathQuoteSpacesW(path.data()), quoted ? TRUE : FALSE) << text.size();
    EXPECT_EQ(path.str().size(), text.size() + (quoted ? 2 : 0));
  }
  for (size_t letters : {252u, 253u}) {
    const std::u16string text = Long(letters, u"C:\\", u".txt");
    InOutPath path(text);
    // The new extension is as long as the old one, so the result has the length of the input: 252
    // + 7 = 259 fits, 253 + 7 = 260 does not.
    EXPECT_EQ(PathRenameExtensionW(path.data(), u".doc"), text.size() <= 259 ? TRUE : FALSE) << text.size();
  }
  InOutPath unchanged(u"a.txt");
  EXPECT_FALSE(PathRenameExtensionW(unchanged.data(), nullptr));
  EXPECT_EQ(unchanged.str(), u"a.txt");
}

TEST(ShellPathProbes, ReturnValuesOfTheQuoteFunctions) {
  const EditCase quote[] = {{u"a b", u"\"a b\"", TRUE}, {u"ab", u"ab", FALSE}, {u"", u"", FALSE}};
  for (const EditCase& c : quote) {
    InOutPath path(c.path);
    EXPECT_EQ(PathQuoteSpacesW(path.data()), c.ret);
    EXPECT_EQ(path.str(), c.out);
  }
  // Both quotes have to be there, so a text with just the opening one stays as it is. A text that
  // is nothing but one quote counts as opened and closed at once: it becomes empty with TRUE.
  const EditCase unquote[] = {
      {u"\"a b\"", u"a b", TRUE}, {u"\"", u"", TRUE}, {u"\"a", u"\"a", FALSE}, {u"a", u"a", FALSE}};
  for (const EditCase& c : unquote) {
    InOutPath path(c.path);
    EXPECT_EQ(PathUnquoteSpacesW(path.data()), c.ret);
    EXPECT_EQ(path.str(), c.out);
  }
  EXPECT_FALSE(PathQuoteSpacesW(nullptr));
  EXPECT_FALSE(PathUnquoteSpacesW(nullptr));
}

TEST(ShellPathProbes, LetterCase) {
  // The B at the end is the probe. It becomes b when the call accepts the path as upper case. It
  // stays when the character before it counts as lower case, and then the call returns FALSE and
  // changes nothing.
  const EditCase pretty[] = {
      {u"C:\\\u00C0B", u"C:\\\u00C0b", TRUE},   // only ASCII is lowered
      {u"C:\\\u00DFB", u"C:\\\u00DFB", FALSE},  // sharp s is lower case
      {u"C:\\\u03B1B", u"C:\\\u03B1B", FALSE},
      {u"C:\\\u0410B", u"C:\\\u0410b", TRUE},
      {u"C:\\\u00AAB", u"C:\\\u00AAB", FALSE},  // feminine ordinal
      {u"C:\\\u00B5B", u"C:\\\u00B5B", FALSE},  // micro sign
      {u"C:\\\u01C5B", u"C:\\\u01C5B", FALSE},  // title-case digraph
      {u"C:\\\u2126B", u"C:\\\u2126b", TRUE},   // ohm sign
      {u"C:\\\u1E9EB", u"C:\\\u1E9Eb", TRUE},   // capital sharp s
  };
  for (const EditCase& c : pretty) {
    InOutPath path(c.path);
    EXPECT_EQ(PathMakePrettyW(path.data()), c.ret) << Utf8(c.path);
    EXPECT_EQ(path.str(), c.out);
  }
  struct Pair {
    std::u16string lower;
    std::u16string upper;
    BOOL same;
  };
  // The FALSE rows include pairs that Unicode case folding would join, such as final sigma with
  // capital sigma or k with the Kelvin sign, and one where the length would change, sharp s with
  // SS.
  const Pair pairs[] = {
      {u"\u0101", u"\u0100", TRUE}, {u"\u03B1", u"\u0391", TRUE}, {u"\u0430", u"\u0410", TRUE},
      {u"\u00FF", u"\u0178", TRUE}, {u"\uFF41", u"\uFF21", TRUE}, {u"\u1E01", u"\u1E00", TRUE},
      {u"\u0561", u"\u0531", TRUE}, {u"\u01C6", u"\u01C4", TRUE}, {u"\u2170", u"\u2160", TRUE},
      {u"\u24D0", u"\u24B6", TRUE}, {u"\u0131", u"I", FALSE},     {u"i", u"\u0130", FALSE},
      {u"\u00DF", u"SS", FALSE},    {u"\u03C2", u"\u03A3", FALSE}, {u"\u01C5", u"\u01C4", FALSE},
      {u"\u0250", u"\u2C6F", TRUE}, {u"\u1F80", u"\u1F88", TRUE}, {u"\u2D00", u"\u10A0", TRUE},
      {u"\uAB70", u"\u13A0", TRUE}, {u"\u1D79", u"\uA77D", TRUE}, {u"\u2C65", u"\u023A", TRUE},
      {u"\u03C9", u"\u2126", FALSE}, {u"k", u"\u212A", FALSE},
  };
  for (const Pair& p : pairs) {
    // Matching and prefix search must treat letters alike, so each pair goes through both. The
    // prefix is one unit long when the letters are equal and 0 when not; the null output asks for
    // the length alone.
    EXPECT_EQ(PathMatchSpecW(p.lower.c_str(), p.upper.c_str()), p.same) << Utf8(p.lower);
    EXPECT_EQ(PathCommonPrefixW(p.lower.c_str(), p.upper.c_str(), nullptr), p.same ? 1 : 0);
  }
}

TEST(ShellPathProbes, Wildcards) {
  struct Case {
    std::u16string file;
    std::u16string spec;
    BOOL match;
  };
  // On its own '*.*' matches even the empty name and names without a dot, but in 'a*.*' the dot is
  // needed. Leading spaces of a pattern are dropped, so ' ' is the empty pattern. 'abcab' against
  // '*ab' needs backtracking: stopping at the first 'ab' leaves 'cab' over, so '*' has to take
  // 'abc'.
  const Case cases[] = {
      {u"abc", u"*.*", TRUE},   {u"", u"*.*", TRUE},    {u"a\\b", u"*.*", TRUE}, {u"abc", u"a*.*", FALSE},
      {u"abc", u"abc.*", FALSE}, {u"abc", u"*.", FALSE}, {u"", u" ", TRUE},       {u"", u";", TRUE},
      {u"abcab", u"*ab", TRUE}, {u"aaa", u"a*a*a", TRUE}, {u"aa", u"a*a*a", FALSE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PathMatchSpecW(c.file.c_str(), c.spec.c_str()), c.match)
        << Utf8(c.file) << " " << Utf8(c.spec);
}

// The reference answers PathMatchSpecExW as PathMatchSpecW whatever the
// flags; these are the documented flags.
TEST(ShellPathProbes, MatchSpecExFlags) {
  // Only PMSF_MULTIPLE splits the pattern at ';'. Under PMSF_NORMAL the ';' is an ordinary
  // character, so 'a;b' matches a file of that very name.
  EXPECT_EQ(PathMatchSpecExW(u"a.doc", u"*.txt;*.doc", PMSF_MULTIPLE), S_OK);
  EXPECT_EQ(PathMatchSpecExW(u"a.doc", u"*.txt;*.doc", PMSF_NORMAL), S_FALSE);
  EXPECT_EQ(PathMatchSpecExW(u"a;b", u"a;b", PMSF_NORMAL), S_OK);
  EXPECT_EQ(PathMatchSpecExW(u"a.doc", u"*.txt; *.doc", PMSF_MULTIPLE), S_OK);
  EXPECT_EQ(PathMatchSpecExW(u"a.doc", u"*.txt; *.doc", PMSF_MULTIPLE | PMSF_DONT_STRIP_SPACES), S_FALSE);
  EXPECT_EQ(PathMatchSpecExW(u" a.doc", u"*.txt; a.doc", PMSF_MULTIPLE | PMSF_DONT_STRIP_SPACES), S_OK);
  EXPECT_EQ(PathMatchSpecExW(u"a", u"", PMSF_NORMAL), S_FALSE);
  EXPECT_EQ(PathMatchSpecExW(nullptr, u"*", PMSF_MULTIPLE), E_INVALIDARG);
  EXPECT_EQ(PathMatchSpecExW(u"a", nullptr, PMSF_MULTIPLE), E_INVALIDARG);
  EXPECT_EQ(PathMatchSpecExW(u"a", u"*", 0x100), E_INVALIDARG);
}

TEST(ShellPathProbes, RelativePathEdges) {
  std::vector<char16_t> out(MAX_PATH, 0);
  // As a file, '\a\b' lies in the folder '\a', so '\a\c' is reached as '.\c'. This covers the two
  // departures that have no '/' in them.
  EXPECT_TRUE(PathRelativePathToW(out.data(), u"\\a\\b", FILE_ATTRIBUTE_NORMAL, u"\\a\\c", FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(std::u16string(out.data()), u".\\c");
  EXPECT_TRUE(PathRelativePathToW(out.data(), u"C:\\a\\b\\c", FILE_ATTRIBUTE_DIRECTORY, u"C:\\a\\x",
                                  FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(std::u16string(out.data()), u"..\\..\\x");
  EXPECT_FALSE(PathRelativePathToW(out.data(), u"C:\\a", FILE_ATTRIBUTE_DIRECTORY, u"D:\\a", FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_FALSE(PathRelativePathToW(out.data(), nullptr, FILE_ATTRIBUTE_DIRECTORY, u"C:\\a", FILE_ATTRIBUTE_DIRECTORY));
}

// ---------------------------------------------------------------------------
// Buffers: nothing is written past MAX_PATH units, and what does not fit
// fails instead of being cut.

TEST(ShellPathBuffers, ResultsThatDoNotFitFail) {
  // The heap block has exactly MAX_PATH units, so a memory checker can see a write past it. The
  // '#' shows that the failing call clears the output instead of leaving old text there.
  auto out = std::make_unique<char16_t[]>(MAX_PATH);
  out[0] = u'#';
  EXPECT_FALSE(PathCanonicalizeW(out.get(), Long(257).c_str()));  // 260 units
  EXPECT_EQ(out[0], 0);
  EXPECT_TRUE(PathCanonicalizeW(out.get(), Long(256).c_str()));
  // A long path that canonicalizes to a short one fits.
  EXPECT_TRUE(PathCanonicalizeW(out.get(), (Long(300) + u"\\..\\b").c_str()));
  // The limit is on the result here, while PathAppendW limits the joined text: this input has 308
  // units, and '..' brings it down to four.
  EXPECT_EQ(std::u16string(out.get()), u"C:\\b");
  EXPECT_FALSE(PathCanonicalizeW(out.get(), nullptr));
  EXPECT_FALSE(PathCanonicalizeW(nullptr, u"a"));

  const std::u16string long_path = Long(270);
  EXPECT_EQ(PathCommonPrefixW(long_path.c_str(), long_path.c_str(), out.get()), 0);
  EXPECT_EQ(out[0], 0);

  InOutPath almost(Long(256));  // 259 units: no room for a separator
  // Failure leaves the path as it was, unlike PathAppendW, which empties it. Long(255) below has
  // 258 units and takes the separator as its 259th.
  EXPECT_EQ(PathAddBackslashW(almost.data()), nullptr);
  EXPECT_EQ(almost.str(), Long(256));
  InOutPath fits(Long(255));
  EXPECT_NE(PathAddBackslashW(fits.data()), nullptr);
  EXPECT_EQ(fits.str().size(), 259u);

  EXPECT_FALSE(PathRelativePathToW(out.get(), long_path.c_str(), FILE_ATTRIBUTE_DIRECTORY, u"C:\\a",
                                   FILE_ATTRIBUTE_DIRECTORY));
}

// Callers hand one buffer as input and output.
TEST(ShellPathBuffers, OneBufferForInputAndOutput) {
  // Output and input overlap completely, so a function must not overwrite text that it still has
  // to read. Here '.\' is dropped and 'b\..\' cancels out, which leaves 'C:\a\c'.
  char16_t path[MAX_PATH] = u"C:\\a\\.\\b\\..\\c";
  EXPECT_TRUE(PathCanonicalizeW(path, path));
  EXPECT_EQ(std::u16string(path), u"C:\\a\\c");
  char16_t prefix[MAX_PATH] = u"C:\\a\\b";
  EXPECT_EQ(PathCommonPrefixW(prefix, u"C:\\a\\c", prefix), 4);
  EXPECT_EQ(std::u16string(prefix), u"C:\\a");
  char16_t relative[MAX_PATH] = u"C:\\a\\b";
  EXPECT_TRUE(PathRelativePathToW(relative, relative, FILE_ATTRIBUTE_DIRECTORY, u"C:\\a\\c", FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(std::u16string(relative), u"..\\c");
}

TEST(SplitPath, BadArgumentsAndShortBuffers) {
  char16_t drive[_MAX_DRIVE] = u"#";
  char16_t dir[_MAX_DIR] = u"#";
  char16_t name[4] = u"#";
  // A null path is an error, yet the buffers are still cleared, so a caller that ignores the
  // result finds empty texts rather than old ones.
  EXPECT_EQ(_wsplitpath_s(nullptr, drive, _MAX_DRIVE, dir, _MAX_DIR, nullptr, 0, nullptr, 0), EINVAL);
  EXPECT_EQ(drive[0], 0);
  EXPECT_EQ(dir[0], 0);
  dir[0] = u'#';
  // A null buffer goes only with size 0, and a real buffer only with a size above 0; either
  // mismatch gives EINVAL.
  EXPECT_EQ(_wsplitpath_s(u"C:\\a\\b.txt", nullptr, 3, dir, _MAX_DIR, nullptr, 0, nullptr, 0), EINVAL);
  EXPECT_EQ(dir[0], 0);
  EXPECT_EQ(_wsplitpath_s(u"C:\\a\\b.txt", drive, 0, nullptr, 0, nullptr, 0, nullptr, 0), EINVAL);
  // Buffers of the caller's own sizes: 'abc' fits four units, 'abcd' not.
  EXPECT_EQ(_wsplitpath_s(u"C:\\a\\abc.txt", nullptr, 0, nullptr, 0, name, 4, nullptr, 0), 0);
  EXPECT_EQ(std::u16string(name), u"abc");
  // One short buffer fails the whole call: 'abcd' needs five units with its terminator, and the
  // drive is cleared as well, although 'C:' would have fit.
  EXPECT_EQ(_wsplitpath_s(u"C:\\a\\abcd.txt", drive, _MAX_DRIVE, nullptr, 0, name, 4, nullptr, 0), ERANGE);
  EXPECT_EQ(name[0], 0);
  EXPECT_EQ(drive[0], 0);
}

}  // namespace

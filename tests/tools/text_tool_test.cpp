// quv text info and quv text convert: what they print and the bytes they
// write.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/small_disk.h"
#include "support/temp_folder.h"
#include "tools/quv_process.h"

namespace {

using QuvTest::RunQuv;

// Writes small texts in various encodings, runs quv text info or quv text convert on them and
// compares the report or the resulting bytes exactly. The fixture makes the input files in a
// temporary folder of its own, and two parameterised suites built on it run tables of conversions
// and of failing calls. FileBytes reads the results in binary and yields an empty string for a
// file that cannot be opened. The tests that replace an existing file also count the entries of
// its folder, so that a temporary file left behind does not go unnoticed. Texts with zero bytes
// are built with an explicit length, or they would end at the first zero.
std::string FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class QuvTextTool : public testing::Test {
 protected:
  // Using a name again overwrites the earlier file. The unnamed stream closes at the end of its
  // statement, so the bytes are in the file before quv reads it.
  std::string Make(const std::string& name, const std::string& bytes) {
    const std::string path = m_folder.Native(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // GoogleTest builds a new fixture object for each test, so files of one test cannot be met by
  // another.
  QuvTest::TempFolder m_folder;
};

TEST_F(QuvTextTool, InfoTellsEncodingMarkLinesAndTheLongestLine) {
  // The longest line is counted in UTF-16 code units and without its line end: three é are 3 units
  // though 6 bytes. The empty line and the last one without a newline both count, which makes 4.
  // The literal is split after the mark because the letters a and b would otherwise be read as
  // part of the hex escape.
  const auto outcome = RunQuv({"text", "info", Make("a.txt", "\xEF\xBB\xBF" "ab\r\n\xC3\xA9\xC3\xA9\xC3\xA9\n\nx")});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output,
            "encoding      UTF-8\n"
            "mark          yes\n"
            "lines         4\n"
            "longest line  3 code units (line 2)\n");
}

TEST_F(QuvTextTool, InfoReadsUnmarkedTextInTheCodePageGiven) {
  const auto outcome = RunQuv({"text", "info", Make("a.txt", "\xE9t\xE9\n"), "--code-page", "1252"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output,
            "encoding      ANSI (code page 1252)\n"
            "mark          none\n"
            "lines         1\n"
            "longest line  3 code units (line 1)\n");
}

struct ConvertCase {
  // Also becomes the last part of the test's name, so it must be unique in the table and made of
  // letters, digits and underscores.
  const char* name;
  std::string input;
  std::vector<std::string> options;
  std::string output;
};

// QuvTextTool already derives from testing::Test, so just the parameter interface is added to it.
class Converting : public QuvTextTool, public testing::WithParamInterface<ConvertCase> {};

TEST_P(Converting, WritesTheLinesInTheNewEncoding) {
  const ConvertCase& c = GetParam();
  std::vector<std::string> args = {"text", "convert", Make("in.txt", c.input), m_folder.Native("out.txt")};
  // The options come after the two paths, so a case can leave out or combine them freely.
  args.insert(args.end(), c.options.begin(), c.options.end());
  const auto outcome = RunQuv(args);
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  EXPECT_EQ(FileBytes(m_folder.Native("out.txt")), c.output);
}

// Lines keep their own ends, CR LF or LF, and a last line without one stays without. In the first
// case the mark and four units of two bytes, a, CR, LF and é, make the 10 bytes given.
// --from-code-page tells how to read unmarked input and --code-page how to write ANSI, so UTF-8 C3
// A9 still becomes the unit E9 when the output page is 932. An empty file converted with --bom
// holds nothing but the mark.
INSTANTIATE_TEST_SUITE_P(
    Encodings, Converting,
    testing::Values(
        ConvertCase{"utf8_to_utf16be_with_mark", "\xEF\xBB\xBF" "a\r\n\xC3\xA9", {"--to", "utf16be", "--bom"},
                    std::string("\xFE\xFF\0a\0\r\0\n\0\xE9", 10)},
        ConvertCase{"utf16le_to_utf8_keeps_the_final_lf", std::string("\xFF\xFE" "a\0\n\0b\0\n\0", 10),
                    {"--to", "utf8"}, "a\nb\n"},
        ConvertCase{"utf8_to_shift_jis", "\xEF\xBB\xBF\xE3\x81\x82\n", {"--to", "ansi", "--code-page", "932"},
                    "\x82\xA0\n"},
        ConvertCase{"cp1252_to_utf8_with_mark", "caf\xE9\r\n", {"--to", "utf8", "--bom", "--from-code-page", "1252"},
                    "\xEF\xBB\xBF" "caf\xC3\xA9\r\n"},
        // The output's code page is not the input's: unmarked UTF-8 to
        // Shift JIS in one step.
        ConvertCase{"unmarked_utf8_to_shift_jis", "\xE3\x81\x82\r\nx",
                    {"--to", "ansi", "--from-code-page", "65001", "--code-page", "932"}, "\x82\xA0\r\nx"},
        ConvertCase{"output_code_page_leaves_the_input_alone", "\xC3\xA9\n",
                    {"--to", "utf16le", "--from-code-page", "65001", "--code-page", "932"},
                    std::string("\xE9\0\n\0", 4)},
        ConvertCase{"cp1252_to_latin1", "\xE9\xFC\n", {"--to", "ansi", "--from-code-page", "1252", "--code-page", "28591"},
                    "\xE9\xFC\n"},
        ConvertCase{"ansi_has_no_mark", "\xEF\xBB\xBF" "x", {"--to", "ansi", "--bom", "--code-page", "1252"}, "x"},
        ConvertCase{"empty_file", "", {"--to", "utf16le", "--bom"}, "\xFF\xFE"}),
    [](const auto& info) { return info.param.name; });

TEST_F(QuvTextTool, ConvertsAFileOntoItself) {
  const std::string path = Make("same.txt", "\xEF\xBB\xBF" "one\ntwo");
  // Emptying the output before the input has been read would lose the text here, as both are the
  // same file.
  EXPECT_EQ(RunQuv({"text", "convert", path, path, "--to", "utf16le"}).status, 0);
  // Seven units of two bytes. The mark of the input is not carried over, since --bom was not
  // given.
  EXPECT_EQ(FileBytes(path), std::string("o\0n\0e\0\n\0t\0w\0o\0", 14));
}

TEST_F(QuvTextTool, ConvertsALargeFileOntoItselfWithEveryLine) {
  // Larger than any buffer on the way, so that reading and writing overlap.
  std::string text, expected;
  for (int i = 0; i < 10000; ++i) {
    const std::string line = "line " + std::to_string(i) + " \xC3\xA9\n";
    text += line;
    // In UTF-16LE an ASCII character is its own byte followed by a zero; the é and the newline are
    // added as four bytes below. In all, the output comes to 237780 bytes.
    for (const char c : "line " + std::to_string(i) + " ") expected += std::string{c, '\0'};
    expected += std::string("\xE9\0\n\0", 4);
  }
  const std::string path = Make("big.txt", "\xEF\xBB\xBF" + text);
  const auto outcome = RunQuv({"text", "convert", path, path, "--to", "utf16le"});
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  EXPECT_EQ(FileBytes(path), expected);
  // The default iterator marks the end, so the distance is the number of entries; big.txt must be
  // the only one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder.Native()), {}), 1) << "a new file was left";
}

TEST_F(QuvTextTool, ReplacingAFileKeepsItsPermissionsAndTheLinkToIt) {
  const std::string target = Make("private.txt", "old\n");
  ::chmod(target.c_str(), 0600);
  // The output is named through this link, so the new text has to reach private.txt while the link
  // remains a link. Replacing what stands at the given path would turn the link into a plain file
  // and leave the old text in its target.
  std::filesystem::create_symlink(target, m_folder.Native("link.txt"));
  const auto outcome = RunQuv({"text", "convert", Make("in.txt", "new\n"), m_folder.Native("link.txt"), "--to", "utf8"});
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  EXPECT_TRUE(std::filesystem::is_symlink(m_folder.Native("link.txt")));
  EXPECT_EQ(FileBytes(target), "new\n");
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  // The mask drops the file type from st_mode and keeps the permission bits. A replacement file
  // created with default permissions could open a private text to others.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(QuvTextTool, AFailureMidwayLeavesTheOutputAsItWas) {
  const std::string out = Make("out.txt", "old");
  const auto outcome =
      RunQuv({"text", "convert", Make("in.txt", std::string("one\ntw\0o\n", 9)), out, "--to", "utf16le"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.output.find("line 2"), std::string::npos) << outcome.output;
  EXPECT_EQ(FileBytes(out), "old");
  // Just in.txt and out.txt may remain.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder.Native()), {}), 2) << "a new file was left";
}

TEST_F(QuvTextTool, AFullDiskIsReportedAndLeavesTheOutputAsItWas) {
  // The disk goes out of scope at the end of the test body and is unmounted then, before the
  // fixture removes the folder that holds it.
  QuvTest::SmallDisk disk(m_folder.Native("disk"), 64);
  if (!disk.Mounted()) GTEST_SKIP() << disk.SkipReason();
  const std::string out = m_folder.Native("disk/out.txt");
  std::ofstream(out) << "old";
  const auto outcome =
      RunQuv({"text", "convert", Make("in.txt", std::string(100000, 'x') + "\n"), out, "--to", "utf16le"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.output.find("cannot write '" + out + "': No space left on device"), std::string::npos)
      << outcome.output;
  EXPECT_EQ(FileBytes(out), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder.Native("disk")), {}), 1) << "a new file was left";
}

TEST_F(QuvTextTool, InfoSaysWhenUtf16TextEndsInHalfAUnit) {
  // After the mark come one whole unit, 'a' and a zero, and a lone 'b'. The odd byte is reported
  // on a line of its own and does not turn the answer into a failure.
  const auto outcome = RunQuv({"text", "info", Make("odd.txt", std::string("\xFF\xFE" "a\0b", 5))});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output,
            "encoding      UTF-16LE\n"
            "mark          yes\n"
            "lines         1\n"
            "longest line  1 code units (line 1)\n"
            "trailing      1 byte after the last whole UTF-16 unit, not read\n");
}

TEST_F(QuvTextTool, InfoAsJson) {
  struct Case {
    std::string bytes;
    std::vector<std::string> options;
    std::string json;  // without the path field, which comes first
  };
  // The empty text has no longest line, so both of its fields are null instead of 0; it also shows
  // that unmarked text is taken as code page 65001 when none is given. In the last case the five
  // bytes are a mark, one unit and one byte left over.
  const Case cases[] = {
      {"\xEF\xBB\xBF" "ab\r\n\xC3\xA9\xC3\xA9\xC3\xA9\n", {},
       R"("encoding":"UTF-8","code_page":null,"mark":true,"lines":2,"longest_line":2,"longest_line_units":3,)"
       R"("trailing_bytes":0})"},
      {"\xE9t\n", {"--code-page", "1252"},
       R"("encoding":"ANSI","code_page":1252,"mark":false,"lines":1,"longest_line":1,"longest_line_units":2,)"
       R"("trailing_bytes":0})"},
      {"", {},
       R"("encoding":"ANSI","code_page":65001,"mark":false,"lines":0,"longest_line":null,"longest_line_units":null,)"
       R"("trailing_bytes":0})"},
      {std::string("\xFE\xFF\0a\0", 5), {},
       R"("encoding":"UTF-16BE","code_page":null,"mark":true,"lines":1,"longest_line":1,"longest_line_units":1,)"
       R"("trailing_bytes":1})"},
  };
  for (const Case& c : cases) {
    // The same name is used in each round, so the file is overwritten and the expected path stays
    // the same.
    const std::string path = Make("j.txt", c.bytes);
    std::vector<std::string> args = {"text", "info", path, "--json"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto outcome = RunQuv(args);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.output, R"({"path":")" + path + "\"," + c.json + "\n");
  }
}

struct FailureCase {
  const char* name;
  // "IN" and "DIR" stand for paths that are not known until the test runs; other arguments are
  // passed on as written.
  std::vector<std::string> args;
  int status;
  // A fragment to be found in the output, not the whole of it, so that usage text or a varying
  // path can surround it.
  std::string message;
};

class Failing : public QuvTextTool, public testing::WithParamInterface<FailureCase> {};

TEST_P(Failing, SaysWhyAndExitsNonZero) {
  std::vector<std::string> args = {"text"};
  // Placeholders are replaced where they are the whole argument. in.txt is thus made just for the
  // cases that name it.
  for (const std::string& arg : GetParam().args)
    args.push_back(arg == "IN" ? Make("in.txt", "text\n") : arg == "DIR" ? m_folder.Native() : arg);
  const auto outcome = RunQuv(args);
  EXPECT_EQ(outcome.status, GetParam().status);
  EXPECT_NE(outcome.output.find(GetParam().message), std::string::npos) << outcome.output;
}

// Status 1 stands for files that cannot be read or written, 2 for mistakes in the call, such as a
// missing --to or an unknown code page. The case folder_to_write expects the temporary folder to
// lie under /tmp with a name that starts with quvtest-, so it depends on how TempFolder picks its
// place.
INSTANTIATE_TEST_SUITE_P(
    Mistakes, Failing,
    testing::Values(FailureCase{"missing_file", {"info", "/nonexistent/quv.txt"}, 1,
                                "cannot open '/nonexistent/quv.txt': No such file or directory"},
                    FailureCase{"folder_to_read", {"info", "DIR"}, 1, "': it is a folder"},
                    FailureCase{"folder_to_convert", {"convert", "DIR", "/tmp/x", "--to", "utf8"}, 1, "': it is a folder"},
                    FailureCase{"folder_to_write", {"convert", "IN", "DIR", "--to", "utf8"}, 1,
                                "cannot write '/tmp/quvtest-"},
                    FailureCase{"no_subcommand", {}, 2, "usage: quv text info"},
                    FailureCase{"unknown_encoding", {"convert", "IN", "/tmp/x", "--to", "utf32"}, 2, "unknown encoding"},
                    FailureCase{"no_target_encoding", {"convert", "IN", "/tmp/x"}, 2, "missing --to"},
                    FailureCase{"unknown_code_page", {"info", "IN", "--code-page", "12345"}, 2, "code page 12345"},
                    FailureCase{"unknown_subcommand", {"count", "IN"}, 2, "unknown text command"},
                    FailureCase{"uncreatable_output", {"convert", "IN", "/nonexistent/out.txt", "--to", "utf8"}, 1,
                                "cannot create '/nonexistent/out.txt': No such file or directory"}),
    [](const auto& info) { return info.param.name; });

}  // namespace

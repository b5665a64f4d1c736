// quv text info and quv text convert: what they print and the bytes they
// write.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/temp_folder.h"
#include "tools/quv_process.h"

namespace {

using QuvTest::RunQuv;

std::string FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class QuvTextTool : public testing::Test {
 protected:
  std::string Make(const std::string& name, const std::string& bytes) {
    const std::string path = folder_.Native(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  QuvTest::TempFolder folder_;
};

TEST_F(QuvTextTool, InfoTellsEncodingMarkLinesAndTheLongestLine) {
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
  const char* name;
  std::string input;
  std::vector<std::string> options;
  std::string output;
};

class Converting : public QuvTextTool, public testing::WithParamInterface<ConvertCase> {};

TEST_P(Converting, WritesTheLinesInTheNewEncoding) {
  const ConvertCase& c = GetParam();
  std::vector<std::string> args = {"text", "convert", Make("in.txt", c.input), folder_.Native("out.txt")};
  args.insert(args.end(), c.options.begin(), c.options.end());
  const auto outcome = RunQuv(args);
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  EXPECT_EQ(FileBytes(folder_.Native("out.txt")), c.output);
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, Converting,
    testing::Values(
        ConvertCase{"utf8_to_utf16be_with_mark", "\xEF\xBB\xBF" "a\r\n\xC3\xA9", {"--to", "utf16be", "--bom"},
                    std::string("\xFE\xFF\0a\0\r\0\n\0\xE9", 10)},
        ConvertCase{"utf16le_to_utf8_keeps_the_final_lf", std::string("\xFF\xFE" "a\0\n\0b\0\n\0", 10),
                    {"--to", "utf8"}, "a\nb\n"},
        ConvertCase{"utf8_to_shift_jis", "\xEF\xBB\xBF\xE3\x81\x82\n", {"--to", "ansi", "--code-page", "932"},
                    "\x82\xA0\n"},
        ConvertCase{"cp1252_to_utf8_with_mark", "caf\xE9\r\n", {"--to", "utf8", "--bom", "--code-page", "1252"},
                    "\xEF\xBB\xBF" "caf\xC3\xA9\r\n"},
        ConvertCase{"ansi_has_no_mark", "\xEF\xBB\xBF" "x", {"--to", "ansi", "--bom", "--code-page", "1252"}, "x"},
        ConvertCase{"empty_file", "", {"--to", "utf16le", "--bom"}, "\xFF\xFE"}),
    [](const auto& info) { return info.param.name; });

TEST_F(QuvTextTool, ConvertsAFileOntoItself) {
  const std::string path = Make("same.txt", "\xEF\xBB\xBF" "one\ntwo");
  EXPECT_EQ(RunQuv({"text", "convert", path, path, "--to", "utf16le"}).status, 0);
  EXPECT_EQ(FileBytes(path), std::string("o\0n\0e\0\n\0t\0w\0o\0", 14));
}

struct FailureCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string message;
};

class Failing : public QuvTextTool, public testing::WithParamInterface<FailureCase> {};

TEST_P(Failing, SaysWhyAndExitsNonZero) {
  std::vector<std::string> args = {"text"};
  for (const std::string& arg : GetParam().args) args.push_back(arg == "IN" ? Make("in.txt", "text\n") : arg);
  const auto outcome = RunQuv(args);
  EXPECT_EQ(outcome.status, GetParam().status);
  EXPECT_NE(outcome.output.find(GetParam().message), std::string::npos) << outcome.output;
}

INSTANTIATE_TEST_SUITE_P(
    Mistakes, Failing,
    testing::Values(FailureCase{"missing_file", {"info", "/nonexistent/quv.txt"}, 1, "cannot open"},
                    FailureCase{"unknown_encoding", {"convert", "IN", "/tmp/x", "--to", "utf32"}, 2, "unknown encoding"},
                    FailureCase{"no_target_encoding", {"convert", "IN", "/tmp/x"}, 2, "missing --to"},
                    FailureCase{"unknown_code_page", {"info", "IN", "--code-page", "12345"}, 2, "code page 12345"},
                    FailureCase{"unknown_subcommand", {"count", "IN"}, 2, "unknown text command"},
                    FailureCase{"uncreatable_output", {"convert", "IN", "/nonexistent/out.txt", "--to", "utf8"}, 1,
                                "cannot create"}),
    [](const auto& info) { return info.param.name; });

}  // namespace

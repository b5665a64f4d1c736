// quv riff tree, run as a user runs it, on files written here byte by byte.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "support/temp_folder.h"
#include "run_program.h"

namespace {

using quvtest::RunProgram;

class RiffTreeCommand : public testing::Test {
 protected:
  std::string Write(std::string_view bytes) {
    const std::string path = (folder_ / "input.bin").string();
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  QuvTest::TempFolder temp_;
  const std::filesystem::path folder_{temp_.Native()};
};

struct TreeCase {
  const char* what;
  std::string_view bytes;
  int status;
  const char* output;
};

const TreeCase kCases[] = {
    {"a wave form with an odd data chunk",
     std::string_view("RIFF\x1c\0\0\0WAVEfmt \x04\0\0\0abcddata\x03\0\0\0xyz\0", 36), 0,
     "    offset        size  chunk\n"
     "         0          28  RIFF 'WAVE'\n"
     "        12           4    'fmt '\n"
     "        24           3    'data'\n"
     "3 chunks in 36 bytes\n"},
    {"lists inside a form, and a second form after it",
     std::string_view("RIFF\x22\0\0\0TESTLIST\x0e\0\0\0INFOINAM\x02\0\0\0abzero\0\0\0\0RIFF\x04\0\0\0MORE", 54), 0,
     "    offset        size  chunk\n"
     "         0          34  RIFF 'TEST'\n"
     "        12          14    LIST 'INFO'\n"
     "        24           2      'INAM'\n"
     "        34           0    'zero'\n"
     "        42           4  RIFF 'MORE'\n"
     "5 chunks in 54 bytes\n"},
    {"a chunk that claims more than the file holds",
     std::string_view("RIFF\x40\0\0\0WAVEdata\x30\0\0\0xy", 22), 0,
     "    offset        size  chunk\n"
     "         0          64  RIFF 'WAVE' (runs past the end of the data by 50 bytes)\n"
     "        12          48    'data' (runs past the end of the data by 46 bytes)\n"
     "2 chunks in 22 bytes\n"},
    {"a chunk that claims more than its list",
     std::string_view("RIFF\x0e\0\0\0WAVEbig \x10\0\0\0xy", 22), 0,
     "    offset        size  chunk\n"
     "         0          14  RIFF 'WAVE'\n"
     "        12          16    'big ' (runs past the end of its form)\n"
     "2 chunks in 22 bytes\n"},
    {"identifiers that are not text", std::string_view("RIFF\x0c\0\0\0\x01\x02\x03\x04\xff\0\0\0\0\0\0\0", 20), 0,
     "    offset        size  chunk\n"
     "         0          12  RIFF 0x04030201\n"
     "        12           0    0x000000ff\n"
     "2 chunks in 20 bytes\n"},
    {"data that is not RIFF", "hello world", 1, "quv riff: '@' is not RIFF data: it begins with 'hell', not 'RIFF'\n"},
    {"an empty file", "", 1, "quv riff: '@' is not RIFF data: too short for a chunk header\n"},
};

TEST_F(RiffTreeCommand, PrintsTheTreeOrSaysWhyNot) {
  for (const TreeCase& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write(c.bytes);
    const auto run = RunProgram({QUV_EXECUTABLE, "riff", "tree", path});
    EXPECT_EQ(run.status, c.status);
    std::string expected = c.output;
    if (const size_t at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, path);
    EXPECT_EQ(run.output, expected);
  }
}

TEST_F(RiffTreeCommand, MistakesInTheCallAreUsageErrors) {
  EXPECT_EQ(RunProgram({QUV_EXECUTABLE, "riff"}).status, 2);
  EXPECT_EQ(RunProgram({QUV_EXECUTABLE, "riff", "list", "x"}).status, 2);
  EXPECT_EQ(RunProgram({QUV_EXECUTABLE, "riff", "tree"}).status, 2);
  EXPECT_EQ(RunProgram({QUV_EXECUTABLE, "riff", "tree", "a", "b"}).status, 2);
  EXPECT_EQ(RunProgram({QUV_EXECUTABLE, "riff", "tree", (folder_ / "missing.wav").string()}).status, 1);
  const auto help = RunProgram({QUV_EXECUTABLE, "riff", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.output.starts_with("usage: quv riff tree FILE\n"));
}

}  // namespace

// quv riff tree, run as a user runs it, on files written here byte by byte.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_folder.h"
#include "run_program.h"

namespace {

using quvtest::RunProgram;

// Builds small RIFF files byte by byte, runs quv riff tree on them in a process of its own and
// compares the exit status and the printed text with what the bytes call for. The fixture gives
// each test a temporary folder, and Write puts the bytes there and returns the path for the
// command line. Le32 and Header assemble larger inputs whose sizes and offsets are computed, so
// that the expected numbers can be derived from the same constants. Status 0 means the whole tree
// was shown, 1 that the file was refused or part of it stayed hidden, and 2 that the call itself
// was wrong.
class RiffTreeCommand : public testing::Test {
 protected:
  // The file name is fixed, so a second call in the same test replaces the first file and both
  // returned paths name the new bytes. The unnamed stream closes at the end of its statement,
  // which puts the bytes in the file before quv is started.
  std::string Write(std::string_view bytes) {
    const std::string path = (m_folder / "input.bin").string();
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  QuvTest::TempFolder m_temp;
  // Initialised from m_temp, so it has to stay declared after it: members are built in the order
  // of their declaration.
  const std::filesystem::path m_folder{m_temp.Native()};
};

struct TreeCase {
  const char* what;
  // Chunk sizes contain zero bytes, so most cases pass an explicit length; a view made from a bare
  // literal would end at the first zero.
  std::string_view bytes;
  int status;
  const char* output;
};

// In the first case the form's size is 28: 4 for 'WAVE', 8 + 4 for 'fmt ' and 8 + 3 + 1 for
// 'data', whose odd size is followed by a pad byte that its own size leaves out. An overrun is
// measured from the end of the file: a 'data' chunk at 12 that claims 48 bytes ends at 12 + 8 + 48
// = 68, which is 46 past 22. A chunk that leaves its form is reported against the form instead,
// without a byte count.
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
    {"data that is not RIFF and not text", std::string_view("\xad\x7e\xf7\x49rest", 8), 1,
     "quv riff: '@' is not RIFF data: it begins with ad 7e f7 49, not 'RIFF'\n"},
    {"an empty file", "", 1, "quv riff: '@' is not RIFF data: too short for a chunk header\n"},
};

TEST_F(RiffTreeCommand, PrintsTheTreeOrSaysWhyNot) {
  for (const TreeCase& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write(c.bytes);
    const auto run = RunProgram({QUV_EXECUTABLE, "riff", "tree", path});
    EXPECT_EQ(run.status, c.status);
    std::string expected = c.output;
    // The path is known only at run time, so '@' holds its place in the table. One '@' is
    // replaced, and outputs without it are compared as they stand.
    if (const size_t at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, path);
    EXPECT_EQ(run.output, expected);
  }
}

// The cast keeps the low eight bits of each shifted value, lowest byte first, whatever the byte
// order of the machine: 340 becomes 54 01 00 00 in hex.
std::string Le32(uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

// The identifier must have four characters, since nothing here pads or cuts it. The size leaves
// out these eight header bytes, which is why callers subtract 8.
std::string Header(std::string_view id, uint32_t size) { return std::string(id) + Le32(size); }

size_t CountLines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// Blocks of a LIST of 16 bytes holding a LIST that claims to run to the end
// of the file: walked again at every level, they once made the walk visit
// 3 * 2^blocks - 1 chunks.
TEST_F(RiffTreeCommand, ListsThatClaimTheRestOfTheFileAreWalkedOnce) {
  constexpr uint32_t kBlocks = 14;
  // 12 bytes for the form's header and type, then 24 for each block: 12 + 14 * 24 = 348.
  const uint32_t size = 12 + kBlocks * 24;
  std::string bytes = Header("RIFF", size - 8) + "TEST";
  for (uint32_t k = 0; k < kBlocks; ++k) {
    // Offset of the inner list: the outer list's header and type take the first 12 bytes of the
    // block. For the first block it is 24, and the inner list then claims 348 - 32 = 316 bytes, up
    // to the end of the file.
    const uint32_t inner = 12 + k * 24 + 12;
    bytes += Header("LIST", 16) + "OUTR" + Header("LIST", size - (inner + 8)) + "INNR";
  }
  const auto run = RunProgram({QUV_EXECUTABLE, "riff", "tree", Write(bytes)});
  EXPECT_EQ(run.status, 0);
  // One form and two lists for each block, so 29 chunks in 348 bytes. A list walked twice would
  // raise the count.
  EXPECT_TRUE(run.output.ends_with(std::to_string(1 + 2 * kBlocks) + " chunks in " + std::to_string(size) +
                                   " bytes\n"))
      << run.output.substr(run.output.size() > 200 ? run.output.size() - 200 : 0);
  // The first outer list ends at 12 + 8 + 16 = 36, so an inner list of 316 bytes at offset 24 runs
  // past it.
  EXPECT_NE(run.output.find("        24         316      LIST 'INNR' (runs past the end of its list)\n"),
            std::string::npos);
}

TEST_F(RiffTreeCommand, SaysWhereTheDepthLimitHidesChunks) {
  constexpr uint32_t kLists = 70;
  const uint32_t size = 12 + kLists * 12;
  std::string bytes = Header("RIFF", size - 8) + "DEEP";
  // Each list runs to the end of the file and so encloses all those after it. The first claims 852
  // - 12 - 8 = 832 bytes, the last one 4, just its own type.
  for (uint32_t k = 0; k < kLists; ++k) bytes += Header("LIST", size - (12 + k * 12) - 8) + "NEST";
  const std::string path = Write(bytes);
  const auto run = RunProgram({QUV_EXECUTABLE, "riff", "tree", path});
  EXPECT_EQ(run.status, 1);
  // The form and 63 lists are shown; the list at depth 64 begins at 12 + 63 * 12.
  EXPECT_NE(run.output.find("64 chunks in 852 bytes\nquv riff: '" + path +
                            "': the depth limit of 64 lists was reached at offset 768: 7 chunks below it are not "
                            "shown\n"),
            std::string::npos)
      << run.output.substr(run.output.size() > 300 ? run.output.size() - 300 : 0);
  // The heading, 64 chunks, the line with the count and the message about the depth limit.
  EXPECT_EQ(CountLines(run.output), 1 + 64 + 2u);

  const auto json = RunProgram({QUV_EXECUTABLE, "riff", "tree", "--json", path});
  EXPECT_EQ(json.status, 1);
  // The count covers the chunks shown; the 7 hidden ones are given apart, so the two add up to the
  // 71 in the file.
  EXPECT_NE(json.output.find("],\"count\":64,\"forms\":1,\"complete\":false,\"hidden\":7,\"hidden_from\":768,"
                             "\"unreachable_from\":null}\n"),
            std::string::npos)
      << json.output.substr(json.output.size() > 300 ? json.output.size() - 300 : 0);
}

// A wave file of 3 GiB, sparse on disk, with a chunk after its 2.5 GiB of
// samples: chunk positions are 32-bit, so the walk cannot reach it.
TEST_F(RiffTreeCommand, SaysWhichChunksLieBeyondWhatPositionsReach) {
  constexpr uint64_t kSize = 3ull << 30;
  constexpr uint32_t kSamples = 5u << 29;
  // Offset of the chunk after the samples: the form's 12 bytes, 24 for 'fmt ' with its header, 8
  // for the header of 'data', then the samples. That is 2684354604, beyond the 2 GiB that
  // positions reach.
  const uint64_t junk = 12 + 24 + 8 + uint64_t{kSamples};
  std::string head = Header("RIFF", static_cast<uint32_t>(kSize - 8)) + "WAVE" + Header("fmt ", 16) +
                     std::string(16, '\1') + Header("data", kSamples);
  const std::string path = Write(head);
  {
    // Opened for reading as well as writing, because writing alone would empty the file and lose
    // the head. Seeking past the end leaves a hole instead of 2.5 GiB of stored samples, and the
    // block closes the stream before the file is resized.
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(junk));
    const std::string tail = Header("JUNK", static_cast<uint32_t>(kSize - junk - 8));
    file.write(tail.data(), static_cast<std::streamsize>(tail.size()));
  }
  // Extends the file to its full length without writing the contents of 'JUNK'. If that fails the
  // test stops here, as the sizes expected below would not hold.
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kSize)), 0);
  const auto run = RunProgram({QUV_EXECUTABLE, "riff", "tree", path});
  EXPECT_EQ(run.status, 1);
  // 'data' is listed although it ends beyond 2 GiB, because it begins at offset 36; what counts is
  // where a chunk starts.
  EXPECT_EQ(run.output, "    offset        size  chunk\n"
                        "         0  3221225464  RIFF 'WAVE'\n"
                        "        12          16    'fmt '\n"
                        "        36  2684354560    'data'\n"
                        "3 chunks in 3221225472 bytes\n"
                        "quv riff: '" + path + "': the chunks from offset " + std::to_string(junk) +
                        " on cannot be reached (chunk positions end at 2 GiB)\n");
}

TEST_F(RiffTreeCommand, WritesTheTreeAsJson) {
  const std::string path =
      Write(std::string_view("RIFF\x22\0\0\0TESTLIST\x0e\0\0\0INFOINAM\x02\0\0\0ab\x01\x02\x03\x04\0\0\0\0RIFF\x04\0\0\0MORE", 54));
  const auto run = RunProgram({QUV_EXECUTABLE, "riff", "tree", "--json", path});
  EXPECT_EQ(run.status, 0);
  // Shared by parents and leaves alike: it opens the children array, and the closing brackets
  // follow in the expected text where each chunk ends.
  const std::string leaf = "\"too_short\":false,\"past_list\":false,\"past_data\":0,\"children\":[";
  EXPECT_EQ(run.output,
            "{\"path\":\"" + path + "\",\"size\":54,\"chunks\":["
            "{\"offset\":0,\"size\":34,\"id\":\"RIFF\",\"type\":\"TEST\"," + leaf +
            "{\"offset\":12,\"size\":14,\"id\":\"LIST\",\"type\":\"INFO\"," + leaf +
            "{\"offset\":24,\"size\":2,\"id\":\"INAM\",\"type\":null," + leaf + "]}]},"
            "{\"offset\":34,\"size\":0,\"id\":\"0x04030201\",\"type\":null," + leaf + "]}]},"
            "{\"offset\":42,\"size\":4,\"id\":\"RIFF\",\"type\":\"MORE\"," + leaf + "]}],"
            "\"count\":5,\"forms\":2,\"complete\":true,\"hidden\":0,\"hidden_from\":null,\"unreachable_from\":null}\n");
  const auto refused = RunProgram({QUV_EXECUTABLE, "riff", "tree", "--json", Write("hello world")});
  EXPECT_EQ(refused.status, 1);
  // A refused file yields no JSON at all, so a program reading the output never gets half an
  // object.
  EXPECT_EQ(refused.output.find('{'), std::string::npos);
}

TEST_F(RiffTreeCommand, MistakesInTheCallAreUsageErrors) {
  EXPECT_EQ(RunProgram({QUV_EXECUTABLE, "riff"}).status, 2);
  EXPECT_EQ(RunProgram({QUV_EXECUTABLE, "riff", "list", "x"}).status, 2);
  EXPECT_EQ(RunProgram({QUV_EXECUTABLE, "riff", "tree"}).status, 2);
  EXPECT_EQ(RunProgram({QUV_EXECUTABLE, "riff", "tree", "a", "b"}).status, 2);
  // The call is well formed and just the file is absent, so the status is 1 and not 2.
  EXPECT_EQ(RunProgram({QUV_EXECUTABLE, "riff", "tree", (m_folder / "missing.wav").string()}).status, 1);
  const auto help = RunProgram({QUV_EXECUTABLE, "riff", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.output.starts_with("usage: quv riff tree FILE [--json]\n"));
}

}  // namespace

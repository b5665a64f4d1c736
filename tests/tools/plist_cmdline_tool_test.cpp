// quv plist and quv cmdline run as a user runs them: exit status, what they
// print, and the bytes they write.
#include <gtest/gtest.h>

#include <ostream>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "quvutils/plist.h"
#include "tools/quv_process.h"
#include "quvutils/streams.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes operator+(Bytes left, const Bytes& right) {
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

using Outcome = QuvTest::QuvOutcome;
using QuvTest::RunQuv;

class QuvPListTool : public testing::Test {
 protected:
  std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }

  static Bytes Contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  }

  static void Store(const std::string& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  QuvTest::TempFolder temp_;
  const fs::path folder_{temp_.Native()};
};

TEST_F(QuvPListTool, MakeWritesTheListTheLibraryWrites) {
  const std::string blob = PathOf("blob.bin");
  Store(blob, {0x00, 0xFF, 0x10});
  const std::string out = PathOf("made.plist");
  const Outcome run = RunQuv({"plist", "make", out, "--header", "48 44", "1=hi", "-7=@" + blob, "0xFFFFFFFF="});
  ASSERT_EQ(run.status, 0) << run.output;

  const PList::PropertyList expected{{-7, {0x00, 0xFF, 0x10}}, {-1, {0, 0}}, {1, {'h', 0, 'i', 0, 0, 0}}};
  const Bytes header{0x48, 0x44};
  Bytes bytes;
  PList::Write(expected, QuvUtils::MemStream::Create(bytes), header.data(), 2);
  EXPECT_EQ(Contents(out), bytes);
}

TEST_F(QuvPListTool, DumpShowsHeaderAndEntries) {
  const std::string out = PathOf("made.plist");
  ASSERT_EQ(RunQuv({"plist", "make", out, "--header", "4844", "5=hello"}).status, 0);
  const Outcome run = RunQuv({"plist", "dump", out});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("header      2 bytes: 48 44"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("68 00 65 00 6c 00 6c 00 6f 00 00 00"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("u\"hello\""), std::string::npos) << run.output;
}

TEST_F(QuvPListTool, DumpFindsAListBehindOtherData) {
  const std::string made = PathOf("made.plist");
  ASSERT_EQ(RunQuv({"plist", "make", made, "9=x"}).status, 0);
  const std::string behind = PathOf("behind.bin");
  Store(behind, Bytes{1, 2, 3} + Contents(made));
  const Outcome run = RunQuv({"plist", "dump", behind, "--offset", "3"});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("u\"x\""), std::string::npos) << run.output;
}

struct FailingRun {
  const char* name;
  Bytes file;
  std::vector<std::string> extra;
  int status;
  const char* message;
};

void PrintTo(const FailingRun& c, std::ostream* out) { *out << c.name; }

class QuvPListFailures : public QuvPListTool, public testing::WithParamInterface<FailingRun> {};

TEST_P(QuvPListFailures, ExitNonZeroWithAMessage) {
  const std::string path = PathOf("input.bin");
  Store(path, GetParam().file);
  std::vector<std::string> args{"plist", "dump", path};
  args.insert(args.end(), GetParam().extra.begin(), GetParam().extra.end());
  const Outcome run = RunQuv(args);
  EXPECT_EQ(run.status, GetParam().status) << run.output;
  EXPECT_NE(run.output.find(GetParam().message), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuvPListFailures,
    testing::Values(FailingRun{"empty_file", {}, {}, 1, "holds no property list at byte 0"},
                    FailingRun{"negative_count", {20, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 16, 0, 0, 0}, {}, 1, "negative"},
                    FailingRun{"claims_more_than_the_file", {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}, {},
                               1, "past the end of the file"},
                    FailingRun{"offset_past_the_end", {1, 2, 3}, {"--offset", "4"}, 1, "past the end"},
                    FailingRun{"offset_not_a_number", {1, 2, 3}, {"--offset", "x"}, 2, "not a number"}),
    [](const auto& info) { return info.param.name; });

TEST_F(QuvPListTool, MakeRefusesARepeatedKey) {
  const Outcome run = RunQuv({"plist", "make", PathOf("x.plist"), "1=a", "1=b"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.output.find("key 1 is given twice"), std::string::npos) << run.output;
}

TEST_F(QuvPListTool, MissingFilesAreNamedWithTheSystemsReason) {
  const Outcome dump = RunQuv({"plist", "dump", PathOf("absent.plist")});
  EXPECT_EQ(dump.status, 1);
  EXPECT_NE(dump.output.find("cannot open"), std::string::npos) << dump.output;
  const Outcome make = RunQuv({"plist", "make", PathOf("x.plist"), "1=@" + PathOf("absent.bin")});
  EXPECT_EQ(make.status, 1);
  EXPECT_NE(make.output.find("absent.bin"), std::string::npos) << make.output;
  EXPECT_FALSE(fs::exists(PathOf("x.plist")));
}

TEST(QuvCmdlineTool, ShowsTokensFileNamesAndSwitches) {
  const Outcome run = RunQuv({"cmdline", "--skip-first", "app.exe a\"b c\"d /D:1 -d:\"x y\" /:z"});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output,
            "text         [app.exe a\"b c\"d /D:1 -d:\"x y\" /:z]\n"
            "raw tokens   5\n"
            "  [a\"b c\"]\n"
            "  [d]\n"
            "  [/D:1]\n"
            "  [-d:\"x y\"]\n"
            "  [/:z]\n"
            "file names   2\n"
            "  [a\"b c]\n"
            "  [d]\n"
            "switches     1\n"
            "  [D] [1] [x y]\n"
            "occurrences  3\n"
            "  [D] [1]\n"
            "  [d] [x y]\n"
            "  [] [z]\n");
}

}  // namespace

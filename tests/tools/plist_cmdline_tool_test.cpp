// quv plist and quv cmdline run as a user runs them: exit status, what they
// print, and the bytes they write.
#include <gtest/gtest.h>

#include <ostream>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "quvutils/plist.h"
#include "quvutils/streams.h"
#include "support/small_disk.h"
#include "support/temp_folder.h"
#include "tools/quv_process.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The left side is taken by value, so the bytes are appended to a copy and the caller's vector
// stays as it was.
Bytes operator+(Bytes left, const Bytes& right) {
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

using Outcome = QuvTest::QuvOutcome;
using QuvTest::RunQuv;

// GoogleTest builds a new fixture object for each test, so each one starts with its own temporary
// folder and file names can repeat between tests.
class QuvPListTool : public testing::Test {
 protected:
  std::string PathOf(const std::string& name) const { return (m_folder / name).string(); }

  // Binary mode keeps the bytes exact. A file that cannot be opened gives an empty result, not an
  // error.
  static Bytes Contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  }

  // Replaces what the file held. The stream closes on return, so the bytes are on file before a
  // tool run that follows reads them.
  static void Store(const std::string& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  QuvTest::TempFolder m_temp;
  // Initialized from m_temp, which therefore has to be declared first.
  const fs::path m_folder{m_temp.Native()};
};

TEST_F(QuvPListTool, MakeWritesTheListTheLibraryWrites) {
  const std::string blob = PathOf("blob.bin");
  Store(blob, {0x00, 0xFF, 0x10});
  const std::string out = PathOf("made.plist");
  // The arguments cover the forms of a value. Text is stored as UTF-16 with a closing zero, so hi
  // takes six bytes; @ takes a file's bytes as they are; an empty text leaves just the two zero
  // bytes. The key 0xFFFFFFFF is the 32-bit pattern of -1, the key expected below.
  const Outcome run = RunQuv({"plist", "make", out, "--header", "48 44", "1=hi", "-7=@" + blob, "0xFFFFFFFF="});
  ASSERT_EQ(run.status, 0) << run.output;

  const PList::PropertyList expected{{-7, {0x00, 0xFF, 0x10}}, {-1, {0, 0}}, {1, {'h', 0, 'i', 0, 0, 0}}};
  const Bytes header{0x48, 0x44};
  Bytes bytes;
  // The library writes the same list into memory, which makes it the reference: the test follows a
  // change of the format by itself and checks only that the tool passes on the same keys, values
  // and header.
  PList::Write(expected, QuvUtils::MemStream::Create(bytes), header.data(), 2);
  EXPECT_EQ(Contents(out), bytes);
}

TEST_F(QuvPListTool, DumpShowsHeaderAndEntries) {
  const std::string out = PathOf("made.plist");
  // The header digits are given without a space here and with one in the test above; both mean the
  // bytes 48 44.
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
  // The list is moved by three bytes but its own offset fields are not changed, so dump can find
  // the value only by counting them from the start of the list and not from the start of the file.
  Store(behind, Bytes{1, 2, 3} + Contents(made));
  const Outcome run = RunQuv({"plist", "dump", behind, "--offset", "3"});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("u\"x\""), std::string::npos) << run.output;
}

// One damaged input for dump: the file's bytes, the arguments added after its path, the exit
// status and a part of the message.
struct FailingRun {
  const char* name;
  Bytes file;
  std::vector<std::string> extra;
  int status;
  const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FailingRun. Without it a failing case would be shown as raw bytes.
void PrintTo(const FailingRun& c, std::ostream* out) { *out << c.name; }

// A class of its own, so that the parameters apply to the TEST_P below and the plain fixture's
// tests still run once.
class QuvPListFailures : public QuvPListTool, public testing::WithParamInterface<FailingRun> {};

TEST_P(QuvPListFailures, ExitNonZeroWithAMessage) {
  const std::string path = PathOf("input.bin");
  Store(path, GetParam().file);
  std::vector<std::string> args{"plist", "dump", path};
  args.insert(args.end(), GetParam().extra.begin(), GetParam().extra.end());
  const Outcome run = RunQuv(args);
  EXPECT_EQ(run.status, GetParam().status) << run.output;
  EXPECT_NE(run.output.find(GetParam().message), std::string::npos) << run.output;
  // Fields the file does not hold are never shown.
  if (std::string_view(GetParam().message).find("fewer than") != std::string_view::npos) {
    // Applies to the rows whose file ends inside the 16 leading bytes, where a printed total size
    // could not have come from the file.
    EXPECT_EQ(run.output.find("total size"), std::string::npos) << run.output;
  }
}

// The leading fields are four little-endian 32-bit numbers: total size, entry count, offset table
// and key table. Ten bytes read from offset 1 leave 9, too few for them. Four 0xFF bytes at byte 4
// make the count -1, and FF FF 00 00 at byte 8 puts the offset table at 65535 in a file of 16
// bytes. The case names become test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuvPListFailures,
    testing::Values(FailingRun{"empty_file", {}, {}, 1,
                               "holds no property list at byte 0: 0 bytes, fewer than the 16 of the leading fields"},
                    FailingRun{"shorter_than_the_fields", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {"--offset", "1"}, 1,
                               "at byte 1: 9 bytes, fewer than the 16"},
                    FailingRun{"negative_count", {20, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 16, 0, 0, 0, 0, 0, 0, 0}, {}, 1,
                               "negative"},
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
  // A value that cannot be read must not leave an output file behind, not even an empty one.
  EXPECT_FALSE(fs::exists(PathOf("x.plist")));
}

// A folder is tried in each of the three places that take a path: the list to dump, the file
// behind an @ value and the output.
TEST_F(QuvPListTool, AFolderIsCalledAFolder) {
  const Outcome dump = RunQuv({"plist", "dump", m_temp.Native()});
  EXPECT_EQ(dump.status, 1);
  EXPECT_NE(dump.output.find("cannot open '" + m_temp.Native() + "': it is a folder"), std::string::npos)
      << dump.output;
  const Outcome value = RunQuv({"plist", "make", PathOf("x.plist"), "1=@" + m_temp.Native()});
  EXPECT_EQ(value.status, 1);
  EXPECT_NE(value.output.find("': it is a folder"), std::string::npos) << value.output;
  const Outcome out = RunQuv({"plist", "make", m_temp.Native(), "1=a"});
  EXPECT_EQ(out.status, 1);
  EXPECT_NE(out.output.find("cannot write '" + m_temp.Native() + "': it is a folder"), std::string::npos)
      << out.output;
}

TEST_F(QuvPListTool, MakeCountsInWords) {
  // Zero, one and two reach both the singular and the plural, for entries and for header bytes.
  // The runs share one output path, so the later ones also write over an existing list.
  const struct {
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {{"1=a"}, "wrote 1 entry and a header of 0 bytes"},
      {{"1=a", "2=b", "--header", "01"}, "wrote 2 entries and a header of 1 byte"},
      {{}, "wrote 0 entries and a header of 0 bytes"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"plist", "make", PathOf("x.plist")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome run = RunQuv(args);
    EXPECT_EQ(run.status, 0) << run.output;
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // output begins with the text.
    EXPECT_EQ(run.output.rfind(c.said, 0), 0u) << run.output;
  }
}

TEST_F(QuvPListTool, AMakeThatFailsLeavesTheOlderFile) {
  // The disk is a local object inside the fixture's folder, so it is gone before m_temp, which
  // holds its mount point, is destroyed.
  QuvTest::SmallDisk disk(PathOf("disk"), 64);
  if (!disk.Mounted()) GTEST_SKIP() << disk.SkipReason();
  const std::string out = PathOf("disk/list.plist");
  Store(out, {1, 2, 3});
  const std::string big = PathOf("big.bin");
  // The value lies outside the small disk, so storing it succeeds and only the tool's write of
  // 204800 bytes runs out of space.
  Store(big, Bytes(200 * 1024, 0x5A));
  const Outcome run = RunQuv({"plist", "make", out, "1=@" + big});
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("cannot write '" + out + "': No space left on device"), std::string::npos) << run.output;
  EXPECT_EQ(Contents(out), (Bytes{1, 2, 3}));
  // Only the older list may be in the folder; a partly written file beside it would make the count
  // 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(PathOf("disk")), {}), 1) << "a new file was left";
}

TEST_F(QuvPListTool, DumpAsJson) {
  const std::string out = PathOf("made.plist");
  const std::string blob = PathOf("blob.bin");
  Store(blob, {0x00, 0xFF});
  ASSERT_EQ(RunQuv({"plist", "make", out, "--header", "4844", "5=h\"i", "-2=@" + blob}).status, 0);
  const Outcome run = RunQuv({"plist", "dump", out, "--json"});
  ASSERT_EQ(run.status, 0) << run.output;
  // The numbers follow from the layout: 16 bytes of fields and 2 of header put the offset table at
  // 18, its 12 bytes put the key table at 30, and 8 bytes of keys and 10 of data end at 48.
  // Entries come in key order, although 5 was given first. The two bytes 00 ff do not read as
  // text, so their text is null. The path is pasted in unescaped, which works as long as it needs
  // no JSON escapes.
  EXPECT_EQ(run.output, R"({"path":")" + out +
                            R"(","offset":0,"fields":{"total_size":48,"entries":2,"offset_table":18,"key_table":30},)"
                            R"("header_hex":"4844","entries":[)"
                            R"({"key":-2,"size":2,"data_hex":"00ff","text":null},)"
                            R"({"key":5,"size":8,"data_hex":"6800220069000000","text":"h\"i"}],)"
                            R"("end":48,"file_size":48})"
                            "\n");
}

TEST(QuvCmdlineTool, ShowsTokensFileNamesAndSwitches) {
  const Outcome run = RunQuv({"cmdline", "--skip-first", "app.exe a\"b c\"d /D:1 -d:\"x y\" /:z"});
  ASSERT_EQ(run.status, 0) << run.output;
  // A closing quote ends a raw token, so a"b c"d gives two, and the file name form drops that
  // closing quote but keeps the opening one. D and d count as one switch, listed under the
  // spelling seen first with both parameters. The text /:z has an empty name: it is listed as an
  // occurrence but not as a switch, hence 3 against 1.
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

TEST(QuvCmdlineTool, NamesAnUnknownOptionAndTakesDashedTextAfterTheEnd) {
  const Outcome bogus = RunQuv({"cmdline", "--bogus", "x"});
  EXPECT_EQ(bogus.status, 2);
  EXPECT_NE(bogus.output.find("unknown option '--bogus'"), std::string::npos) << bogus.output;
  // After the bare -- the next argument is text, even though it begins like the option refused
  // above.
  const Outcome dashed = RunQuv({"cmdline", "--", "--bogus x"});
  EXPECT_EQ(dashed.status, 0) << dashed.output;
  EXPECT_EQ(dashed.output.rfind("text         [--bogus x]\n", 0), 0u) << dashed.output;
}

TEST(QuvCmdlineTool, AsJson) {
  const Outcome run = RunQuv({"cmdline", "--json", "--skip-first", "app a\"b c\"d /D:1 -d:\"x y\" /:z \x01"});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output,
            R"({"text":"app a\"b c\"d /D:1 -d:\"x y\" /:z \u0001",)"
            R"("raw_tokens":["a\"b c\"","d","/D:1","-d:\"x y\"","/:z","\u0001"],)"
            R"("file_names":["a\"b c","d","\u0001"],)"
            R"("switches":[{"name":"D","parameters":["1","x y"]}],)"
            R"("occurrences":[{"name":"D","parameter":"1"},{"name":"d","parameter":"x y"},{"name":"","parameter":"z"}]})"
            "\n");
}

}  // namespace

// quv guid, error, find and stat, run as a user runs them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "tools/quv_process.h"

namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

using QuvTest::RunQuv;

struct CommandCase {
  std::vector<std::string> args;
  int status;
  const char* output;  // the whole output, or the part that must appear for a failure
};

const CommandCase kCases[] = {
    {{"guid", "parse", "{6B29FC40-CA47-1067-B31D-00DD010662DA}"},
     0,
     "6b29fc40-ca47-1067-b31d-00dd010662da\n"
     "fields  6b29fc40 ca47 1067 b3 1d 00 dd 01 06 62 da\n"
     "bytes   40 fc 29 6b 47 ca 67 10 b3 1d 00 dd 01 06 62 da\n"},
    {{"guid", "parse", "6b29fc40ca471067b31d00dd010662da"}, 1, "not a GUID"},
    {{"guid", "parse"}, 2, "missing the GUID text"},
    {{"guid", "new", "extra"}, 2, "takes no arguments"},
    {{"guid", "make"}, 2, "unknown 'guid make'"},
    {{"error", "2"}, 0, "2 (0x00000002): No such file or directory\n"},
    {{"error", "0x5"}, 0, "5 (0x00000005): Permission denied\n"},
    {{"error", "12345"}, 1, "no message for code 12345"},
    {{"error", "0x100000000"}, 2, "32 bits"},
    {{"error", "two"}, 2, "not a number"},
    {{"find", "/no/such/folder", "*"}, 1, "no folder '/no/such/folder': No such file or directory"},
    {{"find", "/tmp"}, 2, "missing the patterns"},
    {{"find", "/tmp", "*", "--deep"}, 2, "unknown option '--deep'"},
    {{"stat", "/no/such/file"}, 1, "cannot stat '/no/such/file': No such file or directory"},
};

TEST(SystemIOCommands, AnswerOrFailAsDocumented) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto run = RunQuv(c.args);
    EXPECT_EQ(run.status, c.status) << run.output;
    if (c.status == 0)
      EXPECT_EQ(run.output, c.output);
    else
      EXPECT_THAT(run.output, HasSubstr(c.output));
  }
}

TEST(SystemIOCommands, GuidNewPrintsAFreshVersionFourGuid) {
  const auto first = RunQuv({"guid", "new"});
  const auto second = RunQuv({"guid", "new"});
  ASSERT_EQ(first.status, 0);
  EXPECT_THAT(first.output, MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\n"));
  EXPECT_NE(first.output, second.output);
}

TEST(SystemIOCommands, EveryCommandDescribesItself) {
  for (const char* command : {"guid", "error", "find", "stat"}) {
    SCOPED_TRACE(command);
    const auto run = RunQuv({command, "--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.output, HasSubstr(std::string("usage: quv ") + command));
  }
}

TEST(SystemIOCommands, FindListsMatchingFilesAndStatDescribesOne) {
  const QuvTest::TempFolder folder;
  for (const char* name : {"a.txt", "b.doc", "c.bin", "sub/d.txt"}) {
    std::filesystem::create_directories(std::filesystem::path(folder.Native(name)).parent_path());
    std::ofstream(folder.Native(name)) << "12345";
  }
  const auto flat = RunQuv({"find", folder.Native(), "*.txt;*.doc"});
  EXPECT_EQ(flat.status, 0);
  EXPECT_EQ(flat.output, folder.Native("a.txt") + "\n" + folder.Native("b.doc") + "\n");
  const auto deep = RunQuv({"find", folder.Native(), "*.txt", "--recursive"});
  EXPECT_EQ(deep.output, folder.Native("a.txt") + "\n" + folder.Native("sub/d.txt") + "\n");

  const auto stat = RunQuv({"stat", folder.Native("a.txt")});
  EXPECT_EQ(stat.status, 0);
  EXPECT_THAT(stat.output, HasSubstr("kind        file\nsize        5\n"));
  EXPECT_THAT(stat.output, HasSubstr("attributes  0x00000020 ARCHIVE\n"));
  EXPECT_THAT(stat.output, HasSubstr("url         file://" + folder.Native("a.txt") + "\n"));
  EXPECT_THAT(stat.output, MatchesRegex("(.|\n)*written     [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8}\\.[0-9]{7} UTC\n(.|\n)*"));
}

}  // namespace

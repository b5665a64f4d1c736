// quv guid, error, find and stat, run as a user runs them; and what every
// command shares (help, folders where files are expected).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "tools/command_case.h"

namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

using QuvTest::CommandCase;
using QuvTest::RunQuv;

// Checks what quv prints and how it exits for GUIDs, error codes, file searches and file
// descriptions. Calls whose answer does not depend on files made by a test stand in this table and
// go through ExpectCommandAnswers; the other tests build files in a temporary folder, call RunQuv
// and compare the output with paths taken from that folder. The table separates status 1, a
// well-formed request that could not be met, from status 2, a mistake in the call. For GUIDs it
// also fixes the byte order: the first three fields are stored lowest byte first, so 6b29fc40
// becomes 40 fc 29 6b, while the last eight bytes keep their order.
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
    {{"guid", "parse", "--json", "{6B29FC40-CA47-1067-B31D-00DD010662DA}"},
     0,
     R"({"text":"{6B29FC40-CA47-1067-B31D-00DD010662DA}","canonical":"6b29fc40-ca47-1067-b31d-00dd010662da",)"
     R"("fields":{"data1":1797913664,"data2":51783,"data3":4199,"data4_hex":"b31d00dd010662da"},)"
     R"("bytes_hex":"40fc296b47ca6710b31d00dd010662da"})"
     "\n"},
    // The code as it was typed, then in hex.
    {{"error", "2"}, 0, "2 (0x00000002): No such file or directory\n"},
    {{"error", "0x5"}, 0, "0x5 (0x00000005): Permission denied\n"},
    {{"error", "12345"}, 1, "no message for code 12345"},
    {{"error", "0x80070005"}, 1, "no message for code 0x80070005"},
    {{"error", "0x"}, 2, "not a number for the error code: '0x'"},
    {{"error", "0x100000000"}, 2, "32 bits"},
    {{"error", "two"}, 2, "not a number"},
    {{"find", "/no/such/folder", "*"}, 1, "no folder '/no/such/folder': No such file or directory"},
    {{"find", "/tmp"}, 2, "missing the patterns"},
    {{"find", "/tmp", "*", "--deep"}, 2, "unknown option '--deep'"},
    {{"find", "/etc/passwd", "*"}, 1, "'/etc/passwd' is not a folder"},
    // A folder where a file is expected is called a folder, also for root.
    {{"riff", "tree", "/"}, 1, "cannot open '/': it is a folder"},
    {{"stat", "/no/such/file"}, 1, "cannot stat '/no/such/file': No such file or directory"},
};

TEST(SystemIOCommands, AnswerOrFailAsDocumented) {
  for (const CommandCase& c : kCases) QuvTest::ExpectCommandAnswers(c);
}

TEST(SystemIOCommands, GuidNewPrintsAFreshVersionFourGuid) {
  const auto first = RunQuv({"guid", "new"});
  const auto second = RunQuv({"guid", "new"});
  ASSERT_EQ(first.status, 0);
  // The pattern has to match the whole output. The third group must begin with the version digit 4
  // and the fourth with 8, 9, a or b, the variant bits 10 in front.
  EXPECT_THAT(first.output, MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\n"));
  // The two values come from separate processes, so a generator that started from the same state
  // in each run would be caught here.
  EXPECT_NE(first.output, second.output);
}

TEST(SystemIOCommands, EveryCommandDescribesItself) {
  for (const char* command :
       {"demo", "plist", "cmdline", "guid", "error", "find", "stat", "url", "path", "riff", "text"}) {
    // The first list spells out its type so that the compiler can deduce the element type; the
    // braced lists after it are converted to the same type.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{command, "--help"}, {command, "-h"}, {"help", command}}) {
      SCOPED_TRACE(testing::PrintToString(args));
      const auto run = RunQuv(args);
      EXPECT_EQ(run.status, 0);
      EXPECT_THAT(run.output, HasSubstr(std::string("usage: quv ") + command));
    }
  }
}

TEST(SystemIOCommands, FindListsMatchingFilesAndStatDescribesOne) {
  const QuvTest::TempFolder folder;
  for (const char* name : {"a.txt", "b.doc", "c.bin", "sub/d.txt"}) {
    // Needed for sub/d.txt, as opening a stream does not create folders. For the other names the
    // parent is the temporary folder, which already exists, and the call changes nothing.
    std::filesystem::create_directories(std::filesystem::path(folder.Native(name)).parent_path());
    std::ofstream(folder.Native(name)) << "12345";
  }
  const auto flat = RunQuv({"find", folder.Native(), "*.txt;*.doc"});
  EXPECT_EQ(flat.status, 0);
  // A whole comparison, so it also shows that c.bin and the file in sub are left out and that
  // a.txt comes before b.doc.
  EXPECT_EQ(flat.output, folder.Native("a.txt") + "\n" + folder.Native("b.doc") + "\n");
  const auto deep = RunQuv({"find", folder.Native(), "*.txt", "--recursive"});
  EXPECT_EQ(deep.output, folder.Native("a.txt") + "\n" + folder.Native("sub/d.txt") + "\n");

  const auto stat = RunQuv({"stat", folder.Native("a.txt")});
  EXPECT_EQ(stat.status, 0);
  EXPECT_THAT(stat.output, HasSubstr("kind        file\nsize        5\n"));
  EXPECT_THAT(stat.output, HasSubstr("attributes  0x00000020 ARCHIVE\n"));
  EXPECT_THAT(stat.output, HasSubstr("url         file://" + folder.Native("a.txt") + "\n"));
  // The groups around the line let it stand anywhere in the output, since MatchesRegex covers the
  // whole text and a dot alone does not match a newline. Seven decimals are steps of 100
  // nanoseconds.
  EXPECT_THAT(stat.output, MatchesRegex("(.|\n)*written     [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8}\\.[0-9]{7} UTC\n(.|\n)*"));
  // A birth time where the file system keeps one, else no made-up date.
  EXPECT_THAT(stat.output, MatchesRegex("(.|\n)*created     (unknown|20[0-9]{2}-[0-9]{2}-[0-9]{2} [0-9:]{8}\\.[0-9]{7} UTC)\n(.|\n)*"));
}

TEST(SystemIOCommands, FindJoinsABareFolderNameWithSlash) {
  const QuvTest::TempFolder folder;
  std::filesystem::create_directories(folder.Native("weird"));
  std::ofstream(folder.Native("weird/normal.txt")) << "x";
  const std::filesystem::path previous = std::filesystem::current_path();
  // The child process inherits the current folder, which is how the relative names below reach it.
  // The setting belongs to the whole test process, so it is put back before the results are
  // checked and before the temporary folder is removed.
  std::filesystem::current_path(folder.Native());
  const auto bare = RunQuv({"find", "weird", "*.txt"});
  const auto dot = RunQuv({"find", ".", "*"});
  std::filesystem::current_path(previous);
  EXPECT_EQ(bare.output, "weird/normal.txt\n");
  EXPECT_EQ(dot.output, "");  // only a folder there
}

TEST(SystemIOCommands, StatSaysWhenALinksTargetIsMissing) {
  const QuvTest::TempFolder folder;
  // A symbolic link can be made without its target. The link itself exists, so stat answers with
  // status 0, unlike for a path where there is nothing, which gives 1 in the table above.
  std::filesystem::create_symlink(folder.Native("gone"), folder.Native("link"));
  const auto run = RunQuv({"stat", folder.Native("link")});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("kind        link whose target is missing\nsize        none (the target is missing)\n"));
}

TEST(SystemIOCommands, FindAndStatAsJson) {
  const QuvTest::TempFolder folder;
  // The quotes in the name are there to be escaped: JSON must print each of them with a backslash
  // in front.
  std::ofstream(folder.Native("a \"q\".txt")) << "12345";
  std::filesystem::create_symlink(folder.Native("gone"), folder.Native("link"));

  const auto find = RunQuv({"find", folder.Native(), "*.txt", "--json"});
  EXPECT_EQ(find.status, 0);
  // The folder's own path goes in as it is, so this comparison holds as long as that path has no
  // character that JSON escapes. The link is not listed, since its name does not match the
  // pattern.
  EXPECT_EQ(find.output, R"({"folder":")" + folder.Native() + R"(","patterns":"*.txt","recursive":false,"files":[")" +
                             folder.Native("a \\\"q\\\".txt") + "\"],\"unlisted\":[]}\n");

  const std::string time = R"("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}\.[0-9]{7}Z")";
  const auto file = RunQuv({"stat", "--json", folder.Native("a \"q\".txt")});
  EXPECT_EQ(file.status, 0);
  // The creation time may be null, because not all file systems keep one; the other two times must
  // be present.
  EXPECT_THAT(file.output, MatchesRegex(R"(\{"path":".*","kind":"file","size":5,"created":()" + time + R"(|null),)" +
                                         R"("accessed":)" + time + R"(,"written":)" + time +
                                         R"(,"attributes":32,"attribute_names":\["ARCHIVE"\],"url":"file://.*"\})" "\n"));
  const auto link = RunQuv({"stat", folder.Native("link"), "--json"});
  EXPECT_THAT(link.output, HasSubstr(R"("kind":"dangling_link","size":null,)"));
  // 1056 is 0x420: 0x20 for ARCHIVE plus 0x400 for REPARSE_POINT, which marks the link.
  EXPECT_THAT(link.output, HasSubstr(R"("attributes":1056,"attribute_names":["ARCHIVE","REPARSE_POINT"],)"));
}

TEST(SystemIOCommands, FindSaysWhatItCannotList) {
  const QuvTest::TempFolder folder;
  std::filesystem::create_directories(folder.Native("sub"));
  std::ofstream(folder.Native("sub/a.txt")) << "a";
  // On Linux a backslash is an ordinary character in a file name, so this makes one file inside
  // sub and no further folder.
  std::ofstream(folder.Native("sub/odd\\name.txt")) << "b";
  const auto run = RunQuv({"find", folder.Native(), "*.txt", "--recursive"});
  EXPECT_EQ(run.status, 1);
  // The file that can be listed is still printed ahead of the message; the status of 1 tells that
  // the list is incomplete.
  EXPECT_EQ(run.output, folder.Native("sub/a.txt") + "\nquv find: cannot list '" + folder.Native("sub/odd\\name.txt") +
                            "': error 123\n");
  const auto json = RunQuv({"find", folder.Native(), "*.txt", "--recursive", "--json"});
  EXPECT_EQ(json.status, 1);
  // The name's single backslash appears doubled in JSON, hence four of them in the C++ literal.
  EXPECT_NE(json.output.find(R"("unlisted":[{"path":")" + folder.Native("sub/odd\\\\name.txt") +
                             R"(","error":123,"message":"error 123"}]})"),
            std::string::npos)
      << json.output;
}

}  // namespace

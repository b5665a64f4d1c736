// quv path, run as a user runs it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/command_case.h"

namespace {

using QuvTest::CommandCase;
using QuvTest::RunQuv;

TEST(QuvPath, Operations) {
  // From C:\a\b to C:\a\c\d.txt takes one step up while b counts as a folder; --from-file makes b
  // a file in C:\a, so the answer starts with ".\" instead. Between two drives there is no
  // relative path and the target comes back whole. For replace-file-name the name comes from the
  // first argument without its folder and the extension from the second: x\name.one and other.two
  // give name.two.
  const CommandCase cases[] = {
      {{"path", "relative", "C:\\a\\b", "C:\\a\\c\\d.txt"}, 0, "..\\c\\d.txt\n"},
      {{"path", "relative", "C:\\a\\b", "C:\\a\\c\\d.txt", "--from-file"}, 0, ".\\c\\d.txt\n"},
      {{"path", "relative", "C:\\a", "D:\\b"}, 0, "D:\\b\n"},
      {{"path", "canonicalize", "C:\\a\\..\\b\\.\\c"}, 0, "C:\\b\\c\n"},
      {{"path", "append", "/tmp/x", "../y"}, 0, "/tmp/y\n"},
      {{"path", "combine", "C:\\a", "b", "txt"}, 0, "C:\\a\\b.txt\n"},
      {{"path", "split", "C:\\a\\b.txt"}, 0, "C:\\a\\\nb\n.txt\n"},
      {{"path", "split-top-folder", "C:a\\b.txt"}, 0, "C:\na\\b.txt\n"},
      {{"path", "remove-file-name", "C:\\a\\"}, 0, "C:\\a\\\nfalse\n"},
      {{"path", "replace-extension", "a.txt", "report.doc"}, 0, "a.doc\n"},
      {{"path", "replace-file-name", "C:\\a\\b.txt", "x\\name.one", "other.two"}, 0, "C:\\a\\name.two\n"},
      {{"path", "make-valid-file-name", "a:b/c?.txt"}, 0, "a_b_c_.txt\n"},
      {{"path", "is-fully-qualified", "C:\\a\\"}, 0, "false\n"},
      {{"path", "compare", "C:\\A\\b\\..\\c\\", "c:\\a\\c"}, 0, "true\n"},
      {{"path", "match", "a.doc", "*.txt;*.doc"}, 0, "true\n"},
      {{"path", "root", "\\\\server\\share\\x"}, 0, "\\\\server\\share\n"},
  };
  for (const CommandCase& c : cases) {
    const auto outcome = RunQuv(c.args);
    // The operation's name labels a failure, so each row needs at least two arguments.
    EXPECT_EQ(outcome.status, c.status) << c.args[1];
    EXPECT_EQ(outcome.output, c.output) << c.args[1];
  }
}

TEST(QuvPath, FailuresAndMistakes) {
  // Status 1 means the operation could not answer for its input, status 2 that the command line
  // itself was wrong. The 300 letters push a path past the limit.
  const CommandCase cases[] = {
      {{"path", "canonicalize", "C:\\" + std::string(300, 'a')}, 1, "does not fit"},
      // Operations that answer an empty text past the limit fail as split does.
      {{"path", "root", "C:\\" + std::string(300, 'a')}, 1, "root failed: the path or the result does not fit"},
      {{"path", "folder-name", "/" + std::string(300, 'a') + "/b"}, 1, "folder-name failed"},
      {{"path", "parent-folder", "/" + std::string(300, 'a') + "/b"}, 1, "parent-folder failed"},
      {{"path", "common-prefix", "/" + std::string(300, 'a'), "/b"}, 1, "common-prefix failed"},
      {{"path", "file-name-and-more"}, 2, "unknown operation 'file-name-and-more'\n(see 'quv path --help')\n"},
      {{"path", "relative", "C:\\a"}, 2, "takes FROM TO"},
      {{"path"}, 2, "missing the operation"},
  };
  // The last row has only one argument, so this loop must not label failures with args[1] as the
  // others do.
  for (const CommandCase& c : cases) {
    const auto outcome = RunQuv(c.args);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_NE(outcome.output.find(c.output), std::string::npos) << outcome.output;
    // The hint comes once.
    EXPECT_EQ(outcome.output.find("--help"), outcome.output.rfind("--help")) << outcome.output;
  }
}

// The counterpart of the over-long paths above: an empty text alone does not tell success from
// failure, so the status has to be 0 and the line must still end.
TEST(QuvPath, AnEmptyAnswerWithinTheLimitIsAnAnswer) {
  const CommandCase cases[] = {
      {{"path", "root", "a.txt"}, 0, "\n"},
      {{"path", "folder-name", "a.txt"}, 0, "\n"},
      {{"path", "common-prefix", "/a", "b"}, 0, "\n"},
  };
  for (const CommandCase& c : cases) {
    const auto outcome = RunQuv(c.args);
    EXPECT_EQ(outcome.status, c.status) << c.args[1];
    EXPECT_EQ(outcome.output, c.output) << c.args[1];
  }
}

TEST(QuvPath, HelpListsEveryOperation) {
  const auto outcome = RunQuv({"path", "--help"});
  EXPECT_EQ(outcome.status, 0);
  // The names are a sample looked up as plain substrings; a new operation is covered only once it
  // is added here.
  for (const char* operation : {"add-backslash", "canonicalize", "append", "relative", "split-top-folder",
                                "replace-folder-name", "is-unc-server-share", "match", "compare", "absolute"})
    EXPECT_NE(outcome.output.find(operation), std::string::npos) << operation;
}

}  // namespace

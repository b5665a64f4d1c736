// quv url, run as a user runs it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/command_case.h"

namespace {

using QuvTest::CommandCase;
using QuvTest::RunQuv;

// Runs `quv url` with fixed arguments and checks the exit status and the printed text. The first
// test is a table whose rows go one by one to `ExpectCommandAnswers`. The other two call `RunQuv`
// themselves, because they compare a whole JSON line or search the help text. Status 0 goes with a
// result, 1 with an operation that could not be carried out, and 2 with wrong arguments. The tests
// share no state.
TEST(QuvUrl, Operations) {
  // `escape` stops at the query unless told otherwise: the space before `?` becomes `%20` and `%`
  // becomes `%25`, while the space in `d e` stays. For `combine`, `../g` drops `d;p`, climbs from
  // `/b/c/` to `/b/` and gives `/b/g`.
  const CommandCase cases[] = {
      {{"url", "escape", "http://h/a b%c?d e"}, 0, "http://h/a%20b%25c?d e\n"},
      {{"url", "escape-spaces", "http://h/a b?c d", "--keep-extra"}, 0, "http://h/a%20b?c d\n"},
      {{"url", "unescape", "http://h/a%20b?c%20d", "--keep-extra"}, 0, "http://h/a b?c%20d\n"},
      {{"url", "combine", "http://a/b/c/d;p?q", "../g"}, 0, "http://a/b/g\n"},
      {{"url", "canonicalize", "http://h/a/../b c"}, 0, "http://h/b%20c\n"},
      {{"url", "from-path", "/tmp/a b.txt"}, 0, "file:///tmp/a%20b.txt\n"},
      {{"url", "from-path", "C:\\a b"}, 0, "file:///C:/a%20b\n"},
      {{"url", "to-path", "file:///C:/a%20b"}, 0, "C:\\a b\n"},
      {{"url", "port", "http://h:8080/"}, 0, "8080\n"},
      {{"url", "is-directory", "http://h/"}, 0, "true\n"},
      {{"url", "has-query", "http://h/"}, 0, "false\n"},
      {{"url", "query", "http://h/p?a=1#x"}, 0, "?a=1#x\n"},
      {{"url", "delete-query", "http://h/p?a=1#x"}, 0, "http://h/p\n"},
      {{"url", "path", "http://[::1]:8080/x"}, 0, "/x\n"},
      {{"url", "replace-protocol", "http://host:8080/a?b", "https"}, 0, "https://host/a?b\n"},
      {{"url", "parts", "https://u:p@Host:8443/d/f?q#f"}, 0,
       "protocol     https\n"
       "user         u\n"
       "password     p\n"
       "host         Host\n"
       "port         8443\n"
       "path         /d/f\n"
       "query        ?q#f\n"
       "valid        true\n"
       "file         false\n"
       "directory    false\n"
       "has-query    true\n"
       "canonical    https://u:p@Host:8443/d/f?q#f\n"},
      // Failures and mistakes.
      {{"url", "to-path", "http://h/x"}, 1, "to-path failed"},
      {{"url", "replace-protocol", "host/path", "https"}, 1, "replace-protocol failed"},
      {{"url", "combine", "http://h/"}, 2, "takes BASE RELATIVE"},
      {{"url", "escape", "a", "--keep-extra", "b"}, 2, "takes URL"},
      {{"url", "parts"}, 2, "missing the URL"},
      {{"url", "fetch", "x"}, 2, "unknown operation 'fetch'"},
      {{"url"}, 2, "missing the operation"},
  };
  for (const CommandCase& c : cases) QuvTest::ExpectCommandAnswers(c);
}

// The whole line is compared, so member order and spacing count. `file_path` is null for the http
// URL; for the file URL it is the unescaped path, where `%C3%BC` has become the two bytes C3 BC.
TEST(QuvUrl, PartsAsJson) {
  const struct {
    const char* url;
    // A `std::string`, so that the line end can be added with `+` below.
    std::string json;
  } cases[] = {
      {"http://u:p@h:8080/a%20b?q=1#f",
       R"({"url":"http://u:p@h:8080/a%20b?q=1#f","protocol":"http","user":"u","password":"p","host":"h","port":8080,)"
       R"("path":"/a%20b","query":"?q=1#f","valid":true,"file":false,"directory":false,"has_query":true,)"
       R"("canonical":"http://u:p@h:8080/a%20b?q=1#f","file_path":null})"},
      {"file:///tmp/%C3%BC",
       R"({"url":"file:///tmp/%C3%BC","protocol":"file","user":"","password":"","host":"","port":0,)"
       R"("path":"/tmp/%C3%BC","query":"","valid":true,"file":true,"directory":false,"has_query":false,)"
       "\"canonical\":\"file:///tmp/%C3%BC\",\"file_path\":\"/tmp/\xC3\xBC\"}"},
  };
  for (const auto& c : cases) {
    const auto outcome = RunQuv({"url", "parts", c.url, "--json"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.output, c.json + "\n");
  }
}

TEST(QuvUrl, HelpListsEveryOperation) {
  const auto outcome = RunQuv({"url", "--help"});
  EXPECT_EQ(outcome.status, 0);
  // This list is kept by hand, so a new operation needs an entry here too. The two spaces before
  // and the one after a name keep `escape` from matching inside `escape-spaces`, and `path` inside
  // `from-path`.
  for (const char* operation :
       {"parts", "escape", "escape-spaces", "unescape", "combine", "canonicalize", "from-path", "to-path", "protocol",
        "host", "user", "password", "port", "is-valid", "is-file", "is-directory", "has-query", "query",
        "delete-query", "path", "replace-protocol"})
    EXPECT_NE(outcome.output.find(std::string("  ") + operation + " "), std::string::npos) << operation;
}

}  // namespace

// The shell's URL functions against the platform's answers: the tables in
// data/ hold them for one function each, the tables below add answers for
// inputs the data files leave out.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "support/reference_table.h"
#include "quvutils/platform/shell_url.h"

namespace {

using QuvTest::ReferenceTable;
using Row = ReferenceTable::Row;

// What a call leaves: its result, the count in *size, and the text written
// (meaningful on success only; the platform leaves the buffer undefined on
// failure).
struct Answer {
  HRESULT ret;
  std::u16string out;
  DWORD len;
};

constexpr DWORD kUrlBuffer = INTERNET_MAX_URL_LENGTH;

template <typename Call>
Answer CallWithBuffer(DWORD capacity, Call call) {
  std::u16string buffer(capacity, u'\0');
  DWORD len = capacity;
  const HRESULT ret = call(buffer.data(), &len);
  Answer answer{ret, {}, len};
  if (SUCCEEDED(ret) && len < capacity) answer.out = buffer.substr(0, len);
  return answer;
}

Answer Escape(const std::u16string& url, DWORD flags) {
  return CallWithBuffer(kUrlBuffer, [&](LPWSTR out, DWORD* len) { return UrlEscapeW(url.c_str(), out, len, flags); });
}
Answer Unescape(const std::u16string& text, DWORD flags) {
  std::u16string url = text;
  return CallWithBuffer(kUrlBuffer, [&](LPWSTR out, DWORD* len) { return UrlUnescapeW(url.data(), out, len, flags); });
}
Answer Canonicalize(const std::u16string& url, DWORD flags) {
  return CallWithBuffer(kUrlBuffer,
                        [&](LPWSTR out, DWORD* len) { return UrlCanonicalizeW(url.c_str(), out, len, flags); });
}
Answer Combine(const std::u16string& base, const std::u16string& relative, DWORD flags) {
  return CallWithBuffer(kUrlBuffer, [&](LPWSTR out, DWORD* len) {
    return UrlCombineW(base.c_str(), relative.c_str(), out, len, flags);
  });
}
Answer FromPath(const std::u16string& path, DWORD flags) {
  return CallWithBuffer(kUrlBuffer,
                        [&](LPWSTR out, DWORD* len) { return UrlCreateFromPathW(path.c_str(), out, len, flags); });
}
Answer ToPath(const std::u16string& url, DWORD flags) {
  return CallWithBuffer(MAX_PATH,
                        [&](LPWSTR out, DWORD* len) { return PathCreateFromUrlW(url.c_str(), out, len, flags); });
}
Answer Part(const std::u16string& url, DWORD part, DWORD flags) {
  return CallWithBuffer(kUrlBuffer,
                        [&](LPWSTR out, DWORD* len) { return UrlGetPartW(url.c_str(), out, len, part, flags); });
}

void ExpectAnswer(const Answer& got, HRESULT ret, const std::u16string& out, DWORD len) {
  EXPECT_EQ(got.ret, ret);
  EXPECT_EQ(got.len, len);
  if (SUCCEEDED(ret)) {
    EXPECT_EQ(got.out, out);
  }
}

void ExpectRow(const Answer& got, const Row& row) {
  SCOPED_TRACE("table line " + std::to_string(row.line));
  ExpectAnswer(got, static_cast<HRESULT>(row.Number("ret")), row.Text("out"), row.Number("len"));
}

std::vector<Row> Table(const std::string& name) { return ReferenceTable("data/" + name + ".tsv").Rows(); }

// ---------------------------------------------------------------------------
// The data files

TEST(UrlEscapeW, AnswersAsThePlatform) {
  for (const Row& row : Table("UrlEscapeW")) {
    const std::u16string url = row.Text("url");
    const DWORD flags = row.Number("flags");
    const Answer got = Escape(url, flags);
    // The reference escapes the spaces of the query with both flags; the
    // documented behaviour leaves query and fragment as they are.
    if (url == u"http://h/p?q=a b#f g" && flags == (URL_ESCAPE_SPACES_ONLY | URL_DONT_ESCAPE_EXTRA_INFO)) {
      SCOPED_TRACE("table line " + std::to_string(row.line));
      ExpectAnswer(got, S_OK, url, 20);
      continue;
    }
    ExpectRow(got, row);
  }
}

TEST(UrlUnescapeW, AnswersAsThePlatform) {
  for (const Row& row : Table("UrlUnescapeW")) ExpectRow(Unescape(row.Text("url"), row.Number("flags")), row);
}

// Rows where the reference machine departs from the documentation: with
// URL_UNESCAPE alone it unescapes '%3F' and '%23' too, which the flag is
// documented to leave (UnescapeKeepsTheEscapesOfQueryAndFragment pins the
// documented answers). By line in their tables.
constexpr size_t kCombineDepartures[] = {74, 75};
constexpr size_t kCanonicalizeDepartures[] = {42, 43};

bool Departs(std::span<const size_t> lines, const Row& row) {
  return std::find(lines.begin(), lines.end(), row.line) != lines.end();
}

TEST(UrlCombineW, AnswersAsThePlatform) {
  for (const Row& row : Table("UrlCombineW")) {
    if (Departs(kCombineDepartures, row)) continue;
    ExpectRow(Combine(row.Text("base"), row.Text("relative"), row.Number("flags")), row);
  }
}

TEST(UrlCanonicalizeW, AnswersAsThePlatform) {
  for (const Row& row : Table("UrlCanonicalizeW")) {
    if (Departs(kCanonicalizeDepartures, row)) continue;
    ExpectRow(Canonicalize(row.Text("url"), row.Number("flags")), row);
  }
}


TEST(UrlCreateFromPathW, AnswersAsThePlatform) {
  for (const Row& row : Table("UrlCreateFromPathW")) ExpectRow(FromPath(row.Text("path"), row.Number("flags")), row);
}

TEST(PathCreateFromUrlW, AnswersAsThePlatform) {
  for (const Row& row : Table("PathCreateFromUrlW")) {
    const std::u16string url = row.Text("url");
    const Answer got = ToPath(url, row.Number("flags"));
    // A file URL without a drive names a native file here: '/tmp/x', not
    // the platform's '\tmp\x'.
    if (url == u"file:/tmp/x") {
      ExpectAnswer(got, S_OK, u"/tmp/x", 6);
      continue;
    }
    ExpectRow(got, row);
  }
}

TEST(UrlGetPartW, AnswersAsThePlatform) {
  for (const Row& row : Table("UrlGetPartW")) {
    const std::u16string url = row.Text("url");
    const DWORD part = row.Number("part");
    const Answer got = Part(url, part, row.Number("flags"));
    // The reference does not know bracketed IPv6 hosts; the host is the
    // literal and the port what follows its bracket.
    if (url == u"http://[::1]:8080/x" && part == URL_PART_HOSTNAME) {
      ExpectAnswer(got, S_OK, u"[::1]", 5);
      continue;
    }
    if (url == u"http://[::1]:8080/x" && part == URL_PART_PORT) {
      ExpectAnswer(got, S_OK, u"8080", 4);
      continue;
    }
    ExpectRow(got, row);
  }
}

TEST(UrlIsW, AnswersAsThePlatform) {
  for (const Row& row : Table("UrlIsW")) {
    SCOPED_TRACE("table line " + std::to_string(row.line));
    const std::u16string url = row.Text("url");
    EXPECT_EQ(UrlIsW(url.c_str(), static_cast<URLIS>(row.Number("urlis"))), static_cast<BOOL>(row.Number("ret")));
  }
}

// ---------------------------------------------------------------------------
// Answers of the platform for inputs the data files leave out

struct OneTextCase {
  std::u16string input;
  DWORD flags;
  std::u16string expected;
};

void ExpectCases(const std::vector<OneTextCase>& cases, Answer (*call)(const std::u16string&, DWORD)) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input.begin(), c.input.end()));
    ExpectAnswer(call(c.input, c.flags), S_OK, c.expected, static_cast<DWORD>(c.expected.size()));
  }
}

TEST(UrlEscapeW, EscapesByScheme) {
  ExpectCases(
      {
          // Unsafe characters of a path; '\' becomes '/' in a hierarchical URL.
          {u"http://h/!\"$%&'()*+,-./09:;<=>@AZ[\\]^_`az{|}~", 0,
           u"http://h/!%22$%%26'()*+,-./09:;%3C=%3E@AZ%5B/%5D%5E_%60az%7B%7C%7D~"},
          {u"http://h/a b\u0001\u001F\u007F\u0080\u00FF\u0100\U0001F600", URL_ESCAPE_PERCENT,
           u"http://h/a%20b%01%1F%7F%80%FF\u0100\U0001F600"},
          {u"http://h/a#b?c d", 0, u"http://h/a#b?c d"},
          {u"http://h/a?b\\c d", URL_ESCAPE_SPACES_ONLY, u"http://h/a?b/c%20d"},
          {u"http://h/\u00E9\u0100", URL_ESCAPE_AS_UTF8, u"http://h/%C3%A9%C4%80"},
          {u"http://h/\U0001F600\xD800x", URL_ESCAPE_AS_UTF8, u"http://h/%F0%9F%98%80%EF%BF%BDx"},
          // The whole text as one segment.
          {u"http://u@h:80/a?b#c d", URL_ESCAPE_SEGMENT_ONLY, u"http:%2F%2Fu@h:80%2Fa%3Fb%23c%20d"},
          // Opaque URLs escape their '/'; texts without a scheme their '\'.
          {u"mailto:a/b c", 0, u"mailto:a%2Fb%20c"},
          {u"unk:a/b c", 0, u"unk:a%2Fb%20c"},
          {u"http:a/b c", 0, u"http:a%2Fb%20c"},
          {u"http:/a/b c", 0, u"http:/a/b%20c"},
          {u"file:a/b c", 0, u"file:a/b%20c"},
          {u"file://C:\\a b", 0, u"file://C:/a%20b"},
          {u"a\\b c", 0, u"a%5Cb%20c"},
          {u"a b?c d", 0, u"a%20b?c d"},
          {u"", 0, u""},
          // '\' stands for '/' in http, https and file URLs only.
          {u"https://h/a\\b", 0, u"https://h/a/b"},
          {u"HTTP://h/a\\b", 0, u"HTTP://h/a/b"},
          {u"ftp://h/a\\b", 0, u"ftp://h/a%5Cb"},
          {u"unk://h/a\\b", 0, u"unk://h/a%5Cb"},
          // File URLs: '#' is data, and one spelling of the slashes.
          {u"file:/C:/a;p?x=../y", 0, u"file:///C:/a;p?x=../y"},
          {u"file:////a/b/..?q", 0, u"file://a/b/..?q"},
          {u"file://localhost/a/./b/#frag", 0, u"file:///a/./b/%23frag"},
          {u"file://localhost", 0, u"file:///localhost"},
          {u"file:///H.Example.com/a#b?x=../y", 0, u"file:///H.Example.com/a%23b?x=../y"},
          // A mail address has neither query nor fragment.
          {u"mailto:/a;p?a b#f", 0, u"mailto:%2Fa;p%3Fa%20b%23f"},
          {u"mailto:a?b c", URL_ESCAPE_SPACES_ONLY, u"mailto:a?b%20c"},
      },
      Escape);
}

// Documented: escaped UTF-8 sequences decode to UTF-16. The reference
// ignores the flag and decodes each escape to one unit.
TEST(UrlUnescapeW, DecodesUtf8OnRequest) {
  ExpectCases({{u"%C3%A9%E2%82%AC%41", URL_UNESCAPE_AS_UTF8, u"\u00E9\u20AC\u0041"}}, Unescape);
}

TEST(UrlCanonicalizeW, MoreForms) {
  constexpr DWORD kUnsafe = URL_ESCAPE_UNSAFE;
  ExpectCases(
      {
          {u"http://H/A", kUnsafe, u"http://H/A"},
          {u"C:\\a b", kUnsafe, u"file:///C:/a%20b"},
          {u"\\\\server\\share\\a b", kUnsafe, u"%5C%5Cserver%5Cshare%5Ca%20b"},
          {u"a b", kUnsafe, u"a%20b"},
          {u"http://h/a b?c d#e f", kUnsafe, u"http://h/a%20b?c d#e f"},
          {u"http://h/a\"<>{}|^`", kUnsafe, u"http://h/a%22%3C%3E%7B%7D%7C%5E%60"},
          // Leading blanks stay, trailing blanks and controls go, tabs go anywhere.
          {u" http://h/a ", kUnsafe, u"%20http://h/a"},
          {u"http://h/a\tb", kUnsafe, u"http://h/ab"},
          {u"http://h/a\u0001", kUnsafe, u"http://h/a"},
          {u"http://h/\u0001a", kUnsafe, u"http://h/%01a"},
          // Dot segments: a leading or final '.' stays, '..' where nothing is left to remove.
          {u"http://h/a/./b/.", kUnsafe, u"http://h/a/b/."},
          {u"http://h/a/b/../../..", kUnsafe, u"http://h/.."},
          {u"http://h/./a", kUnsafe, u"http://h/./a"},
          {u"http://h/./..", 0, u"http://h/"},
          {u"http://h//a/../b", kUnsafe, u"http://h//b"},
          {u"http://h//..", 0, u"http://h//.."},
          {u"http://h/a/..b", kUnsafe, u"http://h/a/..b"},
          {u"http:/a/../b", kUnsafe, u"http:/b"},
          {u"http://h:8080/a/../c", kUnsafe, u"http://h:8080/c"},
          // https takes '/' for '\\' only as it is escaped.
          {u"https://localhost/path\\to\\file", kUnsafe, u"https://localhost/path/to/file"},
          {u"https://h/a\\b/../c", 0, u"https://h/c"},
          {u"file://localhost/index.html", kUnsafe, u"file:///index.html"},
          {u"file://localhost/a/./b/../c", kUnsafe, u"file:///a/c"},
          // A '.' behind the root of a file path stays.
          {u"file:///C:/./a", 0, u"file:///C:/./a"},
          {u"file:///x/./a", 0, u"file:///x/./a"},
          {u"file:///x/a/./b", 0, u"file:///x/a/b"},
          // An empty segment goes only behind a named one.
          {u"http://h/a//..", 0, u"http://h/a/"},
          {u"http://h/a//../g", 0, u"http://h/a/g"},
          {u"http://h//../g", 0, u"http://h//../g"},
          // With a user in the authority an empty path stays empty.
          {u"telnet://user:pw@h", 0, u"telnet://user:pw@h"},
          // A '..' above the root ends the URL there, but for http and file.
          {u"https://h/a/../../g", 0, u"https://h"},
          {u"ftp://h/a/../../g?q#f", kUnsafe, u"ftp://h"},
          {u"https:/a/../../x?q", 0, u"https:"},
          {u"https://h/../g", 0, u"https://h/../g"},
          {u"https://h/../../g", 0, u"https://h/g"},
          {u"http://h/a/../../g", 0, u"http://h/../g"},
          {u"file://h/a/../../g", 0, u"file://h/../g"},
          // Unescaped, 'x/name' data takes a final '/'.
          {u"news:a/b", 0, u"news:a/b/"},
          {u"news:h/abc", 0, u"news:h/abc/"},
          {u"news:h/..", 0, u"news:h/../"},
          {u"news:a/b", URL_ESCAPE_SPACES_ONLY, u"news:a/b/"},
          {u"javascript:h/a;p", 0, u"javascript:h/a;p"},
          {u"news:ab/c", 0, u"news:ab/c"},
          {u"news:./g?q", 0, u"news:./g?q"},
          // The query and fragment are walked with the path.
          {u"http://h/a#x/../y", 0, u"http://h/y"},
          {u"http://h/a?x/./y", 0, u"http://h/a?x/y"},
          {u"http://h/a/b?x/../../y", 0, u"http://h/y"},
          {u"http://h/a?x/..", 0, u"http://h/"},
          {u"http://h/a?x=1/../y", kUnsafe, u"http://h/y"},
          {u"file:///C:/a?x/../y", 0, u"file:///C:/y"},
          {u"unk:h:8080/.?x=../y", 0, u"unk:h:8080/.?x=../y"},
          // With a user in the authority the path is left alone.
          {u"http://u@h/a/../c", kUnsafe, u"http://u@h/a/../c"},
          {u"http://h/a/../b", URL_DONT_SIMPLIFY, u"http://h/a/../b"},
          {u"http://h?q", kUnsafe, u"http://h?q"},
          {u"http://h/a\\b?c\\d#e\\f", 0, u"http://h/a/b?c/d#e/f"},
          // Escaping flags.
          {u"http://h/a b", 0, u"http://h/a b"},
          {u"http://h/a b", URL_ESCAPE_SPACES_ONLY, u"http://h/a%20b"},
          {u"http://h/a%b", URL_ESCAPE_PERCENT, u"http://h/a%25b"},
          {u"http://h/a%20b?c%20d", URL_UNESCAPE, u"http://h/a b?c d"},
          {u"http://h/a?b c", URL_ESCAPE_UNSAFE | URL_DONT_ESCAPE_EXTRA_INFO, u"http://h/a?b c"},
          // Opaque URLs.
          {u"unknown:a/../b", kUnsafe, u"unknown:a%2F..%2Fb"},
          {u"javascript:a b", kUnsafe, u"javascript:a%20b"},
          {u"mailto:a/../b", kUnsafe, u"mailto:a%2F..%2Fb"},
          {u"unknown://h/a/../b", kUnsafe, u"unknown://h/b"},
          // Opaque data of the form 'host/path' loses its dot segments; a '..'
          // above the host ends the URL there.
          {u"unk:H.Example.com/a/../b?x=../y", 0, u"unk:H.Example.com/b?x=../y"},
          {u"unk:H.Example.com/a/../b?x=../y", kUnsafe, u"unk:H.Example.com%2Fb?x=../y"},
          {u"news:C:/../x?x=../y", 0, u"news:C:"},
          {u"unk:u:p@h/..?q", kUnsafe, u"unk:u:p@h"},
          {u"javascript:h:8080/../x?a b#f", 0, u"javascript:h:8080"},
          {u"about:a b/../c", kUnsafe, u"about:a%20b"},
          // A mail address has no query: escaped, its '?' and '#' are data.
          {u"mailto:/a#b?q", 0, u"mailto:/a#b?q"},
          {u"mailto:/a#b?q", kUnsafe, u"mailto:%2Fa%23b%3Fq"},
          {u"mailto:h:8080/a/b/..?a b#f", 0, u"mailto:h:8080/a/?a b#f"},
          {u"mailto:h:8080/a/b/..?a b#f", kUnsafe, u"mailto:h:8080%2Fa%2F%3Fa%20b%23f"},
          // File URLs: one host form, the drive as the root.
          {u"file://server/share/../x", kUnsafe, u"file://server/x"},
          {u"file:///C:/../x", kUnsafe, u"file:///C:/../x"},
          {u"file://C:/a", kUnsafe, u"file:///C:/a"},
          {u"file:/C:/a", kUnsafe, u"file:///C:/a"},
          {u"file:C:\\a", kUnsafe, u"file:C:/a"},
          {u"file://///server/share", kUnsafe, u"file://server/share"},
          {u"file:////server/share", kUnsafe, u"file://server/share"},
          {u"file://localhost/C:/a", kUnsafe, u"file:///C:/a"},
          {u"file:///C|/a", kUnsafe, u"file:///C%7C/a"},
          {u"file:///tmp/a/../b", kUnsafe, u"file:///tmp/b"},
          {u"file:/tmp/a b", kUnsafe, u"file:///tmp/a%20b"},
          {u"FILE:///C:/a", kUnsafe, u"FILE:///C:/a"},
          {u"file://C:\\a\\..\\b", kUnsafe, u"file:///C:/b"},
          {u"file:a\\b c", kUnsafe, u"file:a/b%20c"},
          {u"file://localhost", 0, u"file://localhost/"},
          {u"file://localhost", kUnsafe, u"file:///"},
          {u"file://u:p@h/%41%2F", 0, u"file:///u:p@h/%41%2F"},
          {u"file:/C:/a\\b#frag", 0, u"file:/C:/a/b#frag"},
          {u"file:/C:/a\\b#frag", kUnsafe, u"file:///C:/a/b%23frag"},
          {u"file:///x", 0, u"file:///x/"},
          // Drive paths take the form UrlCreateFromPathW gives them, dots and all.
          {u"C:/a/./b/?q", 0, u"file:///C:/a/./b/?q"},
          {u"C:\\a%41 b#c", 0, u"file:///C:/a%41%20b%23c"},
          // A text without a scheme loses its dot segments only as a rooted path.
          {u"/a/b/..#frag", 0, u"/a/#frag"},
          {u"h/a/b/..", 0, u"h/a/b/.."},
          {u"ftp://h:8080/a\\b?a b#f", 0, u"ftp://h:8080/a\\b?a b#f"},
          {u"http://h//x/./y", 0, u"http://h//x/y"},
          {u"http://h//./y", 0, u"http://h//./y"},
          {u"http:///a/./b/", 0, u"http:///a/./b/"},
          {u"http://", kUnsafe, u"http://"},
          // Scheme names.
          {u"ab:c", kUnsafe, u"ab:c"},
          {u"a+b.c-d:e", kUnsafe, u"a+b.c-d:e"},
          {u":a", kUnsafe, u":a"},
      },
      Canonicalize);
}

TEST(UrlCombineW, MoreForms) {
  struct Case {
    std::u16string base, relative;
    DWORD flags;
    std::u16string expected;
  };
  const std::vector<Case> cases = {
      {u"http://h/a", u"C:\\a\\b", 0, u"file:///C:/a/b"},
      {u"http://h/a", u"x:y", 0, u"file:///x:y/"},
      {u"a/b", u"c", 0, u"c"},
      {u"", u"c", 0, u"c"},
      {u"\\\\s\\sh\\a", u"b", 0, u"b"},
      {u"http://h/a", u"//x/y", 0, u"http://x/y"},
      {u"http://h/a/b", u"HTTP://x/../y", 0, u"http://x/../y"},
      {u"http://h/a/b", u"http:/y", 0, u"http://h/y"},
      {u"http://h/a", u"ftp:x", 0, u"ftp:x"},
      {u"http://h/a", u"about:x", 0, u"about:x"},
      {u"http://h/a/b", u"c d", 0, u"http://h/a/c d"},
      {u"http://h/a/b", u"c d", URL_ESCAPE_UNSAFE, u"http://h/a/c%20d"},
      {u"mailto:a", u"b", 0, u"mailto:b"},
      {u"http:x", u"y", 0, u"http:y"},
      {u"http://h/a?q", u"", 0, u"http://h/"},
      {u"http://h/a/b?q#f", u"#g", 0, u"http://h/a/b?q#g"},
      {u"http://h", u"../x", 0, u"http://h/../x"},
      {u"http://h/a", u"\\\\x\\y", 0, u"http://h///x/y"},
      {u"http://h/a b/c", u"d", 0, u"http://h/a b/d"},
      {u"http://h/a/b", u"./", 0, u"http://h/a/"},
      {u"http://h/a/b?q", u"?x/../y", 0, u"http://h/a/y"},
      {u"https://h/a/b", u"../../g", 0, u"https://h"},
      {u"news:x", u"a/b", 0, u"news:a/b/"},
      {u"http://h/a//", u"..", 0, u"http://h/a/"},
      {u"file://example.org:8080/C:/path/file.txt", u"../../root.html", 0, u"file://example.org:8080/root.html"},
      // A file URL has a query but its '#' is a fragment only at the end.
      {u"file:///C:/a?b/c", u"d", 0, u"file:///C:/d"},
      {u"file:///C:/a#b", u"#s", 0, u"file:///C:/a#s"},
      {u"file://h/a#b/c", u"d", 0, u"file://h/a#b/d"},
      {u"file:///H.Example.com/a#b?x=../y", u"#s", 0, u"file:///H.Example.com/a#b?x=../y#s"},
      // Opaque data whose host is '..': kept in http, the end elsewhere.
      {u"http:localhost?x#y", u"../../g", 0, u"http:../../g"},
      {u"ftp:user:pw@h//b c/a@b/\u0100?a=b c&d=e", u"../../g", 0, u"ftp:.."},
      // A '..' with nothing to remove stays, and the next one removes it.
      {u"https://h/a#f", u"../../g", 0, u"https://h/g"},
      // A scheme the platform knows comes out in lower case.
      {u"HTTP://H.Example.com/a;p?q", u"?y", 0, u"http://H.Example.com/?y"},
      {u"unk://h/a/b", u"c", 0, u"unk://h/a/c"},
      {u"http://h//x?q", u"./g", 0, u"http://h//./g"},
      // An opaque URL keeps its data for a fragment.
      {u"http:h:8080#frag", u"#s", 0, u"http:h:8080#s"},
      {u"about:H.Example.com?x=../y", u"#s", 0, u"about:H.Example.com?x=../y#s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.base.begin(), c.base.end()) + " + " + std::string(c.relative.begin(), c.relative.end()));
    ExpectAnswer(Combine(c.base, c.relative, c.flags), S_OK, c.expected, static_cast<DWORD>(c.expected.size()));
  }
}

TEST(UrlCanonicalizeW, UnescapeKeepsTheEscapesOfQueryAndFragment) {
  ExpectCases(
      {
          {u"http://h/a%3Fb/c", URL_UNESCAPE, u"http://h/a%3Fb/c"},
          {u"http://h/a%23b%20c", URL_UNESCAPE, u"http://h/a%23b c"},
          {u"mailto:%3Fx%2F..%2Fy", URL_UNESCAPE, u"mailto:%3Fx/../y"},
      },
      Canonicalize);
  // The kept '%3F' is part of the path, so the path has two segments.
  ExpectAnswer(Combine(u"http://h/a%3Fb/c", u"../../d", URL_UNESCAPE), S_OK, u"http://h/../d", 13);
  ExpectAnswer(Combine(u"http://h/a%3Fb/c", u"#f", URL_UNESCAPE), S_OK, u"http://h/a%3Fb/c#f", 18);
}

TEST(UrlCreateFromPathW, MoreForms) {
  ExpectCases(
      {
          {u"C:\\a%b", 0, u"file:///C:/a%25b"},
          {u"C:\\\u00E9\u0001\u007F", 0, u"file:///C:/%E9%01%7F"},
          {u"C:\\a?b\\c", 0, u"file:///C:/a?b\\c"},
          {u"C:\\a#b\\c", 0, u"file:///C:/a%23b/c"},
          {u"C:\\a<>{}|^`[]&;=+$,b", 0, u"file:///C:/a%3C%3E%7B%7D%7C%5E%60%5B%5D%26;=+$,b"},
          {u"\\\\s\\sh\\a b", 0, u"file://s/sh/a%20b"},
          {u"\\a\\b", 0, u"file:///a/b"},
          {u"x:y", 0, u"file:///x:y"},
          {u"C:a", 0, u"file:///C:a"},
          {u"C:\\", 0, u"file:///C:/"},
          {u"C:\\a\\", 0, u"file:///C:/a/"},
          {u"a b", 0, u"file:a%20b"},
          {u".\\a", 0, u"file:./a"},
          {u"C:\\a%20b", 0, u"file:///C:/a%2520b"},
      },
      FromPath);
  ExpectAnswer(FromPath(u"about:x", 0), S_FALSE, u"about:x", 7);
  ExpectAnswer(FromPath(u"http:x", 0), S_FALSE, u"http:x", 6);
  EXPECT_EQ(FromPath(u"C:\\a b", URL_ESCAPE_AS_UTF8).ret, E_INVALIDARG);
}

TEST(PathCreateFromUrlW, MoreForms) {
  ExpectCases(
      {
          {u"FILE:///C:/a", 0, u"C:\\a"},
          {u"file:///C:/a%20b%zz", 0, u"C:\\a b%zz"},
          {u"file:///C:/a?b", 0, u"C:\\a?b"},
          {u"file://C:/a", 0, u"C:\\a"},
          {u"file:/C:/a", 0, u"C:\\a"},
          {u"file:C|/a", 0, u"C:\\a"},
          {u"file:a/b", 0, u"a\\b"},
          {u"file:", 0, u""},
          {u"file:////s/sh", 0, u"\\\\s\\sh"},
          {u"file://s", 0, u"\\\\s"},
          {u"file:///C:/a\\b", 0, u"C:\\a\\b"},
          {u"file:///C:/%C3%A9", 0, u"C:\\\u00C3\u00A9"},
          {u"file://LocalHost/C:/a", 0, u"C:\\a"},
          {u"file:///c:", 0, u"c:"},
          {u"file:///C:a", 0, u"C:a"},
          {u"file:C:", 0, u"C:"},
          {u"file://localhost", 0, u"\\\\localhost"},
          // Four slashes and a drive in the host's place keep their escapes.
          {u"file:////s/a%20b/c", 0, u"\\\\s\\a%20b\\c"},
          {u"file://///s/a%20b", 0, u"\\\\s\\a b"},
          {u"file:////C:/a%20b", 0, u"C:\\a%20b"},
          {u"file:////C|/a", 0, u"C:\\a"},
          {u"file://C|/a%20b", 0, u"C:\\a%20b"},
          {u"file:///C|/a%20b", 0, u"C:\\a b"},
          {u"file://s/a%20b", 0, u"\\\\s\\a b"},
          {u"file:C:/a%20b", 0, u"C:\\a b"},
      },
      ToPath);
}

TEST(UrlGetPartW, MoreForms) {
  struct Case {
    std::u16string url;
    DWORD part;
    DWORD flags;
    HRESULT ret;
    std::u16string expected;
  };
  const std::vector<Case> cases = {
      {u"mailto:a@b", URL_PART_HOSTNAME, 0, E_FAIL, u""},
      {u"news:x", URL_PART_HOSTNAME, 0, E_FAIL, u""},
      {u"javascript:x", URL_PART_HOSTNAME, 0, E_FAIL, u""},
      {u"http:h", URL_PART_HOSTNAME, 0, E_FAIL, u""},
      {u"http:/h", URL_PART_HOSTNAME, 0, E_FAIL, u""},
      {u"mailto://h/", URL_PART_HOSTNAME, 0, E_FAIL, u""},
      {u"wais://h/", URL_PART_HOSTNAME, 0, E_FAIL, u""},
      {u"res://h/", URL_PART_HOSTNAME, 0, E_FAIL, u""},
      {u"http:///x", URL_PART_HOSTNAME, 0, S_OK, u""},
      {u"http://h#x/", URL_PART_HOSTNAME, 0, S_OK, u"h"},
      {u"http://h\\x/", URL_PART_HOSTNAME, 0, S_OK, u"h"},
      {u"http://h?x", URL_PART_HOSTNAME, 0, S_OK, u"h"},
      {u"gopher://h/", URL_PART_HOSTNAME, 0, S_OK, u"h"},
      {u"telnet://h/", URL_PART_HOSTNAME, 0, S_OK, u"h"},
      {u"nntp://h/", URL_PART_HOSTNAME, 0, S_OK, u"h"},
      {u"snews://h/", URL_PART_HOSTNAME, 0, S_OK, u"h"},
      {u"https://h/", URL_PART_HOSTNAME, 0, S_OK, u"h"},
      {u"news://example.com/?a=b c&d=e", URL_PART_HOSTNAME, 0, S_OK, u"example.com"},
      {u"news://example.com/?a=b c&d=e", URL_PART_PORT, 0, E_INVALIDARG, u""},
      {u"file:///C:/a", URL_PART_HOSTNAME, 0, S_OK, u""},
      // A file URL's host is all of it, and none when it starts with a drive.
      {u"file://u@h:1/?q", URL_PART_HOSTNAME, 0, S_OK, u"u@h:1"},
      {u"file://C:/a#b?q", URL_PART_HOSTNAME, 0, S_OK, u""},
      {u"file:/C:/a;p?x=../y", URL_PART_HOSTNAME, 0, S_OK, u""},
      {u"file://h/", URL_PART_PORT, 0, E_FAIL, u""},
      {u"x:\\a", URL_PART_SCHEME, 0, S_OK, u""},
      {u"HtTp://H/", URL_PART_SCHEME, 0, S_OK, u"http"},
      {u"http://h:8080x/", URL_PART_PORT, 0, S_OK, u"8080x"},
      {u"http://:p@h/", URL_PART_USERNAME, 0, S_OK, u""},
      {u"http://u:@h/", URL_PART_PASSWORD, 0, S_OK, u""},
      {u"ftp://u:p@h:21/", URL_PART_PASSWORD, 0, S_OK, u"p"},
      // The query: everything behind the first '?'.
      {u"http://h/a?q#f", URL_PART_QUERY, 0, S_OK, u"q#f"},
      {u"http://h/a#f?q", URL_PART_QUERY, 0, S_OK, u"q"},
      {u"http://h/a", URL_PART_QUERY, 0, S_OK, u""},
      {u"file:///C:/a;p?a b#f", URL_PART_QUERY, 0, S_OK, u"a b#f"},
      // Only a URL with an authority has a query.
      {u"http:/a/./b/?a b#f", URL_PART_QUERY, 0, S_OK, u""},
      {u"C:/a/?q", URL_PART_QUERY, 0, S_OK, u""},
      {u"about:h?q", URL_PART_QUERY, 0, S_OK, u""},
      // The scheme kept in front of the part, not in front of the scheme.
      {u"http://h/a", URL_PART_HOSTNAME, URL_PARTFLAG_KEEPSCHEME, S_OK, u"http:h"},
      {u"http://h/a", URL_PART_SCHEME, URL_PARTFLAG_KEEPSCHEME, S_OK, u"http"},
      {u"http://u@h:1/", URL_PART_PORT, URL_PARTFLAG_KEEPSCHEME, S_OK, u"http:1"},
      // No such part.
      {u"http://h/", URL_PART_NONE, 0, E_INVALIDARG, u""},
      {u"http://h/", 7, 0, E_INVALIDARG, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.url.begin(), c.url.end()) + " part " + std::to_string(c.part));
    const Answer got = Part(c.url, c.part, c.flags);
    ExpectAnswer(got, c.ret, c.expected, SUCCEEDED(c.ret) ? static_cast<DWORD>(c.expected.size()) : kUrlBuffer);
  }
}

TEST(UrlIsW, OpaqueAndOtherTests) {
  struct Case {
    const char16_t* url;
    URLIS test;
    BOOL expected;
  };
  const Case cases[] = {
      {u"mailto:x", URLIS_OPAQUE, TRUE},
      {u"mailto://x", URLIS_OPAQUE, TRUE},
      {u"javascript:x", URLIS_OPAQUE, TRUE},
      {u"about:blank", URLIS_OPAQUE, TRUE},
      {u"shell:x", URLIS_OPAQUE, TRUE},
      {u"http:a", URLIS_OPAQUE, FALSE},
      {u"news:x", URLIS_OPAQUE, FALSE},
      {u"res://x", URLIS_OPAQUE, FALSE},
      {u"file:///C:/", URLIS_OPAQUE, FALSE},
      {u"javascript:x", URLIS_NOHISTORY, FALSE},
      {u"http://h/a", URLIS_NOHISTORY, FALSE},
      {u"www.x.com", URLIS_APPLIABLE, FALSE},
      {u"C:\\a", URLIS_APPLIABLE, FALSE},
      // Not in the reference; documented: TRUE for a URL with a query.
      {u"http://h/a?q", URLIS_HASQUERY, TRUE},
      {u"http://h/a", URLIS_HASQUERY, FALSE},
      {u"a?b", URLIS_HASQUERY, FALSE},
      {nullptr, URLIS_URL, FALSE},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlIsW(c.url, c.test), c.expected) << static_cast<int>(c.test);
}

// ---------------------------------------------------------------------------
// Native paths of this system

TEST(NativeFileUrls, PathsWithSlashesBecomeFileUrlsAndBack) {
  const struct {
    std::u16string path, url;
  } cases[] = {
      {u"/tmp/a b.txt", u"file:///tmp/a%20b.txt"},
      // Native paths escape as UTF-8, as every other reader here expects.
      {u"/home/u/r\u00E9sum\u00E9#1.txt", u"file:///home/u/r%C3%A9sum%C3%A9%231.txt"},
      {u"/tmp/\u00FC-\u00F1.txt", u"file:///tmp/%C3%BC-%C3%B1.txt"},
      {u"/tmp/\u20AC\U0001F600", u"file:///tmp/%E2%82%AC%F0%9F%98%80"},
      {u"/", u"file:///"},
  };
  for (const auto& c : cases) {
    ExpectAnswer(FromPath(c.path, 0), S_OK, c.url, static_cast<DWORD>(c.url.size()));
    ExpectAnswer(ToPath(c.url, 0), S_OK, c.path, static_cast<DWORD>(c.path.size()));
  }
}

TEST(NativeFileUrls, AFileUrlWithoutADriveIsANativePath) {
  ExpectCases(
      {
          {u"file:///tmp/x", 0, u"/tmp/x"},
          {u"file:/tmp/x", 0, u"/tmp/x"},
          {u"file://localhost/tmp/x", 0, u"/tmp/x"},
          {u"file:///tmp/a%2Fb\\c", 0, u"/tmp/a/b/c"},
          {u"file:///tmp/%C3%BC%41", 0, u"/tmp/\u00FCA"},
          // Bytes that are no UTF-8 cannot name a file that came from UTF-16.
          {u"file:///tmp/%FC.txt", 0, u"/tmp/\uFFFD.txt"},
          {u"file:///tmp/%C3", 0, u"/tmp/\uFFFD"},
          // Drives, hosts and relative paths keep the platform's answers.
          {u"file:///C:/tmp/x", 0, u"C:\\tmp\\x"},
          {u"file://server/tmp/x", 0, u"\\\\server\\tmp\\x"},
          {u"file:tmp/x", 0, u"tmp\\x"},
      },
      ToPath);
}

// ---------------------------------------------------------------------------
// Arguments and buffers, as documented

TEST(UrlBuffers, InvalidArguments) {
  char16_t buffer[16];
  DWORD size = 16;
  EXPECT_EQ(UrlEscapeW(nullptr, buffer, &size, 0), E_INVALIDARG);
  EXPECT_EQ(UrlEscapeW(u"a", nullptr, &size, 0), E_INVALIDARG);
  EXPECT_EQ(UrlEscapeW(u"a", buffer, nullptr, 0), E_INVALIDARG);
  EXPECT_EQ(UrlCanonicalizeW(nullptr, buffer, &size, 0), E_INVALIDARG);
  EXPECT_EQ(UrlCombineW(nullptr, u"a", buffer, &size, 0), E_INVALIDARG);
  EXPECT_EQ(UrlUnescapeW(nullptr, buffer, &size, 0), E_INVALIDARG);
  EXPECT_EQ(UrlCreateFromPathW(nullptr, buffer, &size, 0), E_INVALIDARG);
  EXPECT_EQ(PathCreateFromUrlW(nullptr, buffer, &size, 0), E_INVALIDARG);
  EXPECT_EQ(UrlGetPartW(nullptr, buffer, &size, URL_PART_SCHEME, 0), E_INVALIDARG);
  size = 0;
  EXPECT_EQ(UrlEscapeW(u"a", buffer, &size, 0), E_INVALIDARG);
  EXPECT_EQ(UrlCanonicalizeW(u"http://h/", buffer, &size, 0), E_INVALIDARG);
  EXPECT_EQ(size, 0u);
}

// A result that does not fit leaves the buffer as it was and asks for the
// size it needs; one that just fits is written with its terminator.
TEST(UrlBuffers, TooSmallAndExact) {
  struct Case {
    const char* name;
    HRESULT (*call)(LPWSTR, DWORD*);
    std::u16string result;
  };
  const Case cases[] = {
      {"UrlEscapeW", [](LPWSTR out, DWORD* size) { return UrlEscapeW(u"a b", out, size, 0); }, u"a%20b"},
      {"UrlCanonicalizeW", [](LPWSTR out, DWORD* size) { return UrlCanonicalizeW(u"http://h", out, size, 0); },
       u"http://h/"},
      {"UrlCombineW", [](LPWSTR out, DWORD* size) { return UrlCombineW(u"http://h/", u"a", out, size, 0); },
       u"http://h/a"},
      {"UrlUnescapeW",
       [](LPWSTR out, DWORD* size) {
         char16_t url[] = u"a%20b";
         return UrlUnescapeW(url, out, size, 0);
       },
       u"a b"},
      {"UrlCreateFromPathW", [](LPWSTR out, DWORD* size) { return UrlCreateFromPathW(u"C:\\a", out, size, 0); },
       u"file:///C:/a"},
      {"PathCreateFromUrlW", [](LPWSTR out, DWORD* size) { return PathCreateFromUrlW(u"file:///C:/abc", out, size, 0); },
       u"C:\\abc"},
      {"UrlGetPartW",
       [](LPWSTR out, DWORD* size) { return UrlGetPartW(u"http://host/", out, size, URL_PART_HOSTNAME, 0); }, u"host"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto needed = static_cast<DWORD>(c.result.size() + 1);
    std::u16string buffer(needed, u'#');
    DWORD size = needed - 1;
    EXPECT_EQ(c.call(buffer.data(), &size), E_POINTER);
    EXPECT_EQ(size, needed);
    EXPECT_EQ(buffer, std::u16string(needed, u'#'));

    size = needed;
    EXPECT_EQ(c.call(buffer.data(), &size), S_OK);
    EXPECT_EQ(size, needed - 1);
    EXPECT_EQ(buffer, c.result + u'\0');
  }
}

TEST(UrlBuffers, CombineMeasuresWithoutABuffer) {
  DWORD size = 0;
  EXPECT_EQ(UrlCombineW(u"http://h/", u"a", nullptr, &size, 0), E_POINTER);
  EXPECT_EQ(size, 11u);
}

TEST(UrlUnescapeW, InPlace) {
  char16_t url[] = u"a%20b%zz?c%20";
  EXPECT_EQ(UrlUnescapeW(url, nullptr, nullptr, URL_UNESCAPE_INPLACE), S_OK);
  EXPECT_EQ(std::u16string(url), u"a b%zz?c ");
  char16_t kept[] = u"a%20b?c%20";
  EXPECT_EQ(UrlUnescapeW(kept, nullptr, nullptr, URL_UNESCAPE_INPLACE | URL_DONT_UNESCAPE_EXTRA_INFO), S_OK);
  EXPECT_EQ(std::u16string(kept), u"a b?c%20");
}

}  // namespace

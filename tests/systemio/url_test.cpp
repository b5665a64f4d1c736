/*
 * Checks URL helpers by feeding them literal texts and comparing the exact strings, flags and
 * exceptions that come back. The first group exercises functions whose text results turn empty
 * once they outgrow a fixed buffer, and which take a null pointer as empty text. The later groups
 * exercise a parser, seen through GetPath, and a composer, seen through ReplaceProtocol, which
 * first parses the old URL and then builds the new one. Those two raise a COM error on null
 * instead. Most tests walk a table of inputs and expected results, and the limit tests come in
 * pairs, one length that passes and the next that fails.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quvutils/com_error.h"
#include "quvutils/systemio/url.h"
#include "quvutils/unicode.h"

namespace {

namespace URL = SystemIO::URL;

// A text of `count` copies of `c`.
std::u16string Repeat(size_t count, char16_t c = u'a') { return std::u16string(count, c); }

// ---------------------------------------------------------------------------
// Wrappers over the platform's URL functions

struct TextCase {
  std::u16string input;
  std::u16string expected;
};

// Escape turns the percent sign into %25, while EscapeSpaces touches spaces alone and keeps '%c'
// as it stands. The flag decides whether EscapeSpaces stops at the '?': with true, 'd e#f g' keeps
// its spaces. Escape leaves the text after '?' alone with either value.
TEST(UrlWrappers, Escape) {
  EXPECT_EQ(URL::Escape(u"http://h/a b%c?d e", false), u"http://h/a%20b%25c?d e");
  EXPECT_EQ(URL::Escape(u"http://h/a b%c?d e", true), u"http://h/a%20b%25c?d e");
  EXPECT_EQ(URL::EscapeSpaces(u"http://h/a b%c?d e#f g", false), u"http://h/a%20b%c?d%20e#f%20g");
  EXPECT_EQ(URL::EscapeSpaces(u"http://h/a b%c?d e#f g", true), u"http://h/a%20b%c?d e#f g");
}

// With true as the flag the text from '?' on stays encoded, so '%20' before it is decoded and the
// one after it is kept. The final comparison with the source matters because the function gets a
// pointer into the caller's string.
TEST(UrlWrappers, UnescapeLeavesTheCallersTextAlone) {
  const std::u16string url = u"http://h/a%20b?c%20d";
  EXPECT_EQ(URL::Unescape(url.c_str(), false), u"http://h/a b?c d");
  EXPECT_EQ(URL::Unescape(url.c_str(), true), u"http://h/a b?c%20d");
  EXPECT_EQ(url, u"http://h/a%20b?c%20d");
  // An escaped NUL is part of the result, not its end.
  EXPECT_EQ(URL::Unescape(u"a%00b", false), std::u16string(u"a\0b", 3));
}

// The last segment of the base is dropped before the relative text is applied: 'C:/a/b' with
// '..\c' loses 'b', then 'a', and gives 'C:/c'. A fragment alone keeps the whole base, query
// included. A plain drive path as base yields a file URL.
TEST(UrlWrappers, Combine) {
  const std::vector<std::pair<std::u16string, TextCase>> cases = {
      {u"http://a/b/c/d;p?q", {u"../g", u"http://a/b/g"}},
      {u"http://a/b/c/d;p?q", {u"#s", u"http://a/b/c/d;p?q#s"}},
      {u"file:///C:/a/b", {u"..\\c", u"file:///C:/c"}},
      {u"C:\\a\\b", {u"c", u"file:///C:/a/c"}},
  };
  for (const auto& [base, c] : cases) EXPECT_EQ(URL::Combine(base.c_str(), c.input.c_str()), c.expected);
}

// Canonicalize works in place, so its return value is the only sign of failure. On success '/a/..'
// folds away and the space is escaped.
TEST(UrlWrappers, CanonicalizeReplacesTheUrlOnlyOnSuccess) {
  std::u16string url = u"http://h/a/../b c";
  EXPECT_TRUE(URL::Canonicalize(url));
  EXPECT_EQ(url, u"http://h/b%20c");

  // Escaping makes it 2085 characters: too long for the buffer.
  const std::u16string too_long = u"http://h/" + Repeat(2072) + u" b";
  // The input itself is 9 + 2072 + 2 = 2083 characters and would fit; the two characters that
  // '%20' adds push it over. The untouched text afterwards shows that no half-written result
  // reaches the caller.
  url = too_long;
  EXPECT_FALSE(URL::Canonicalize(url));
  EXPECT_EQ(url, too_long);
}

// FromFilePath passes a text that is already a URL through unchanged, and escapes '#' as '%23' so
// that it cannot be taken for the start of a fragment. In the other direction a server name
// becomes a UNC path, 'localhost' is dropped, and a URL of another scheme gives the empty string.
TEST(UrlWrappers, FilePaths) {
  const std::vector<TextCase> to_url = {
      {u"C:\\a b\\c#d.txt", u"file:///C:/a%20b/c%23d.txt"},
      {u"\\\\server\\share\\x", u"file://server/share/x"},
      {u"/tmp/a b.txt", u"file:///tmp/a%20b.txt"},
      {u"http://h/x", u"http://h/x"},
  };
  // The four inputs have different lengths (14, 16, 12 and 10), so the printed size tells which
  // row failed.
  for (const auto& c : to_url) EXPECT_EQ(URL::FromFilePath(c.input.c_str()), c.expected) << c.input.size();

  const std::vector<TextCase> to_path = {
      {u"file:///C:/a%20b/c.txt", u"C:\\a b\\c.txt"},
      {u"file://server/share/x", u"\\\\server\\share\\x"},
      {u"file:///tmp/a%20b.txt", u"/tmp/a b.txt"},
      {u"file://localhost/tmp/x", u"/tmp/x"},
      {u"http://h/x", u""},
  };
  for (const auto& c : to_path) EXPECT_EQ(URL::ToFilePath(c.input.c_str()), c.expected);
}

// The second path holds '#' and '%', which have a meaning of their own in URLs. It comes back
// intact only if both directions treat them alike. The bare root covers the shortest absolute
// path.
TEST(UrlWrappers, NativePathsMakeTheRoundTrip) {
  for (const std::u16string path : {u"/tmp/a b.txt", u"/home/u/x#1%2.txt", u"/"}) {
    const std::u16string url = URL::FromFilePath(path.c_str());
    EXPECT_TRUE(URL::IsFilePath(url.c_str())) << url.size();
    EXPECT_EQ(URL::ToFilePath(url.c_str()), path);
  }
}

// The scheme comes back in lower case, but the host keeps the case it was written in.
TEST(UrlWrappers, Parts) {
  const char16_t* url = u"HTTP://user:pw@Host:8080/dir/file.htm?q#f";
  EXPECT_EQ(URL::GetProtocol(url), u"http");
  EXPECT_EQ(URL::GetHostName(url), u"Host");
  EXPECT_EQ(URL::GetUserNameW(url), u"user");
  EXPECT_EQ(URL::GetPassword(url), u"pw");
  EXPECT_EQ(URL::GetPortNumber(url), 8080);

  EXPECT_EQ(URL::GetUserNameW(u"http://h/"), u"");
  // Zero stands both for a missing port and for a colon without digits, so callers cannot tell the
  // two apart, nor learn the scheme's default from it.
  EXPECT_EQ(URL::GetPortNumber(u"http://h/"), 0);
  EXPECT_EQ(URL::GetPortNumber(u"http://h:/"), 0);
  // Reading stops at the first character that is no digit, so '12x' counts as 12.
  EXPECT_EQ(URL::GetPortNumber(u"http://h:12x/"), 12);
  // A number too large for 32 bits is held at INT32_MAX and does not wrap around.
  EXPECT_EQ(URL::GetPortNumber(u"http://h:99999999999/"), INT32_MAX);
  EXPECT_EQ(URL::GetHostName(u"unknown://h/"), u"");
}

TEST(UrlWrappers, Tests) {
  struct Case {
    const char16_t* url;
    bool valid, file, directory, query;
  };
  const Case cases[] = {
      {u"http://h/", true, false, true, false},
      {u"http://h/a?q", true, false, false, true},
      {u"file:///C:/a/", true, true, true, false},
      {u"about:blank", true, false, false, false},
      {u"C:\\a", false, false, false, false},
      {u"", false, false, false, false},
      {nullptr, false, false, false, false},
  };
  // A drive path such as 'C:\a' is not valid here, though FromFilePath accepts it. Null gives
  // false for all four questions, as the empty text does.
  for (const auto& c : cases) {
    EXPECT_EQ(URL::IsValid(c.url), c.valid);
    EXPECT_EQ(URL::IsFilePath(c.url), c.file);
    EXPECT_EQ(URL::IsDirectory(c.url), c.directory);
    EXPECT_EQ(URL::HasQuery(c.url), c.query);
  }
}

// Null must not crash or throw in these functions, unlike in GetPath and ReplaceProtocol.
// FromFilePath still writes its scheme, so its result is 'file:' and not empty. Combine with a
// null base returns the absolute second text.
TEST(UrlWrappers, NullTextsCountAsEmpty) {
  EXPECT_EQ(URL::Escape(nullptr, false), u"");
  EXPECT_EQ(URL::Unescape(nullptr, true), u"");
  EXPECT_EQ(URL::FromFilePath(nullptr), u"file:");
  EXPECT_EQ(URL::ToFilePath(nullptr), u"");
  EXPECT_EQ(URL::GetProtocol(nullptr), u"");
  EXPECT_EQ(URL::Combine(nullptr, u"http://h/a"), u"http://h/a");
}

// Results of 2083 characters fit the buffer, longer ones give the empty
// string: never a cut text.
TEST(UrlWrappers, ResultsPastTheBufferGiveTheEmptyString) {
  const std::u16string fits = u"http://h/" + Repeat(2074);
  EXPECT_EQ(URL::Escape(fits.c_str(), false), fits);
  EXPECT_EQ(URL::Escape((fits + u" ").c_str(), false), u"");
  // The length of the result decides, not that of the input: 9 + 2073 + 1 is 2083, but the escaped
  // space makes it 2085.
  EXPECT_EQ(URL::EscapeSpaces((u"http://h/" + Repeat(2073) + u" ").c_str(), true), u"");

  // This base has 9 + 2063 + 1 = 2073 characters and ends in a slash, so nothing of it is dropped.
  // Ten more characters fit and eleven do not.
  const std::u16string directory = u"http://h/" + Repeat(2063) + u"/";
  EXPECT_EQ(URL::Combine(directory.c_str(), u"bbbbbbbbbb").size(), 2083u);
  EXPECT_EQ(URL::Combine(directory.c_str(), u"bbbbbbbbbbb"), u"");

  EXPECT_EQ(URL::FromFilePath((u"C:\\" + Repeat(2072)).c_str()).size(), 2083u);
  EXPECT_EQ(URL::FromFilePath((u"C:\\" + Repeat(2073)).c_str()), u"");

  // File paths have a much smaller limit than URLs: 3 + 256 = 259 characters pass, one more gives
  // the empty string. That matches the Windows MAX_PATH of 260, which counts the terminator.
  EXPECT_EQ(URL::ToFilePath((u"file:///C:/" + Repeat(256)).c_str()).size(), 259u);
  EXPECT_EQ(URL::ToFilePath((u"file:///C:/" + Repeat(257)).c_str()), u"");
  EXPECT_EQ(URL::GetHostName((u"http://" + Repeat(2084) + u"/").c_str()), u"");
}

// ---------------------------------------------------------------------------
// Query strings

TEST(UrlQueryString, FromTheFirstQuestionMarkOrHash) {
  // Whichever of the two marks comes first starts the query string, and the mark belongs to it. A
  // lone '?' is therefore a query string of one character.
  const std::vector<TextCase> cases = {
      {u"http://h/p?a=1#x", u"?a=1#x"},
      {u"http://h/p#x?a=1", u"#x?a=1"},
      {u"http://h/p?", u"?"},
      {u"http://h/p", u""},
      {u"", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(URL::GetQueryString(c.input.c_str()), c.expected);
    std::u16string url = c.input;
    URL::DeleteQueryString(url);
    // What DeleteQueryString leaves and what GetQueryString returned must add up to the input, so
    // both have to cut at the same place.
    EXPECT_EQ(url + c.expected, c.input);
  }
  EXPECT_EQ(URL::GetQueryString(nullptr), u"");
}

// ---------------------------------------------------------------------------
// The library's own parser: GetPath

TEST(UrlGetPath, FindsThePathComponent) {
  // In file URLs '#' and '?' stay part of the path, while in http URLs '?' ends it. The mailto and
  // news rows have no path at all. Two '@' signs in the authority, or a password without a user
  // name, fail the parse.
  const std::vector<TextCase> cases = {
      {u"http://user:pw@host:8080/dir/file.htm?q#f", u"/dir/file.htm"},
      {u"http://host/a/b?x=1", u"/a/b"},
      {u"http://host", u""},
      {u"http://host/", u"/"},
      {u"file:///C:/a#b", u"/C:/a#b"},
      {u"file:C:/a?b", u"C:/a?b"},
      {u"http:/a/b", u"/a/b"},
      {u"http://[::1]:8080/x", u"/x"},
      {u"http://h#x/y", u"/y"},  // '#' ends no authority
      {u"ftp://h:21/x;type=i", u"/x;type=i"},
      {u"mailto:name@host", u""},
      {u"news:comp.lang", u""},
      // Texts that do not parse.
      {u"host/path", u""},
      {u"mailto://x", u""},
      {u"http://a@b@c/x", u""},
      {u"http://h:1:2/x", u"/x"},  // the port is read up to '/' and its leading digits count
      {u"http://u@h:1@x/", u""},
      {u"http://:pw@h/x", u""},
      {u"", u""},
  };
  // An empty result has two meanings, a URL without a path or a text that does not parse, so it
  // cannot serve as a validity check.
  for (const auto& c : cases) EXPECT_EQ(URL::GetPath(c.input.c_str()), c.expected);
}

// One component past its limit empties the result even when the path itself is short. The longest
// accepted are 32 characters for the scheme, 128 for the user name and 256 for the host.
TEST(UrlGetPath, ComponentsPastTheirLimitsFailTheParse) {
  EXPECT_EQ(URL::GetPath((u"http://" + Repeat(256) + u"/x").c_str()), u"/x");
  EXPECT_EQ(URL::GetPath((u"http://" + Repeat(257) + u"/x").c_str()), u"");
  EXPECT_EQ(URL::GetPath((u"http://" + Repeat(128) + u"@h/x").c_str()), u"/x");
  EXPECT_EQ(URL::GetPath((u"http://" + Repeat(129) + u"@h/x").c_str()), u"");
  EXPECT_EQ(URL::GetPath((u"http://u:" + Repeat(129) + u"@h/x").c_str()), u"");
  EXPECT_EQ(URL::GetPath((Repeat(32) + u"://h/x").c_str()), u"/x");
  EXPECT_EQ(URL::GetPath((Repeat(33) + u"://h/x").c_str()), u"");
  // The leading slash counts: 1 + 2047 is the accepted 2048. The query below is measured the same
  // way, with its '?'.
  EXPECT_EQ(URL::GetPath((u"http://h/" + Repeat(2047)).c_str()).size(), 2048u);
  EXPECT_EQ(URL::GetPath((u"http://h/" + Repeat(2048)).c_str()), u"");
  EXPECT_EQ(URL::GetPath((u"http://h/x?" + Repeat(2047)).c_str()), u"/x");
  EXPECT_EQ(URL::GetPath((u"http://h/x?" + Repeat(2048)).c_str()), u"");
}

// The record keeps 16 bits of a port, whatever its digits: a larger
// number fails nothing, and the port it stands for is never shown.
TEST(UrlGetPath, PortsOfAnySizeLeaveTheParseStanding) {
  for (const char16_t* url : {u"http://h:65535/x", u"http://h:65536/x", u"http://h:99999/x",
                              u"http://h:99999999999999999999/x", u"http://u:p@h:123456/x"}) {
    EXPECT_EQ(URL::GetPath(url), u"/x") << QuvUtils::Unicode::Utf16ToUtf8(url);
    // ReplaceProtocol gives the empty string when the parse fails, so any other result confirms
    // that the port was accepted.
    EXPECT_NE(URL::ReplaceProtocol(url, u"https"), u"") << QuvUtils::Unicode::Utf16ToUtf8(url);
  }
  EXPECT_EQ(URL::ReplaceProtocol(u"http://h:99999/x", u"https"), u"https://h/x");
}

// ---------------------------------------------------------------------------
// The library's own composer: ReplaceProtocol

TEST(UrlReplaceProtocol, RebuildsTheUrl) {
  struct Case {
    std::u16string url, scheme, expected;
  };
  // The new scheme is copied as spelled and need not be a known one. User name and password are
  // carried over, while the 8080 of the source does not appear in the results. With mailto only a
  // colon follows the scheme; an empty scheme drops the separator too. A scheme of 33 characters,
  // or a source without one, gives the empty string.
  const std::vector<Case> cases = {
      {u"http://host:8080/a?b", u"https", u"https://host/a?b"},
      {u"http://host/a", u"HTTPS", u"HTTPS://host/a"},
      {u"ftp://u:p@h/x", u"http", u"http://u:p@h/x"},
      {u"ftp://u@h/x", u"http", u"http://u@h/x"},
      {u"http://h", u"mailto", u"mailto:h"},
      {u"http://h/x", u"abc", u"abc://h/x"},
      {u"http://h/x", u"socks", u"socks://h/x"},
      {u"mailto:name@host", u"http", u"http://name@host"},
      {u"http://[::1]:8080/x", u"ftp", u"ftp://[::1]/x"},
      {u"http://h/x", u"", u"h/x"},
      {u"http://h/x", Repeat(32, u's'), Repeat(32, u's') + u"://h/x"},
      {u"http://h/x", Repeat(33, u's'), u""},
      {u"host/path", u"https", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(URL::ReplaceProtocol(c.url.c_str(), c.scheme.c_str()), c.expected);
}

// The port of the new scheme's default is dropped, any other is written.
TEST(UrlReplaceProtocol, WritesPortsThatDifferFromTheDefault) {
  EXPECT_EQ(URL::ReplaceProtocol(u"https://h:443/x", u"http"), u"http://h/x");
  EXPECT_EQ(URL::ReplaceProtocol(u"socks://h/x", u"socks"), u"socks://h/x");
}

TEST(UrlReplaceProtocol, ResultsPastTheComposerBufferGiveTheEmptyString) {
  // 'https://h', a path of 2048 and a query of 26: 2083 characters.
  const std::u16string path = u"/" + Repeat(2047);
  const std::u16string extra = u"?" + Repeat(25);
  // This source has 8 + 2048 + 26 = 2082 characters and each component is within the parser's
  // limits, so a failure below comes from composing and not from parsing.
  const std::u16string url = u"http://h" + path + extra;
  EXPECT_EQ(URL::ReplaceProtocol(url.c_str(), u"https").size(), 2083u);
  // 'gopher' is one letter longer than 'https', which makes 2084 characters.
  EXPECT_EQ(URL::ReplaceProtocol(url.c_str(), u"gopher"), u"");
}

TEST(UrlNullArguments, RaiseComErrorWithEFail) {
  // The unary plus turns each lambda into a plain function pointer. Without it the three would
  // have different types and the braced list could not be deduced.
  for (auto call : {+[] { URL::GetPath(nullptr); }, +[] { URL::ReplaceProtocol(nullptr, u"http"); },
                    +[] { URL::ReplaceProtocol(u"http://h/", nullptr); }}) {
    try {
      call();
      // This records a failure without throwing, so the remaining calls are still tried.
      ADD_FAILURE() << "no exception";
    } catch (const QuvUtils::ComError& error) {
      EXPECT_EQ(error.Error(), E_FAIL);
      EXPECT_STREQ(error.what(), "COM error 0x80004005 (E_FAIL)");
    }
  }
}

// The message always starts with the code in eight hexadecimal digits, and a name follows only for
// codes the class knows. Reading it through std::exception checks that a general handler gets the
// same text.
TEST(ComError, CarriesTheCode) {
  const QuvUtils::ComError known(E_INVALIDARG);
  const std::exception& base = known;
  EXPECT_STREQ(base.what(), "COM error 0x80070057 (E_INVALIDARG)");
  // The cast is needed because the literal is unsigned and too large for the signed HRESULT.
  const QuvUtils::ComError other(static_cast<HRESULT>(0x8003001Du));
  EXPECT_EQ(other.Error(), static_cast<HRESULT>(0x8003001Du));
  EXPECT_STREQ(other.what(), "COM error 0x8003001D");
}

}  // namespace

// The shell's URL functions against the platform's answers: the tables in
// data/ hold them for one function each, the tables below add answers for
// inputs the data files leave out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/reference_table.h"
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
Answer Unescape(std::u16string url, DWORD flags) {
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

TEST(UrlCombineW, AnswersAsThePlatform) {
  for (const Row& row : Table("UrlCombineW"))
    ExpectRow(Combine(row.Text("base"), row.Text("relative"), row.Number("flags")), row);
}

TEST(UrlCanonicalizeW, AnswersAsThePlatform) {
  for (const Row& row : Table("UrlCanonicalizeW")) ExpectRow(Canonicalize(row.Text("url"), row.Number("flags")), row);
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

}  // namespace

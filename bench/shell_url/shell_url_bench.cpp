// The URL functions on URLs of everyday shape, and the library operations
// built on them. Each call writes into a URL buffer of its own, as callers do.
#include <benchmark/benchmark.h>

#include <string>

#include "quvutils/platform/shell_path.h"
#include "quvutils/platform/shell_url.h"
#include "quvutils/systemio/url.h"

namespace {

// Gives the parser a user, a port, dot segments, a query and a fragment, with a raw space in both
// the path and the query.
constexpr char16_t kUrl[] = u"http://user@www.example.com:8080/docs/guide/../reference/./index page.html?lang=en&q=a b#top";
constexpr char16_t kBase[] = u"http://www.example.com/docs/guide/chapter1/intro.html?x=1";
// The space and the "#" are legal in a file name but must be escaped in a URL, where a bare "#"
// would start the fragment. kFileUrl below is this same path with them as %20 and %23.
constexpr char16_t kPath[] = u"C:\\Users\\someone\\Documents\\Reports 2024\\q3 #2\\summary.docx";
constexpr char16_t kFileUrl[] = u"file:///C:/Users/someone/Documents/Reports%202024/q3%20%232/summary.docx";

// Taking the lambda by its own type lets the compiler inline it, so the loop adds little to the
// call being measured.
template <typename Call>
void RunIntoBuffer(benchmark::State& state, Call call) {
  char16_t out[INTERNET_MAX_URL_LENGTH];
  for (auto _ : state) {
    // The size goes in as the capacity and comes back as the length written. It is set anew each
    // round, or the second call would be offered only as much room as the first result took.
    DWORD size = INTERNET_MAX_URL_LENGTH;
    benchmark::DoNotOptimize(call(out, &size));
    benchmark::ClobberMemory();
  }
}

// Characters of input per second, so that the URL functions compare with
// the path function that does the same kind of work on a path.
void CountCharacters(benchmark::State& state, size_t characters) {
  // A rate per character lets inputs of different length be compared; the benchmarks that skip
  // this call report time alone.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * characters));
}

// The anchor: a path of everyday shape with dot segments.
constexpr char16_t kDeepPath[] = u"C:\\Users\\someone\\Documents\\Projects\\..\\Reports\\.\\2024\\q3\\summary.final.docx";

void BM_PathCanonicalizeW(benchmark::State& state) {
  char16_t out[MAX_PATH];
  for (auto _ : state) {
    benchmark::DoNotOptimize(PathCanonicalizeW(out, kDeepPath));
    benchmark::ClobberMemory();
  }
  CountCharacters(state, std::char_traits<char16_t>::length(kDeepPath));
}
BENCHMARK(BM_PathCanonicalizeW);

// The path folds from "/docs/guide/../reference/./" to "/docs/reference/", and its space becomes
// %20.
void BM_UrlCanonicalizeW(benchmark::State& state) {
  RunIntoBuffer(state, [](LPWSTR out, DWORD* size) { return UrlCanonicalizeW(kUrl, out, size, URL_ESCAPE_UNSAFE); });
  CountCharacters(state, std::char_traits<char16_t>::length(kUrl));
}
BENCHMARK(BM_UrlCanonicalizeW);

// The flag has percent signs escaped as well; kUrl holds none, so it changes nothing in this
// result.
void BM_UrlEscapeW(benchmark::State& state) {
  RunIntoBuffer(state, [](LPWSTR out, DWORD* size) { return UrlEscapeW(kUrl, out, size, URL_ESCAPE_PERCENT); });
}
BENCHMARK(BM_UrlEscapeW);

constexpr char16_t kRelative[] = u"../../api/v2/list?page=3";

void BM_UrlCombineW(benchmark::State& state) {
  RunIntoBuffer(state, [](LPWSTR out, DWORD* size) { return UrlCombineW(kBase, kRelative, out, size, 0); });
  // Both inputs are read, so both count: 57 + 24 = 81 characters a call.
  CountCharacters(state, std::char_traits<char16_t>::length(kBase) + std::char_traits<char16_t>::length(kRelative));
}
BENCHMARK(BM_UrlCombineW);

void BM_UrlCreateFromPathW(benchmark::State& state) {
  RunIntoBuffer(state, [](LPWSTR out, DWORD* size) { return UrlCreateFromPathW(kPath, out, size, 0); });
}
BENCHMARK(BM_UrlCreateFromPathW);

void BM_PathCreateFromUrlW(benchmark::State& state) {
  // The result is a path, so this keeps a loop of its own with a MAX_PATH buffer in place of
  // RunIntoBuffer's larger one. The size is reset each round for the same reason as there.
  char16_t out[MAX_PATH];
  for (auto _ : state) {
    DWORD size = MAX_PATH;
    benchmark::DoNotOptimize(PathCreateFromUrlW(kFileUrl, out, &size, 0));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PathCreateFromUrlW);

void BM_UrlGetPartW_Host(benchmark::State& state) {
  RunIntoBuffer(state, [](LPWSTR out, DWORD* size) { return UrlGetPartW(kUrl, out, size, URL_PART_HOSTNAME, 0); });
}
BENCHMARK(BM_UrlGetPartW_Host);

void BM_URL_GetPath(benchmark::State& state) {
  // The result is returned and not written to a caller's buffer, so DoNotOptimize is enough
  // without ClobberMemory.
  for (auto _ : state) benchmark::DoNotOptimize(SystemIO::URL::GetPath(kUrl));
}
BENCHMARK(BM_URL_GetPath);

void BM_URL_ReplaceProtocol(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(SystemIO::URL::ReplaceProtocol(kUrl, u"https"));
}
BENCHMARK(BM_URL_ReplaceProtocol);

void BM_URL_FromFilePath(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(SystemIO::URL::FromFilePath(kPath));
}
BENCHMARK(BM_URL_FromFilePath);

}  // namespace

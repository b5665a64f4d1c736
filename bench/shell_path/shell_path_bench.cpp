// The path functions on paths of everyday shape: canonical forms, joins,
// relative paths, matching and the split rule, and the library operations
// built on them. Each call works on a path buffer of its own, as callers do.
#include <benchmark/benchmark.h>

#include <string>

#include "quvutils/platform/shell_path.h"
#include "quvutils/systemio/path.h"

namespace {

// Two segments cancel when this is made canonical: "Projects\.." goes and ".\" is dropped, which
// leaves "C:\Users\someone\Documents\Reports\2024\q3\summary.final.docx". BM_Compare sets it
// against that same path in other letter case.
constexpr char16_t kDeepPath[] = u"C:\\Users\\someone\\Documents\\Projects\\..\\Reports\\.\\2024\\q3\\summary.final.docx";
constexpr char16_t kFolder[] = u"C:\\Users\\someone\\Documents\\Reports\\2024";
constexpr char16_t kTarget[] = u"C:\\Users\\someone\\Pictures\\Holidays\\2023\\beach.jpg";

void BM_PathCanonicalizeW(benchmark::State& state) {
  char16_t out[MAX_PATH];
  for (auto _ : state) {
    benchmark::DoNotOptimize(PathCanonicalizeW(out, kDeepPath));
    // DoNotOptimize keeps just the return value alive; this makes the compiler treat the
    // characters written to the buffer as used too.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PathCanonicalizeW);

void BM_PathAppendW(benchmark::State& state) {
  char16_t path[MAX_PATH];
  for (auto _ : state) {
    // PathAppendW edits the buffer in place, so each round starts from a fresh copy, terminator
    // included (the + 1). Without it the second round would start from "...\2025\plan.xlsx" and
    // the path would grow. The copy is part of the measured time.
    std::char_traits<char16_t>::copy(path, kFolder, std::char_traits<char16_t>::length(kFolder) + 1);
    benchmark::DoNotOptimize(PathAppendW(path, u"..\\2025\\plan.xlsx"));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PathAppendW);

void BM_PathRelativePathToW(benchmark::State& state) {
  char16_t out[MAX_PATH];
  for (auto _ : state) {
    // The directory attribute makes "2024" count as a folder to climb out of. The common part is
    // "C:\Users\someone", so the answer is "..\..\..\Pictures\Holidays\2023\beach.jpg".
    benchmark::DoNotOptimize(
        PathRelativePathToW(out, kFolder, FILE_ATTRIBUTE_DIRECTORY, kTarget, FILE_ATTRIBUTE_NORMAL));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PathRelativePathToW);

// The patterns are tried without regard to case. "*.txt" and "*.pdf" fail before "*.doc?" matches,
// its "?" taking the final X.
void BM_PathMatchSpecW(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(PathMatchSpecW(u"Summary.Final.DOCX", u"*.txt;*.pdf;*.doc?;*.xls*"));
}
BENCHMARK(BM_PathMatchSpecW);

void BM_SplitPath(benchmark::State& state) {
  // The parts come out as "C:", "\Users\someone\Pictures\Holidays\2023\", "beach" and ".jpg".
  char16_t drive[_MAX_DRIVE], dir[_MAX_DIR], name[_MAX_FNAME], ext[_MAX_EXT];
  for (auto _ : state) {
    benchmark::DoNotOptimize(_wsplitpath_s(kTarget, drive, _MAX_DRIVE, dir, _MAX_DIR, name, _MAX_FNAME, ext, _MAX_EXT));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SplitPath);

void BM_Combine(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(SystemIO::Path::Combine(kFolder, u"plan", u"xlsx"));
}
BENCHMARK(BM_Combine);

void BM_GetRelativePath(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(SystemIO::Path::GetRelativePath(kFolder, kTarget));
}
BENCHMARK(BM_GetRelativePath);

void BM_SplitTopFolder(benchmark::State& state) {
  std::u16string top, rest;
  for (auto _ : state) benchmark::DoNotOptimize(SystemIO::Path::SplitTopFolder(kTarget, top, rest));
}
BENCHMARK(BM_SplitTopFolder);

void BM_Compare(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(SystemIO::Path::Compare(kDeepPath, u"c:\\users\\SOMEONE\\documents\\reports\\2024\\Q3\\summary.final.docx"));
}
BENCHMARK(BM_Compare);

}  // namespace

// Parsing long command lines, and splitting and joining long texts: each
// is measured at several sizes so that the complexity fit shows whether the
// time grows faster than the text.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "quvutils/cmdline.h"

namespace {

// Text lengths in UTF-16 units: 512 Ki units are a command line of 1 MiB.
void Sizes(benchmark::internal::Benchmark* benchmark) {
  for (const int64_t units : {64 << 10, 256 << 10, 512 << 10, 1 << 20, 4 << 20}) benchmark->Arg(units);
}

// File names, switches with and without parameters, quoted stretches, and
// a few hundred distinct switch names that repeat.
std::u16string MixedCommandLine(int64_t units) {
  std::u16string text;
  for (int i = 0; static_cast<int64_t>(text.size()) < units; ++i) {
    const std::u16string n(1, static_cast<char16_t>(u'a' + i % 26));
    switch (i % 5) {
      case 0: text += u"report" + n + u".txt "; break;
      case 1: text += u"/Out" + n + std::u16string(1, static_cast<char16_t>(u'A' + i % 13)) + u":\"C:\\My Files\\" + n + u".dat\" "; break;
      case 2: text += u"-v "; break;
      case 3: text += u"\"C:\\Program Files\\App " + n + u"\\data.bin\" "; break;
      default: text += u"/d:key" + n + u"=value,other ";
    }
  }
  text.resize(static_cast<size_t>(units));
  return text;
}

// Every token a distinct switch: the table grows with the text.
std::u16string DistinctSwitches(int64_t units) {
  std::u16string text;
  for (int i = 0; static_cast<int64_t>(text.size()) < units; ++i) {
    std::u16string number;
    for (int v = i; v > 0 || number.empty(); v /= 26) number += static_cast<char16_t>(u'a' + v % 26);
    text += u"/s" + number + u":p ";
  }
  text.resize(static_cast<size_t>(units));
  return text;
}

void ParseEach(benchmark::State& state, const std::u16string& text) {
  QuvUtils::CommandLine commandLine;
  for (auto _ : state) {
    commandLine.SetCommandLine(text.c_str(), false);
    benchmark::DoNotOptimize(commandLine.FileNames().data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size() * sizeof(char16_t)));
  state.SetComplexityN(static_cast<int64_t>(text.size()));
}

void BM_ParseMixed(benchmark::State& state) { ParseEach(state, MixedCommandLine(state.range(0))); }
BENCHMARK(BM_ParseMixed)->Apply(Sizes)->Complexity()->Unit(benchmark::kMillisecond);

void BM_ParseDistinctSwitches(benchmark::State& state) { ParseEach(state, DistinctSwitches(state.range(0))); }
BENCHMARK(BM_ParseDistinctSwitches)->Apply(Sizes)->Complexity(benchmark::oNLogN)->Unit(benchmark::kMillisecond);

// One unclosed quote: a single token the length of the text.
void BM_ParseOneQuotedToken(benchmark::State& state) {
  std::u16string text(static_cast<size_t>(state.range(0)), u'x');
  text.front() = u'"';
  ParseEach(state, text);
}
BENCHMARK(BM_ParseOneQuotedToken)->Apply(Sizes)->Complexity()->Unit(benchmark::kMillisecond);

void BM_SplitThenJoin(benchmark::State& state) {
  const std::u16string text = MixedCommandLine(state.range(0));
  for (auto _ : state) {
    const std::vector<std::u16string> parts = QuvUtils::String::Split(text.c_str(), u" :,\"");
    const std::u16string joined = QuvUtils::String::Join(parts, u"|");
    benchmark::DoNotOptimize(joined.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size() * sizeof(char16_t)));
  state.SetComplexityN(static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_SplitThenJoin)->Apply(Sizes)->Complexity()->Unit(benchmark::kMillisecond);

}  // namespace

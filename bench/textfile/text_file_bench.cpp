// Reading and writing a 128 MiB UTF-8 text line by line in a process with
// one thread: the text files against the standard streams doing the same
// work (getline, then the same UTF-8 to UTF-16 converter; writing the UTF-8
// lines) and against one pwrite per line.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "quvutils/streams.h"
#include "textfile/text_fixture.h"

// After the library's headers: <fcntl.h> defines LOCK_WRITE.
#include <fcntl.h>
#include <unistd.h>

namespace {

using QuvBench::kTextSize;
using QuvBench::TextFixture;

void BM_ReadString(benchmark::State& state) { QuvBench::ReadLinesWithTextFile(state); }

void BM_GetlineThenConvert(benchmark::State& state) { QuvBench::ReadLinesWithGetline(state); }

void BM_WriteString(benchmark::State& state) {
  const TextFixture& fixture = TextFixture::Get();
  for (auto _ : state) {
    COUnicodeFile writer(fixture.WideOutPath().c_str(), CUnicodeFile::Utf8, CP_UTF8, false);
    for (const std::u16string& line : fixture.Utf16Lines()) writer.WriteString(line.c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTextSize));
}

// The same writer over a stream that gathers its writes, as std::ofstream
// gathers its own: one system call per 64 KiB instead of one per line.
void BM_WriteStringBuffered(benchmark::State& state) {
  const TextFixture& fixture = TextFixture::Get();
  for (auto _ : state) {
    QuvUtils::Stream file = QuvUtils::FileStream::Create(fixture.WideOutPath().c_str());
    QuvUtils::Stream buffered = QuvUtils::BufferedStream::Create(file);
    COUnicodeFile writer(buffered, CUnicodeFile::Utf8, CP_UTF8, false);
    for (const std::u16string& line : fixture.Utf16Lines()) writer.WriteString(line.c_str());
    if (FAILED(buffered->Commit(STGC_DEFAULT))) state.SkipWithError("the gathered lines did not reach the file");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTextSize));
}

// The anchor of the writer straight to a file: the same UTF-8 lines, one
// pwrite each.
void BM_PwritePerLine(benchmark::State& state) {
  const TextFixture& fixture = TextFixture::Get();
  for (auto _ : state) {
    const int descriptor = ::open(fixture.OutPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0) {
      state.SkipWithError("the output file could not be made");
      return;
    }
    off_t offset = 0;
    for (const std::string& line : fixture.Utf8Lines()) {
      if (::pwrite(descriptor, line.data(), line.size(), offset) != static_cast<ssize_t>(line.size()))
        state.SkipWithError("a line was not written");
      offset += static_cast<off_t>(line.size());
    }
    ::close(descriptor);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTextSize));
}

void BM_OfstreamWrite(benchmark::State& state) {
  const TextFixture& fixture = TextFixture::Get();
  for (auto _ : state) {
    std::ofstream out(fixture.OutPath(), std::ios::binary | std::ios::trunc);
    for (const std::string& line : fixture.Utf8Lines()) out.write(line.data(), static_cast<std::streamsize>(line.size()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTextSize));
}

BENCHMARK(BM_ReadString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetlineThenConvert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PwritePerLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteStringBuffered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OfstreamWrite)->Unit(benchmark::kMillisecond);

}  // namespace

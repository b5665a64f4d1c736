// Opening and closing a file through FileStream, which enforces sharing
// modes among the handles of the process and between processes, against
// fopen and fclose, which enforce nothing.
#include "quvutils/streams/file_stream.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "quvutils/unicode.h"
#include "support/temp_folder.h"

namespace {

class OpenedFile {
 public:
  OpenedFile() {
    std::FILE* file = std::fopen(Native().c_str(), "wb");
    std::fputs("contents", file);
    std::fclose(file);
  }
  std::string Native() const { return m_folder.Native("opened.txt"); }
  std::u16string Wide() const { return QuvUtils::Unicode::Utf8ToUtf16(Native()); }

 private:
  QuvTest::TempFolder m_folder;
};

const OpenedFile& File() {
  static const OpenedFile file;
  return file;
}

void BM_FileStreamOpenClose(benchmark::State& state) {
  const std::u16string path = File().Wide();
  for (auto _ : state) {
    QuvUtils::Stream stream = QuvUtils::FileStream::Open(path.c_str());
    if (!stream) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(static_cast<IStream*>(stream));
  }
}
BENCHMARK(BM_FileStreamOpenClose);

// FileStream::Create's access and sharing, so that the open writes and
// takes the gate.
void BM_FileStreamOpenForWritingClose(benchmark::State& state) {
  const std::u16string path = File().Wide();
  for (auto _ : state) {
    QuvUtils::Stream stream = QuvUtils::FileStream::CreateEx(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                                             FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (!stream) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(static_cast<IStream*>(stream));
  }
}
BENCHMARK(BM_FileStreamOpenForWritingClose);

void BM_FopenFclose(benchmark::State& state) {
  const std::string path = File().Native();
  for (auto _ : state) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(file);
    std::fclose(file);
  }
}
BENCHMARK(BM_FopenFclose);

}  // namespace

// Reading a file one byte per call through FileStream against fgetc, and
// Stream::CopyTo of a large file against a plain read(2)/write(2) loop.
#include "quvutils/streams/file_stream.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "quvutils/unicode.h"
#include "support/temp_folder.h"

namespace {

// Both file sizes must be whole multiples of kBlock, because Fill writes only full blocks: 64 MiB
// is 1024 blocks of 64 KiB and 256 MiB is 4096. A size in between would give a longer file and
// fail the check on the copied count.
constexpr size_t kByteFileSize = 64u << 20;
constexpr size_t kCopyFileSize = 256u << 20;
constexpr size_t kBlock = 64u << 10;

// The files live in a fresh folder that goes when the program ends.
class BenchFiles {
 public:
  // The folder member is constructed before this body runs, so the paths can already be asked for
  // here. The copy target is not made in advance; the copying benchmarks create it.
  BenchFiles() {
    Fill(ByteFile(), kByteFileSize);
    Fill(CopySource(), kCopyFileSize);
  }
  std::string ByteFile() const { return m_folder.Native("bytes.bin"); }
  std::string CopySource() const { return m_folder.Native("source.bin"); }
  std::string CopyTarget() const { return m_folder.Native("target.bin"); }

 private:
  static void Fill(const std::string& path, size_t size) {
    std::vector<char> block(kBlock);
    // The product is cut down to its low byte: positions 0, 1 and 2 give 7, 138 and 13 (269 -
    // 256). As 131 is odd, each run of 256 positions holds every byte value once, 0xFF included.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    for (size_t done = 0; done < size; done += block.size()) std::fwrite(block.data(), 1, block.size(), file);
    std::fclose(file);
  }
  QuvTest::TempFolder m_folder;
};

// The first call writes both files, which takes a while. Each benchmark therefore fetches its path
// before its timed loop, and all of them share the one folder.
const BenchFiles& Files() {
  static const BenchFiles files;
  return files;
}

std::u16string Wide(const std::string& path) { return QuvUtils::Unicode::Utf8ToUtf16(path); }

void BM_FileStreamReadOneByte(benchmark::State& state) {
  const std::u16string path = Wide(Files().ByteFile());
  for (auto _ : state) {
    QuvUtils::Stream stream = QuvUtils::FileStream::Open(path.c_str());
    // Calls on the interface pointer bypass the Stream wrapper's own Read, which
    // BM_StreamHandleReadOneByte measures instead. The pointer is used only while stream is in
    // scope.
    IStream* raw = stream;
    unsigned char byte = 0;
    ULONG read = 0;
    // Adding up the bytes gives the reads a result that is used. The loop stops at a failing call
    // or at a count other than 1, so the end of the file ends it whichever way it is reported.
    uint64_t sum = 0;
    while (raw->Read(&byte, 1, &read) == S_OK && read == 1) sum += byte;
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kByteFileSize));
}
BENCHMARK(BM_FileStreamReadOneByte)->Unit(benchmark::kMillisecond);

void BM_StreamHandleReadOneByte(benchmark::State& state) {
  const std::u16string path = Wide(Files().ByteFile());
  for (auto _ : state) {
    QuvUtils::Stream stream = QuvUtils::FileStream::Open(path.c_str());
    unsigned char byte = 0;
    unsigned read = 0;
    uint64_t sum = 0;
    while (stream.Read(&byte, 1, read) && read == 1) sum += byte;
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kByteFileSize));
}
BENCHMARK(BM_StreamHandleReadOneByte)->Unit(benchmark::kMillisecond);

void BM_FgetcOneByte(benchmark::State& state) {
  const std::string path = Files().ByteFile();
  for (auto _ : state) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    uint64_t sum = 0;
    // c has to be an int: a byte 0xFF arrives as 255 and stays distinct from the negative EOF,
    // whereas in a char the two could be confused and end the loop early.
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) sum += static_cast<unsigned>(c);
    std::fclose(file);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kByteFileSize));
}
BENCHMARK(BM_FgetcOneByte)->Unit(benchmark::kMillisecond);

void BM_StreamCopyTo(benchmark::State& state) {
  const std::u16string source_path = Wide(Files().CopySource());
  const std::u16string target_path = Wide(Files().CopyTarget());
  for (auto _ : state) {
    // Opening the source and creating the target are part of the timed work, as the two open calls
    // are in BM_ReadWriteLoop.
    QuvUtils::Stream source = QuvUtils::FileStream::Open(source_path.c_str());
    QuvUtils::Stream target = QuvUtils::FileStream::Create(target_path.c_str());
    uint64_t copied = 0;
    // A copy that stops early would look fast, so the count is compared with the full file size as
    // well as the result.
    if (!source.CopyTo(target, &copied) || copied != kCopyFileSize) state.SkipWithError("copy failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCopyFileSize));
}
BENCHMARK(BM_StreamCopyTo)->Unit(benchmark::kMillisecond);

void BM_ReadWriteLoop(benchmark::State& state) {
  const std::string source_path = Files().CopySource();
  const std::string target_path = Files().CopyTarget();
  std::unique_ptr<char[]> block(new char[kBlock]);
  for (auto _ : state) {
    const int source = ::open(source_path.c_str(), O_RDONLY | O_CLOEXEC);
    // O_TRUNC empties the target left by the previous pass, so each pass writes the whole file
    // again.
    const int target = ::open(target_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    size_t copied = 0;
    // Both the end of the file (0) and an error (-1) end the loop. A failed open ends up here too,
    // since reading from descriptor -1 fails at once; the total below tells success from failure.
    for (ssize_t got; (got = ::read(source, block.get(), kBlock)) > 0;) {
      // A short write leaves the loop before its bytes are counted, so copied stays below the file
      // size and the run is reported as failed.
      if (::write(target, block.get(), static_cast<size_t>(got)) != got) break;
      copied += static_cast<size_t>(got);
    }
    ::close(source);
    ::close(target);
    if (copied != kCopyFileSize) state.SkipWithError("copy failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCopyFileSize));
}
BENCHMARK(BM_ReadWriteLoop)->Unit(benchmark::kMillisecond);

}  // namespace

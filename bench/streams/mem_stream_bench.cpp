// Memory streams against the plain memory operations they wrap: bulk
// transfers against memcpy, many small writes against appending to a vector.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "quvutils/streams.h"

namespace {

// Must stay a multiple of kPiece: the loops step by whole pieces, here 4096 of them, and a
// remainder would send the last memcpy past the end of the block.
constexpr size_t kBulkBytes = 256u << 20;
constexpr size_t kPiece = 64u << 10;
constexpr size_t kSmallWrites = 10'000'000;
// Small writes take the first bytes of Source(), so this may not exceed kPiece. One round writes
// 10,000,000 * 16 = 160,000,000 bytes.
constexpr size_t kSmallWrite = 16;

// The bytes are built on the first call and shared afterwards. Callers fetch them before their
// timed loop, which keeps the filling out of the figures. Values wrap at 256: index 9 gives 279,
// stored as 23.
const std::vector<uint8_t>& Source() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b(kPiece);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 31);
    return b;
  }();
  return bytes;
}

// 256 MiB written into a new stream in 64 KiB pieces, then read back.
void BM_MemStreamWriteThenRead(benchmark::State& state) {
  const auto& piece = Source();
  std::vector<uint8_t> sink(kPiece);
  for (auto _ : state) {
    // A new stream each round, so that growing it from empty is measured every time, as is
    // releasing it.
    QuvUtils::Stream stream = QuvUtils::MemStream::Create();
    for (size_t done = 0; done < kBulkBytes; done += kPiece) stream.Write(piece.data(), kPiece);
    // Writing leaves the position at the end, where a read would find nothing.
    stream.SeekToBegin();
    for (size_t done = 0; done < kBulkBytes; done += kPiece) stream.Read(sink.data(), kPiece);
    benchmark::DoNotOptimize(sink.data());
  }
  // Doubled because each byte is moved twice, once in and once out: 512 MiB a round.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBulkBytes * 2));
}
BENCHMARK(BM_MemStreamWriteThenRead)->Unit(benchmark::kMillisecond);

// The same bytes moved by memcpy into a new block of the final size and back.
void BM_MemcpyWriteThenRead(benchmark::State& state) {
  const auto& piece = Source();
  std::vector<uint8_t> sink(kPiece);
  for (auto _ : state) {
    // malloc leaves the block unfilled, where a vector of this size would first zero all 256 MiB
    // and add a pass of its own. The deleter is free, to match.
    std::unique_ptr<uint8_t, decltype(&std::free)> block(static_cast<uint8_t*>(std::malloc(kBulkBytes)), &std::free);
    for (size_t done = 0; done < kBulkBytes; done += kPiece) std::memcpy(block.get() + done, piece.data(), kPiece);
    benchmark::ClobberMemory();
    for (size_t done = 0; done < kBulkBytes; done += kPiece) std::memcpy(sink.data(), block.get() + done, kPiece);
    benchmark::DoNotOptimize(sink.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBulkBytes * 2));
}
BENCHMARK(BM_MemcpyWriteThenRead)->Unit(benchmark::kMillisecond);

void BM_MemStreamSmallWrites(benchmark::State& state) {
  const auto& bytes = Source();
  for (auto _ : state) {
    QuvUtils::Stream stream = QuvUtils::MemStream::Create();
    for (size_t i = 0; i < kSmallWrites; ++i) stream.Write(bytes.data(), kSmallWrite);
    benchmark::DoNotOptimize(stream.GetPosition());
  }
  // An item is one write, so this rate reads directly against BM_VectorSmallAppends.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSmallWrites));
}
BENCHMARK(BM_MemStreamSmallWrites)->Unit(benchmark::kMillisecond);

void BM_VectorSmallAppends(benchmark::State& state) {
  const auto& bytes = Source();
  for (auto _ : state) {
    std::vector<uint8_t> vector;
    // Nothing is reserved beforehand, so the vector's reallocations and the copying they bring are
    // part of the cost.
    for (size_t i = 0; i < kSmallWrites; ++i) vector.insert(vector.end(), bytes.data(), bytes.data() + kSmallWrite);
    benchmark::DoNotOptimize(vector.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSmallWrites));
}
BENCHMARK(BM_VectorSmallAppends)->Unit(benchmark::kMillisecond);

}  // namespace

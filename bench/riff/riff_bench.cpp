// RIFF chunk I/O through MMIO::Handle over a memory stream, against walking
// the same bytes in place, to show what the platform layer and the stream
// cost per chunk.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "quvutils/streams.h"

namespace {

using QuvUtils::MemStream;
using QuvUtils::Stream;
using QuvUtils::MMIO::Handle;

// Sixteen characters and the terminator, which is not written: the callers pass 16 or 15 as the
// length.
constexpr char kPayload[17] = "0123456789abcdef";

// A form of `count` chunks of 16 bytes (odd-numbered ones 15, so that half
// of them carry a pad byte).
std::vector<uint8_t> MakeForm(int64_t count) {
  std::vector<uint8_t> bytes;
  Stream stream = MemStream::Create(bytes);
  Handle handle = Handle::FromStream(stream);
  MMCKINFO form{};
  form.fccType = mmioFOURCC('B', 'E', 'N', 'C');
  // The form stays open while the chunks are written inside it. Ascending from it must come last,
  // because only then is its final size known and filled in.
  handle.CreateChunk(form, MMIO_CREATERIFF);
  for (int64_t i = 0; i < count; ++i) {
    MMCKINFO chunk{};
    // Only the final chunk is named 'last', so BM_FindLastChunk has to pass all the others; they
    // cycle through 'ck0 ' to 'ck9 '.
    chunk.ckid = i + 1 == count ? mmioFOURCC('l', 'a', 's', 't') : mmioFOURCC('c', 'k', static_cast<char>('0' + i % 10), ' ');
    handle.CreateChunk(chunk, 0);
    handle.Write(kPayload, i % 2 ? 15 : 16);
    // Ascending completes the chunk: it corrects the size in the header and adds the pad byte
    // after 15 bytes of data, so that the next chunk starts at an even offset.
    handle.Ascend(chunk);
  }
  handle.Ascend(form);
  return bytes;
}

void BM_WriteChunks(benchmark::State& state) {
  std::vector<uint8_t> bytes;
  for (auto _ : state) {
    bytes.clear();
    Stream stream = MemStream::Create(bytes);
    Handle handle = Handle::FromStream(stream);
    MMCKINFO form{};
    form.fccType = mmioFOURCC('B', 'E', 'N', 'C');
    handle.CreateChunk(form, MMIO_CREATERIFF);
    for (int64_t i = 0; i < state.range(0); ++i) {
      MMCKINFO chunk{};
      chunk.ckid = mmioFOURCC('c', 'k', 'n', 'k');
      handle.CreateChunk(chunk, 0);
      handle.Write(kPayload, i % 2 ? 15 : 16);
      handle.Ascend(chunk);
    }
    handle.Ascend(form);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteChunks)->Arg(16)->Arg(1024);

void BM_WalkChunks(benchmark::State& state) {
  const std::vector<uint8_t> bytes = MakeForm(state.range(0));
  Stream stream = MemStream::Open(bytes);
  for (auto _ : state) {
    Handle handle = Handle::FromStream(stream);
    MMCKINFO form{};
    handle.Descend(form, nullptr, 0);
    MMCKINFO chunk{};
    int64_t seen = 0;
    // With no search flag, Descend accepts whichever chunk comes next within the form. Ascend then
    // moves past its data and pad byte to the next header; the loop ends when Descend finds no
    // further chunk.
    while (handle.Descend(chunk, &form, 0)) {
      ++seen;
      handle.Ascend(chunk);
    }
    benchmark::DoNotOptimize(seen);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WalkChunks)->Arg(16)->Arg(1024);

// The same walk over the bytes themselves: the floor for any reader.
void BM_WalkChunksInPlace(benchmark::State& state) {
  const std::vector<uint8_t> bytes = MakeForm(state.range(0));
  for (auto _ : state) {
    int64_t seen = 0;
    // The first 12 bytes are the RIFF tag, the size and the form type. The condition lets only a
    // complete 8-byte chunk header be read.
    for (size_t at = 12; at + 8 <= bytes.size();) {
      uint32_t size;
      std::memcpy(&size, bytes.data() + at + 4, 4);
      ++seen;
      // Adds the header, the data and the pad byte of an odd size: 8 + 15 + 1 and 8 + 16 + 0 both
      // make 24, so 16 chunks end at offset 12 + 16 * 24 = 396.
      at += 8 + size + (size & 1);
    }
    benchmark::DoNotOptimize(seen);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WalkChunksInPlace)->Arg(16)->Arg(1024);

void BM_FindLastChunk(benchmark::State& state) {
  std::vector<uint8_t> bytes = MakeForm(state.range(0));
  Stream stream = MemStream::Open(bytes);
  Handle handle = Handle::FromStream(stream);
  MMCKINFO form{};
  handle.Descend(form, nullptr, 0);
  for (auto _ : state) {
    // Goes back to the first chunk header. Without this, each later pass would start behind the
    // chunk just found and find nothing.
    handle.Seek(12, SEEK_SET);
    // Made anew for each pass because the search fills in the size and offsets of the chunk it
    // finds.
    MMCKINFO chunk{};
    chunk.ckid = mmioFOURCC('l', 'a', 's', 't');
    benchmark::DoNotOptimize(handle.FindChunk(chunk, &form));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FindLastChunk)->Arg(16)->Arg(1024);

void BM_ReadDataInPieces(benchmark::State& state) {
  const int64_t piece = state.range(0);
  // Plain zero bytes and no RIFF structure, since only Seek and Read are used here.
  std::vector<uint8_t> bytes(1 << 20);
  Stream stream = MemStream::Open(bytes);
  Handle handle = Handle::FromStream(stream);
  std::vector<char> buffer(static_cast<size_t>(piece));
  for (auto _ : state) {
    handle.Seek(0, SEEK_SET);
    while (handle.Read(buffer.data(), static_cast<LONG>(piece))) {
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
// Both sizes divide 1 MiB evenly, into 262,144 and 256 reads, so the small one mostly shows the
// cost per call.
BENCHMARK(BM_ReadDataInPieces)->Arg(4)->Arg(4096);

}  // namespace

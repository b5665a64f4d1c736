// Property lists through a memory stream against moving the same bytes with
// memcpy: writing, reading back, and how both grow with the entry count.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "quvutils/plist.h"
#include "quvutils/streams.h"

namespace {

constexpr size_t kEntryBytes = 64;
constexpr int64_t kEntries = 100'000;

PList::PropertyList MakeList(int64_t entries) {
  PList::PropertyList list;
  for (int64_t i = 0; i < entries; ++i) {
    std::vector<uint8_t> data(kEntryBytes);
    for (size_t b = 0; b < data.size(); ++b) data[b] = static_cast<uint8_t>(i + b);
    // Spread over the whole key range, negative keys included.
    list.emplace_hint(list.end(), static_cast<int32_t>(i * 40'000 - 2'000'000'000), std::move(data));
  }
  return list;
}

std::vector<uint8_t> Serialized(const PList::PropertyList& list) {
  std::vector<uint8_t> bytes;
  PList::Write(list, QuvUtils::MemStream::Create(bytes), nullptr, 0);
  return bytes;
}

// Time per entry, shown beside the time per iteration.
void CountEntries(benchmark::State& state, int64_t entries) {
  state.SetItemsProcessed(state.iterations() * entries);
  state.counters["per_entry"] =
      benchmark::Counter(static_cast<double>(entries),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PListWrite(benchmark::State& state) {
  const PList::PropertyList list = MakeList(kEntries);
  for (auto _ : state) {
    QuvUtils::Stream stream = QuvUtils::MemStream::Create();
    PList::Write(list, stream, nullptr, 0);
    benchmark::DoNotOptimize(stream.GetPosition());
  }
  CountEntries(state, kEntries);
}
BENCHMARK(BM_PListWrite)->Unit(benchmark::kMillisecond);

void BM_PListRead(benchmark::State& state) {
  const std::vector<uint8_t> bytes = Serialized(MakeList(kEntries));
  std::vector<uint8_t> header;
  for (auto _ : state) {
    PList::PropertyList list = PList::Read(QuvUtils::MemStream::Open(bytes), header);
    benchmark::DoNotOptimize(list.size());
  }
  CountEntries(state, kEntries);
}
BENCHMARK(BM_PListRead)->Unit(benchmark::kMillisecond);

// Write and read back through one stream; the argument is the entry count,
// so that the complexity fit shows whether any step grows faster than N.
void BM_PListWriteThenRead(benchmark::State& state) {
  const PList::PropertyList list = MakeList(state.range(0));
  std::vector<uint8_t> header;
  for (auto _ : state) {
    QuvUtils::Stream stream = QuvUtils::MemStream::Create();
    PList::Write(list, stream, nullptr, 0);
    stream.SeekToBegin();
    PList::PropertyList back = PList::Read(stream, header);
    benchmark::DoNotOptimize(back.size());
  }
  CountEntries(state, state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PListWriteThenRead)->RangeMultiplier(10)->Range(1'000, 1'000'000)->Complexity()->Unit(benchmark::kMillisecond);

// The same serialized bytes copied entry by entry into one block and back
// out into the entries: the floor that the format's own work sits on.
void BM_MemcpyWriteThenRead(benchmark::State& state) {
  const PList::PropertyList list = MakeList(state.range(0));
  const size_t total = Serialized(list).size();
  std::vector<std::vector<uint8_t>> entries(static_cast<size_t>(state.range(0)), std::vector<uint8_t>(kEntryBytes));
  for (auto _ : state) {
    std::vector<uint8_t> block(total);
    uint8_t* out = block.data();
    for (const auto& [key, data] : list) {
      std::memcpy(out, data.data(), data.size());
      out += data.size();
    }
    benchmark::ClobberMemory();
    const uint8_t* in = block.data();
    for (auto& data : entries) {
      std::memcpy(data.data(), in, data.size());
      in += data.size();
    }
    benchmark::DoNotOptimize(entries.data());
  }
  CountEntries(state, state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_MemcpyWriteThenRead)->RangeMultiplier(10)->Range(1'000, 1'000'000)->Complexity()->Unit(benchmark::kMillisecond);

}  // namespace

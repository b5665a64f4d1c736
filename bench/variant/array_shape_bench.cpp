// What the shape of an array costs: 200,000 VT_UI1 elements in 65,535
// dimensions (all but one of a single element, the long one first or last
// among the bound entries), written and read, against the same elements in
// one dimension, the anchor. The bytes of the bounds are part of the input,
// so the cost should follow the input's size, not dimensions x elements.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "quvutils/streams.h"
#include "quvutils/variant.h"

namespace {

constexpr ULONG kElements = 200'000;
constexpr UINT kManyDimensions = 0xFFFF;

enum class LongDimension { kFirstEntry, kLastEntry };

// A VT_ARRAY | VT_UI1 variant; the caller clears it.
VARIANT MakeArray(UINT dimensions, LongDimension where) {
  std::vector<SAFEARRAYBOUND> bounds(dimensions, SAFEARRAYBOUND{1, 0});
  // SafeArrayCreate stores its bounds reversed: its last is rgsabound[0].
  bounds[where == LongDimension::kFirstEntry ? dimensions - 1 : 0].cElements = kElements;
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_ARRAY | VT_UI1;
  value.parray = SafeArrayCreate(VT_UI1, dimensions, bounds.data());
  return value;
}

std::vector<uint8_t> Encoded(const VARIANT& value) {
  std::vector<uint8_t> bytes;
  QuvUtils::VariantStream out(QuvUtils::MemStream::Create(bytes));
  out.Write(value);
  return bytes;
}

void Write(benchmark::State& state, UINT dimensions, LongDimension where) {
  VARIANT value = MakeArray(dimensions, where);
  if (value.parray == nullptr) state.SkipWithError("the array was not made");
  for (auto _ : state) {
    QuvUtils::VariantStream out;
    if (FAILED(out.Write(value))) state.SkipWithError("Write failed");
    benchmark::DoNotOptimize(out.GetBufferSize());
  }
  state.SetItemsProcessed(state.iterations() * kElements);
  VariantClear(&value);
}

void Read(benchmark::State& state, UINT dimensions, LongDimension where) {
  VARIANT made = MakeArray(dimensions, where);
  const std::vector<uint8_t> bytes = Encoded(made);
  VariantClear(&made);
  for (auto _ : state) {
    QuvUtils::VariantStream in(bytes.data(), static_cast<unsigned>(bytes.size()));
    VARIANT value;
    VariantInit(&value);
    if (FAILED(in.Read(value))) state.SkipWithError("Read failed");
    VariantClear(&value);
  }
  state.SetItemsProcessed(state.iterations() * kElements);
  state.counters["input_bytes"] = static_cast<double>(bytes.size());
}

void BM_WriteOneDimension(benchmark::State& state) { Write(state, 1, LongDimension::kFirstEntry); }
void BM_WriteManyDimensionsLongFirst(benchmark::State& state) {
  Write(state, kManyDimensions, LongDimension::kFirstEntry);
}
void BM_WriteManyDimensionsLongLast(benchmark::State& state) {
  Write(state, kManyDimensions, LongDimension::kLastEntry);
}
void BM_ReadOneDimension(benchmark::State& state) { Read(state, 1, LongDimension::kFirstEntry); }
void BM_ReadManyDimensionsLongFirst(benchmark::State& state) {
  Read(state, kManyDimensions, LongDimension::kFirstEntry);
}
void BM_ReadManyDimensionsLongLast(benchmark::State& state) {
  Read(state, kManyDimensions, LongDimension::kLastEntry);
}
BENCHMARK(BM_WriteOneDimension)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteManyDimensionsLongFirst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteManyDimensionsLongLast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadOneDimension)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadManyDimensionsLongFirst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadManyDimensionsLongLast)->Unit(benchmark::kMillisecond);

}  // namespace

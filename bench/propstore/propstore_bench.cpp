// Property stores of 1,000 to 100,000 properties (a third each integers,
// doubles and 32-character strings) written to their bytes and read back,
// with the fitted growth of each; the anchor moves the same records with
// no store in between: a std::map of prepared records appended to a vector.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "quvutils/propstore/memory_property_store.h"
#include "quvutils/propstore/property_store_ptr.h"
#include "quvutils/propstore/property_store_serialization.h"

namespace {

constexpr GUID kFormat = {0xF29F85E0, 0x4FF9, 0x1068, {0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9}};

PROPVARIANT ValueFor(int64_t i) {
  PROPVARIANT value;
  PropVariantInit(&value);
  switch (i % 3) {
    case 0:
      value.vt = VT_I4;
      value.lVal = static_cast<LONG>(i * 7919);
      break;
    case 1:
      value.vt = VT_R8;
      value.dblVal = static_cast<double>(i) / 7.0;
      break;
    default: {
      std::u16string text(32, u'a');
      for (size_t c = 0; c < text.size(); ++c) text[c] = static_cast<char16_t>(u'a' + (i + c) % 26);
      value.vt = VT_LPWSTR;
      SHStrDupW(text.c_str(), &value.pwszVal);
    }
  }
  return value;
}

// Keys spread over several format identifiers, as real stores have them.
PROPERTYKEY KeyFor(int64_t i) {
  GUID format = kFormat;
  format.Data4[7] = static_cast<BYTE>(i % 5);
  return PROPERTYKEY{format, static_cast<DWORD>(i * 2654435761u)};
}

// A store of `properties` properties, or an empty one.
class StoreHandle : public QuvUtils::PropertyStorePtr {
 public:
  explicit StoreHandle(int64_t properties = 0) {
    for (int64_t i = 0; i < properties; ++i) {
      PROPVARIANT value = ValueFor(i);
      get()->SetValue(KeyFor(i), value);
      PropVariantClear(&value);
    }
  }
};

void CountProperties(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
  state.counters["per_property"] = benchmark::Counter(
      static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SerializeStore(benchmark::State& state) {
  const StoreHandle store(state.range(0));
  std::vector<uint8_t> bytes;
  for (auto _ : state) {
    bytes.clear();
    QuvUtils::SerializePropertyStore(store.get(), bytes);
    benchmark::DoNotOptimize(bytes.data());
  }
  CountProperties(state);
}

void BM_DeserializeStore(benchmark::State& state) {
  const StoreHandle source(state.range(0));
  std::vector<uint8_t> bytes;
  QuvUtils::SerializePropertyStore(source.get(), bytes);
  for (auto _ : state) {
    const StoreHandle target;
    QuvUtils::DeserializePropertyStore(target.get(), bytes);
    benchmark::ClobberMemory();
  }
  CountProperties(state);
}

// Listing the keys through GetAt, in order, as every reader of a store does.
void BM_ListThroughGetAt(benchmark::State& state) {
  const StoreHandle store(state.range(0));
  for (auto _ : state) {
    DWORD count = 0;
    store.get()->GetCount(&count);
    PROPERTYKEY key{};
    for (DWORD i = 0; i < count; ++i) store.get()->GetAt(i, &key);
    benchmark::DoNotOptimize(key);
  }
  CountProperties(state);
}

// The anchor: the same records, prepared once, kept in a std::map in key
// order and appended to a vector; and built back into such a map.
struct KeyBytesOrder {
  bool operator()(const PROPERTYKEY& a, const PROPERTYKEY& b) const noexcept {
    return std::memcmp(&a, &b, sizeof a) < 0;
  }
};
using RecordMap = std::map<PROPERTYKEY, std::vector<uint8_t>, KeyBytesOrder>;

RecordMap Records(int64_t properties) {
  const StoreHandle store(properties);
  std::vector<uint8_t> bytes;
  QuvUtils::SerializePropertyStore(store.get(), bytes);
  RecordMap records;
  for (size_t at = 0; at + 24 <= bytes.size();) {
    uint32_t length;
    std::memcpy(&length, bytes.data() + at, 4);
    PROPERTYKEY key;
    std::memcpy(&key, bytes.data() + at + 4, sizeof key);
    records.emplace(key, std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + 4 + length));
    at += 4 + length;
  }
  return records;
}

void BM_AnchorAppendRecordsFromMap(benchmark::State& state) {
  const RecordMap records = Records(state.range(0));
  std::vector<uint8_t> bytes;
  for (auto _ : state) {
    bytes.clear();
    for (const auto& [key, record] : records) bytes.insert(bytes.end(), record.begin(), record.end());
    benchmark::DoNotOptimize(bytes.data());
  }
  CountProperties(state);
}

void BM_AnchorBuildMapFromRecords(benchmark::State& state) {
  const RecordMap records = Records(state.range(0));
  std::vector<uint8_t> bytes;
  for (const auto& [key, record] : records) bytes.insert(bytes.end(), record.begin(), record.end());
  for (auto _ : state) {
    RecordMap built;
    for (size_t at = 0; at + 24 <= bytes.size();) {
      uint32_t length;
      std::memcpy(&length, bytes.data() + at, 4);
      PROPERTYKEY key;
      std::memcpy(&key, bytes.data() + at + 4, sizeof key);
      built.emplace(key, std::vector<uint8_t>(bytes.begin() + at + 24, bytes.begin() + at + 4 + length));
      at += 4 + length;
    }
    benchmark::DoNotOptimize(built.size());
  }
  CountProperties(state);
}

constexpr int64_t kFew = 1'000;
constexpr int64_t kMany = 100'000;

BENCHMARK(BM_SerializeStore)->RangeMultiplier(10)->Range(kFew, kMany)->Complexity(benchmark::oNLogN);
BENCHMARK(BM_AnchorAppendRecordsFromMap)->RangeMultiplier(10)->Range(kFew, kMany)->Complexity(benchmark::oNLogN);
BENCHMARK(BM_DeserializeStore)->RangeMultiplier(10)->Range(kFew, kMany)->Complexity(benchmark::oNLogN);
BENCHMARK(BM_AnchorBuildMapFromRecords)->RangeMultiplier(10)->Range(kFew, kMany)->Complexity(benchmark::oNLogN);
BENCHMARK(BM_ListThroughGetAt)->RangeMultiplier(10)->Range(kFew, kMany)->Complexity(benchmark::oN);

}  // namespace

// The text encoding of property values against what a caller would do by
// hand: 100,000 doubles against std::to_chars and std::from_chars, 100,000
// strings of 16 characters against copying their UTF-16 units.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "quvutils/propstore.h"

namespace {

constexpr size_t kValues = 100'000;
constexpr size_t kStringLength = 16;

// The rate flag scales the count by the iterations and divides by the time; kInvert turns that
// into time per value. A pass of 5 ms over 100,000 values shows as 50 ns.
void PerValue(benchmark::State& state) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kValues));
  state.counters["per_value"] = benchmark::Counter(static_cast<double>(kValues),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

const std::vector<double>& Doubles() {
  static const std::vector<double> values = [] {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-30, 30);
    std::vector<double> v(kValues);
    // Scaling by a power of two from -30 to 30 spreads the magnitudes: a mantissa of 0.75 with
    // exponent 3 gives 6, with exponent -3 it gives 0.09375. The fixed seed repeats the same
    // values in each run.
    for (double& d : v) d = std::ldexp(mantissa(random), exponent(random));
    return v;
  }();
  return values;
}

const std::vector<std::u16string>& Strings() {
  static const std::vector<std::u16string> values = [] {
    std::mt19937 random(7);
    // Only lower-case letters occur, so no string contains the ';' that separates elements.
    // BM_CopyStringsOut relies on this when it cuts the text at each ';'.
    std::uniform_int_distribution<int> letter('a', 'z');
    std::vector<std::u16string> v(kValues, std::u16string(kStringLength, u' '));
    for (auto& s : v)
      for (auto& c : s) c = static_cast<char16_t>(letter(random));
    return v;
  }();
  return values;
}

// A vector value that borrows the test data; never cleared.
PROPVARIANT DoubleVector() {
  PROPVARIANT value;
  PropVariantInit(&value);
  value.vt = VT_VECTOR | VT_R8;
  value.cadbl.cElems = kValues;
  // The cast is needed because the field is a pointer to non-const. The array belongs to the
  // static vector, so PropVariantClear on this value would try to free memory that it does not
  // own.
  value.cadbl.pElems = const_cast<double*>(Doubles().data());
  return value;
}

// The returned value points into the caller's vector, which must outlive it and stay unchanged,
// since growth could move the array. The characters themselves stay in the static strings.
PROPVARIANT StringVector(std::vector<LPWSTR>& pointers) {
  pointers.clear();
  for (const auto& s : Strings()) pointers.push_back(const_cast<LPWSTR>(s.c_str()));
  PROPVARIANT value;
  PropVariantInit(&value);
  value.vt = VT_VECTOR | VT_LPWSTR;
  value.calpwstr.cElems = kValues;
  value.calpwstr.pElems = pointers.data();
  return value;
}

// The type name and the vector flag are dropped here; the deserializing benchmarks pass them as
// literals instead.
std::u16string Text(const PROPVARIANT& value) {
  std::u16string name;
  bool vector = false;
  std::u16string text;
  QuvUtils::SerializePropVariant(value, name, vector, text);
  return text;
}

void BM_SerializeDoubles(benchmark::State& state) {
  const PROPVARIANT value = DoubleVector();
  for (auto _ : state) benchmark::DoNotOptimize(Text(value));
  PerValue(state);
}

void BM_ToCharsDoubles(benchmark::State& state) {
  for (auto _ : state) {
    std::string text;
    // The shortest form that reads back to the same double takes at most 24 characters, as in
    // -2.2250738585072014e-308, so 32 are enough.
    char buffer[32];
    for (double d : Doubles()) {
      // to_chars writes at least one character, so text is empty only before the first value and
      // no separator leads or trails.
      if (!text.empty()) text += ';';
      text.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, d).ptr);
    }
    benchmark::DoNotOptimize(text);
  }
  PerValue(state);
}

void BM_DeserializeDoubles(benchmark::State& state) {
  const std::u16string text = Text(DoubleVector());
  for (auto _ : state) {
    PROPVARIANT value;
    PropVariantInit(&value);
    QuvUtils::DeserializePropVariant(u"double", true, text, value);
    benchmark::DoNotOptimize(value.cadbl.pElems);
    // Frees the array that the call allocated; without this each pass would leak one. The release
    // is timed, as is that of the vector in BM_FromCharsDoubles.
    PropVariantClear(&value);
  }
  PerValue(state);
}

void BM_FromCharsDoubles(benchmark::State& state) {
  const std::u16string wide = Text(DoubleVector());
  // from_chars reads char, so the units are narrowed one by one before timing starts; digits,
  // signs, points and separators are all ASCII and survive this.
  const std::string text(wide.begin(), wide.end());
  for (auto _ : state) {
    std::vector<double> values;
    values.reserve(kValues);
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
      double d = 0;
      // ptr stops at the separator and the 1 steps over it: in "1.5;2" the first number ends at
      // offset 3 and the next starts at 4. After the last number p lies beyond end, which finishes
      // the loop.
      p = std::from_chars(p, end, d).ptr + 1;
      values.push_back(d);
    }
    benchmark::DoNotOptimize(values.data());
  }
  PerValue(state);
}

void BM_SerializeStrings(benchmark::State& state) {
  std::vector<LPWSTR> pointers;
  const PROPVARIANT value = StringVector(pointers);
  for (auto _ : state) benchmark::DoNotOptimize(Text(value));
  PerValue(state);
}

void BM_CopyStrings(benchmark::State& state) {
  for (auto _ : state) {
    std::u16string text;
    for (const auto& s : Strings()) {
      if (!text.empty()) text += u';';
      text += s;
    }
    benchmark::DoNotOptimize(text);
  }
  PerValue(state);
}

void BM_DeserializeStrings(benchmark::State& state) {
  std::vector<LPWSTR> pointers;
  // The text is a copy of its own, so neither the value nor the pointers are needed once Text has
  // returned.
  const std::u16string text = Text(StringVector(pointers));
  for (auto _ : state) {
    PROPVARIANT value;
    PropVariantInit(&value);
    QuvUtils::DeserializePropVariant(u"string", true, text, value);
    benchmark::DoNotOptimize(value.calpwstr.pElems);
    PropVariantClear(&value);
  }
  PerValue(state);
}

// Each element copied out into a block of its own, as the reader must.
void BM_CopyStringsOut(benchmark::State& state) {
  std::vector<LPWSTR> pointers;
  const std::u16string text = Text(StringVector(pointers));
  for (auto _ : state) {
    std::vector<std::u16string> values;
    values.reserve(kValues);
    // For "ab;cd" the first pass takes 0 to 2 and sets start to 3; the second finds no separator,
    // takes 3 to 5 and sets start to 6, past the end.
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find(u';', start);
      if (end == std::u16string::npos) end = text.size();
      values.emplace_back(text, start, end - start);
      start = end + 1;
    }
    benchmark::DoNotOptimize(values.data());
  }
  PerValue(state);
}

BENCHMARK(BM_SerializeDoubles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToCharsDoubles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeserializeDoubles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromCharsDoubles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerializeStrings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyStrings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeserializeStrings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyStringsOut)->Unit(benchmark::kMillisecond);

}  // namespace

// The variant stream encoding through a memory stream against the same
// bytes moved with the same number of raw IStream::Write and Read calls on
// a memory stream: 1,000,000 VT_I4 values and 100,000 VT_BSTR values of 16
// characters, both ways; and the refusal of a 16-byte input that claims a
// 4 GiB array.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "quvutils/streams.h"
#include "quvutils/variant.h"

namespace {

constexpr int64_t kI4Values = 1'000'000;
constexpr int64_t kBstrValues = 100'000;
// Counted in bytes without the terminator: 16 characters make 32.
constexpr uint32_t kBstrBytes = 16 * sizeof(OLECHAR);
const char16_t kText[] = u"sixteen chars ok";
// Stops the build if kText is not 16 characters long or OLECHAR is not two bytes wide; the raw
// anchors copy kBstrBytes straight out of kText.
static_assert(sizeof kText == kBstrBytes + sizeof(char16_t));

// Call it after the timed loop, when the iteration count is final. The inverted rate reads as time
// per value: 1,000,000 values in an iteration of 20 ms show as 20 ns.
void PerValue(benchmark::State& state, int64_t values) {
  state.SetItemsProcessed(state.iterations() * values);
  state.counters["per_value"] = benchmark::Counter(
      static_cast<double>(values), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Input for both I4 read benchmarks. BM_RawReadI4 walks it as a two-byte type followed by a
// four-byte number, so it depends on the encoding keeping that layout.
std::vector<uint8_t> EncodedI4s() {
  std::vector<uint8_t> bytes;
  QuvUtils::VariantStream out(QuvUtils::MemStream::Create(bytes));
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  for (int64_t i = 0; i < kI4Values; ++i) {
    value.lVal = static_cast<LONG>(i);
    out.Write(value);
  }
  return bytes;
}

std::vector<uint8_t> EncodedBstrs() {
  std::vector<uint8_t> bytes;
  QuvUtils::VariantStream out(QuvUtils::MemStream::Create(bytes));
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  // One string serves all the writes; the variant owns it until VariantClear below.
  value.bstrVal = SysAllocString(kText);
  for (int64_t i = 0; i < kBstrValues; ++i) out.Write(value);
  VariantClear(&value);
  return bytes;
}

void BM_VariantWriteI4(benchmark::State& state) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  for (auto _ : state) {
    // A new stream for each iteration, so making and destroying it is part of the measured time.
    QuvUtils::VariantStream out;
    for (int64_t i = 0; i < kI4Values; ++i) {
      value.lVal = static_cast<LONG>(i);
      out.Write(value);
    }
    benchmark::DoNotOptimize(out.GetBufferSize());
  }
  PerValue(state, kI4Values);
}
BENCHMARK(BM_VariantWriteI4)->Unit(benchmark::kMillisecond);

// Anchor: the type and the value, two writes per value.
void BM_RawWriteI4(benchmark::State& state) {
  const VARTYPE type = VT_I4;
  for (auto _ : state) {
    QuvUtils::Stream out = QuvUtils::MemStream::Create();
    ULONG written = 0;
    for (int64_t i = 0; i < kI4Values; ++i) {
      // A named copy, because Write needs the address of exactly the bytes to store.
      const auto number = static_cast<LONG>(i);
      out->Write(&type, sizeof type, &written);
      out->Write(&number, sizeof number, &written);
    }
    benchmark::DoNotOptimize(out.GetPosition());
  }
  PerValue(state, kI4Values);
}
BENCHMARK(BM_RawWriteI4)->Unit(benchmark::kMillisecond);

void BM_VariantReadI4(benchmark::State& state) {
  // Encoded once before the loop, so only decoding is timed.
  const std::vector<uint8_t> bytes = EncodedI4s();
  for (auto _ : state) {
    // Opened anew for each iteration, which puts reading back at the first value.
    QuvUtils::VariantStream in(bytes.data(), static_cast<unsigned>(bytes.size()));
    int64_t sum = 0;
    for (int64_t i = 0; i < kI4Values; ++i) {
      VARIANT value;
      VariantInit(&value);
      in.Read(value);
      // The sum of 0 to 999,999 is 499,999,500,000, too large for 32 bits, hence int64_t. No
      // VariantClear is needed, as a VT_I4 owns nothing.
      sum += value.lVal;
    }
    benchmark::DoNotOptimize(sum);
  }
  PerValue(state, kI4Values);
}
BENCHMARK(BM_VariantReadI4)->Unit(benchmark::kMillisecond);

void BM_RawReadI4(benchmark::State& state) {
  const std::vector<uint8_t> bytes = EncodedI4s();
  for (auto _ : state) {
    QuvUtils::Stream in = QuvUtils::MemStream::Open(bytes);
    int64_t sum = 0;
    ULONG read = 0;
    for (int64_t i = 0; i < kI4Values; ++i) {
      VARTYPE type = 0;
      LONG number = 0;
      in->Read(&type, sizeof type, &read);
      in->Read(&number, sizeof number, &read);
      // The type is added so that both reads feed the result. VT_I4 is 3, which makes the total
      // 3,000,000 larger than in BM_VariantReadI4.
      sum += number + type;
    }
    benchmark::DoNotOptimize(sum);
  }
  PerValue(state, kI4Values);
}
BENCHMARK(BM_RawReadI4)->Unit(benchmark::kMillisecond);

void BM_VariantWriteBstr(benchmark::State& state) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  // Allocated outside the timed loop: this measures writing a string, not making one.
  value.bstrVal = SysAllocString(kText);
  for (auto _ : state) {
    QuvUtils::VariantStream out;
    for (int64_t i = 0; i < kBstrValues; ++i) out.Write(value);
    benchmark::DoNotOptimize(out.GetBufferSize());
  }
  VariantClear(&value);
  PerValue(state, kBstrValues);
}
BENCHMARK(BM_VariantWriteBstr)->Unit(benchmark::kMillisecond);

// Anchor: type, length and characters, three writes per value.
void BM_RawWriteBstr(benchmark::State& state) {
  const VARTYPE type = VT_BSTR;
  // The length goes out in bytes, 32, not in characters.
  const uint32_t length = kBstrBytes;
  for (auto _ : state) {
    QuvUtils::Stream out = QuvUtils::MemStream::Create();
    ULONG written = 0;
    for (int64_t i = 0; i < kBstrValues; ++i) {
      out->Write(&type, sizeof type, &written);
      out->Write(&length, sizeof length, &written);
      // kBstrBytes rather than sizeof kText, which would add the terminator and break the match
      // with the encoded form.
      out->Write(kText, kBstrBytes, &written);
    }
    benchmark::DoNotOptimize(out.GetPosition());
  }
  PerValue(state, kBstrValues);
}
BENCHMARK(BM_RawWriteBstr)->Unit(benchmark::kMillisecond);

// Each value read is a new BSTR, freed again: what a caller of Read gets.
void BM_VariantReadBstr(benchmark::State& state) {
  const std::vector<uint8_t> bytes = EncodedBstrs();
  for (auto _ : state) {
    QuvUtils::VariantStream in(bytes.data(), static_cast<unsigned>(bytes.size()));
    int64_t sum = 0;
    for (int64_t i = 0; i < kBstrValues; ++i) {
      VARIANT value;
      VariantInit(&value);
      in.Read(value);
      // Touches the characters of every string read; index 3 is the 't' of "sixteen".
      sum += value.bstrVal[3];
      // Frees the string before the next read. Without it each iteration would leak 100,000
      // strings.
      VariantClear(&value);
    }
    benchmark::DoNotOptimize(sum);
  }
  PerValue(state, kBstrValues);
}
BENCHMARK(BM_VariantReadBstr)->Unit(benchmark::kMillisecond);

// Anchor: the same three reads into a buffer of the caller's, no string made.
void BM_RawReadBstr(benchmark::State& state) {
  const std::vector<uint8_t> bytes = EncodedBstrs();
  // Exactly kBstrBytes, with no room for a terminator; none is stored in the stream.
  char16_t text[16];
  for (auto _ : state) {
    QuvUtils::Stream in = QuvUtils::MemStream::Open(bytes);
    int64_t sum = 0;
    ULONG read = 0;
    for (int64_t i = 0; i < kBstrValues; ++i) {
      VARTYPE type = 0;
      uint32_t length = 0;
      in->Read(&type, sizeof type, &read);
      in->Read(&length, sizeof length, &read);
      // The length comes from the stream, so one beyond the buffer reads nothing instead of
      // overrunning it. For kText it is 32, which just fits.
      in->Read(text, length <= sizeof text ? length : 0, &read);
      sum += text[3] + type;
    }
    benchmark::DoNotOptimize(sum);
  }
  PerValue(state, kBstrValues);
}
BENCHMARK(BM_RawReadBstr)->Unit(benchmark::kMillisecond);

// What reading a string costs beyond the raw reads: its new BSTR, freed.
void BM_BstrAllocateAndFree(benchmark::State& state) {
  for (auto _ : state) {
    for (int64_t i = 0; i < kBstrValues; ++i) {
      // With a null source no characters are copied, so the figure covers the allocation and the
      // free but not the filling.
      BSTR text = SysAllocStringLen(nullptr, 16);
      // Makes the pointer observable, so that the allocation and its free cannot be dropped as a
      // pair without effect.
      benchmark::DoNotOptimize(text);
      SysFreeString(text);
    }
  }
  PerValue(state, kBstrValues);
}
BENCHMARK(BM_BstrAllocateAndFree)->Unit(benchmark::kMillisecond);

// 16 bytes: VT_ARRAY | VT_I4, one dimension from 0 of 2^30 elements.
void BM_VariantReadHostileArray(benchmark::State& state) {
  // 2^30 elements of four bytes each are the 4 GiB claimed.
  const uint8_t bytes[16] = {0x03, 0x20, 0x01, 0x00, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x40, 0, 0, 0, 0};
  for (auto _ : state) {
    QuvUtils::VariantStream in(bytes, sizeof bytes);
    VARIANT value;
    VariantInit(&value);
    const HRESULT hr = in.Read(value);
    // Any failure code counts as the refusal; only success is an error here.
    if (SUCCEEDED(hr)) state.SkipWithError("a 4 GiB claim in 16 bytes was accepted");
    benchmark::DoNotOptimize(hr);
  }
}
// One Read per iteration instead of a long run of values, hence the finer unit and no per_value
// counter.
BENCHMARK(BM_VariantReadHostileArray)->Unit(benchmark::kMicrosecond);

}  // namespace

// Base64 of 64 MiB both ways, beside a plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "quvutils/platform/crypt.h"

namespace {

constexpr size_t kBytes = size_t{64} << 20;

// The bytes are made on the first call and kept for the rest of the run, so later calls return the
// same block at no cost.
const std::vector<BYTE>& Data() {
  static const std::vector<BYTE> bytes = [] {
    std::vector<BYTE> b(kBytes);
    // The fixed seed gives the same bytes in each run, so timings of different runs compare.
    std::mt19937 random(5);
    for (auto& byte : b) byte = static_cast<BYTE>(random());
    return b;
  }();
  return bytes;
}

// Encodes in two calls: with a null buffer the first only reports the room needed, terminator
// included; the second writes the text and sets length to the characters without the terminator,
// which resize then cuts off.
std::u16string Encoded() {
  DWORD length = 0;
  CryptBinaryToStringW(Data().data(), kBytes, CRYPT_STRING_BASE64, nullptr, &length);
  std::u16string text(length, u'\0');
  CryptBinaryToStringW(Data().data(), kBytes, CRYPT_STRING_BASE64, text.data(), &length);
  text.resize(length);
  return text;
}

void BM_Base64Encode(benchmark::State& state) {
  DWORD length = 0;
  CryptBinaryToStringW(Data().data(), kBytes, CRYPT_STRING_BASE64, nullptr, &length);
  std::u16string text(length, u'\0');
  for (auto _ : state) {
    // The call overwrites this with the count written, which leaves out the terminator, so reusing
    // it would leave the next pass one unit short.
    DWORD room = length;
    CryptBinaryToStringW(Data().data(), kBytes, CRYPT_STRING_BASE64, text.data(), &room);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void BM_Base64Decode(benchmark::State& state) {
  const std::u16string text = Encoded();
  std::vector<BYTE> out(kBytes);
  for (auto _ : state) {
    // Holds the capacity on entry and the decoded size on return, hence a fresh copy for each
    // pass.
    DWORD size = kBytes;
    CryptStringToBinaryW(text.c_str(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64, out.data(), &size,
                         nullptr, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void BM_CopyBytes(benchmark::State& state) {
  std::vector<BYTE> out(kBytes);
  for (auto _ : state) {
    std::memcpy(out.data(), Data().data(), kBytes);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

BENCHMARK(BM_Base64Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyBytes)->Unit(benchmark::kMillisecond);

}  // namespace

// UTF-8 <-> UTF-16 of 64 MiB through code page 65001, against ICU's
// u_strFromUTF8 and u_strToUTF8 on the same text (when ICU was found), for
// text that is 90 % ASCII (European prose) and 4 % ASCII (Cyrillic and
// CJK with some punctuation).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "quvutils/platform/codepage.h"
#include "quvutils/unicode.h"

#if defined(QUV_BENCH_WITH_ICU)
#include <unicode/ustring.h>
#endif

namespace {

// Just over 67 million bytes, so the sizes and buffer lengths derived from it still fit the int
// that the conversion calls take.
constexpr size_t kTextBytes = size_t{64} << 20;

struct Text {
  std::string utf8;
  std::u16string utf16;
};

// Characters drawn with the given share of ASCII; of the rest two thirds
// take two bytes and one third three.
Text MakeText(int ascii_percent) {
  // Seeded with the percentage, so a given share of ASCII yields the same text on every run.
  std::mt19937 random(static_cast<unsigned>(ascii_percent));
  std::u16string units;
  std::string bytes;
  while (bytes.size() < kTextBytes) {
    // 300 is 100 x 3, so draw % 100 (ASCII or not) and draw % 3 (two bytes or three) do not
    // influence each other. With 90 %, a draw of 95 gives a two-byte character and 195 a
    // three-byte one.
    const uint32_t draw = random() % 300;
    char16_t unit;
    if (draw % 100 < static_cast<uint32_t>(ascii_percent)) {
      unit = draw % 7 == 0 ? u' ' : static_cast<char16_t>(u'a' + draw % 26);
    } else if (draw % 3 != 0) {
      unit = static_cast<char16_t>(0x410 + random() % 0x40);  // Cyrillic, or accented Latin
    } else {
      // U+4E00 to U+6DFF, clear of the surrogates: each unit is a whole character and can be
      // converted on its own below.
      unit = static_cast<char16_t>(0x4E00 + random() % 0x2000);  // CJK
    }
    units.push_back(unit);
    // Both forms grow together, so their sizes are the exact results the benchmarks check for. The
    // last character may carry the text past kTextBytes by up to two bytes.
    QuvUtils::Unicode::AppendUtf16AsUtf8(std::u16string_view(&unit, 1), bytes);
  }
  return {std::move(bytes), std::move(units)};
}

// The first call builds both texts, whichever is asked for, so callers fetch theirs before the
// timed loop. Any value but 90 selects the text with 4 % ASCII.
const Text& TextWith(int ascii_percent) {
  static const Text mostly_ascii = MakeText(90);
  static const Text little_ascii = MakeText(4);
  return ascii_percent == 90 ? mostly_ascii : little_ascii;
}

void BM_MultiByteToWideChar(benchmark::State& state) {
  const Text& text = TextWith(static_cast<int>(state.range(0)));
  // One unit per byte is enough for any input: sequences of one to three bytes give one unit, and
  // four bytes give two.
  std::vector<char16_t> out(text.utf8.size());
  for (auto _ : state) {
    const int units = MultiByteToWideChar(CP_UTF8, 0, text.utf8.data(), static_cast<int>(text.utf8.size()),
                                          out.data(), static_cast<int>(out.size()));
    // A failed call returns 0 and is caught here too. Only the length is compared, not the
    // characters.
    if (units != static_cast<int>(text.utf16.size())) state.SkipWithError("the conversion failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.utf8.size()));
}

void BM_WideCharToMultiByte(benchmark::State& state) {
  const Text& text = TextWith(static_cast<int>(state.range(0)));
  // Three bytes per unit is the most UTF-8 needs; a surrogate pair takes four bytes for its two
  // units.
  std::vector<char> out(3 * text.utf16.size());
  for (auto _ : state) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.utf16.data(), static_cast<int>(text.utf16.size()),
                                          out.data(), static_cast<int>(out.size()), nullptr, nullptr);
    if (bytes != static_cast<int>(text.utf8.size())) state.SkipWithError("the conversion failed");
    benchmark::DoNotOptimize(out.data());
  }
  // Counted in bytes of UTF-16 read.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * text.utf16.size()));
}

BENCHMARK(BM_MultiByteToWideChar)->Arg(90)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WideCharToMultiByte)->Arg(90)->Arg(4)->Unit(benchmark::kMillisecond);

#if defined(QUV_BENCH_WITH_ICU)
void BM_IcuFromUtf8(benchmark::State& state) {
  const Text& text = TextWith(static_cast<int>(state.range(0)));
  std::vector<UChar> out(text.utf8.size());
  for (auto _ : state) {
    // Reset for each call, since ICU functions do nothing when handed a status that already holds
    // a failure.
    UErrorCode status = U_ZERO_ERROR;
    int32_t units = 0;
    u_strFromUTF8(out.data(), static_cast<int32_t>(out.size()), &units, text.utf8.data(),
                  static_cast<int32_t>(text.utf8.size()), &status);
    if (U_FAILURE(status) || units != static_cast<int32_t>(text.utf16.size()))
      state.SkipWithError("ICU's conversion failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.utf8.size()));
}

void BM_IcuToUtf8(benchmark::State& state) {
  const Text& text = TextWith(static_cast<int>(state.range(0)));
  std::vector<char> out(3 * text.utf16.size());
  for (auto _ : state) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t bytes = 0;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &bytes, reinterpret_cast<const UChar*>(text.utf16.data()),
                static_cast<int32_t>(text.utf16.size()), &status);
    if (U_FAILURE(status) || bytes != static_cast<int32_t>(text.utf8.size()))
      state.SkipWithError("ICU's conversion failed");
    benchmark::DoNotOptimize(out.data());
  }
  // Two bytes per unit read, as in BM_WideCharToMultiByte, so that the two rates compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * text.utf16.size()));
}

BENCHMARK(BM_IcuFromUtf8)->Arg(90)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IcuToUtf8)->Arg(90)->Arg(4)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

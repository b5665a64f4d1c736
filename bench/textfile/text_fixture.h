// The text the text-file benchmarks read and write: 128 MiB of UTF-8 lines
// in a temporary folder, and the same lines in memory in both encodings.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "quvutils/platform/codepage.h"
#include "quvutils/textfile.h"
#include "quvutils/unicode.h"
#include "support/temp_folder.h"

namespace QuvBench {


constexpr size_t kTextSize = size_t{128} << 20;

// Lines of 0 to 150 bytes, mostly ASCII with some two- and three-byte
// characters, as prose in a European language would have.
inline std::string MakeLine(uint32_t& seed) {
  static const char* const kWords[] = {"the", "report", "caf\xC3\xA9", "na\xC3\xAFve", "price", "\xE2\x82\xAC" "12",
                                       "and", "stra\xC3\x9F" "e", "quarterly", "results", "of", "\xE6\x97\xA5\xE6\x9C\xAC"};
  seed = seed * 1103515245u + 12345u;
  const size_t target = (seed >> 16) % 151;
  std::string line;
  while (line.size() < target) {
    seed = seed * 1103515245u + 12345u;
    if (!line.empty()) line.push_back(' ');
    line += kWords[(seed >> 16) % (sizeof kWords / sizeof kWords[0])];
  }
  return line;
}

class TextFixture {
 public:
  static TextFixture& Get() {
    static TextFixture fixture;
    return fixture;
  }

  const std::string& Path() const { return path_; }
  const std::u16string& WidePath() const { return wide_path_; }
  const std::string& OutPath() const { return out_path_; }
  const std::u16string& WideOutPath() const { return wide_out_path_; }
  const std::vector<std::string>& Utf8Lines() const { return utf8_lines_; }
  const std::vector<std::u16string>& Utf16Lines() const { return utf16_lines_; }

  TextFixture(const TextFixture&) = delete;
  TextFixture& operator=(const TextFixture&) = delete;

 private:
  TextFixture() {
    path_ = folder_.Native("in.txt");
    out_path_ = folder_.Native("out.txt");
    wide_path_ = QuvUtils::Unicode::Utf8ToUtf16(path_);
    wide_out_path_ = QuvUtils::Unicode::Utf8ToUtf16(out_path_);
    std::ofstream out(path_, std::ios::binary);
    uint32_t seed = 1;
    size_t written = 0;
    while (written < kTextSize) {
      std::string line = MakeLine(seed);
      utf16_lines_.push_back(QuvUtils::Unicode::Utf8ToUtf16(line) + u"\n");
      line.push_back('\n');
      out << line;
      written += line.size();
      utf8_lines_.push_back(std::move(line));
    }
  }

  QuvTest::TempFolder folder_;
  std::string path_, out_path_;
  std::u16string wide_path_, wide_out_path_;
  std::vector<std::string> utf8_lines_;
  std::vector<std::u16string> utf16_lines_;
};

// The text file's reader over the whole text.
inline void ReadLinesWithTextFile(benchmark::State& state) {
  const TextFixture& fixture = TextFixture::Get();
  for (auto _ : state) {
    CIUnicodeFile reader(fixture.WidePath().c_str(), CP_UTF8);
    std::u16string line;
    size_t units = 0;
    while (!reader.ReadString(line)) units += line.size();
    benchmark::DoNotOptimize(units);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTextSize));
}

// Its anchor: getline, then the same UTF-8 to UTF-16 converter.
inline void ReadLinesWithGetline(benchmark::State& state) {
  const TextFixture& fixture = TextFixture::Get();
  for (auto _ : state) {
    std::ifstream in(fixture.Path(), std::ios::binary);
    std::string line;
    std::u16string wide;
    size_t units = 0;
    while (std::getline(in, line)) {
      wide.clear();
      QuvUtils::Unicode::AppendUtf8AsUtf16(line, wide);
      units += wide.size();
    }
    benchmark::DoNotOptimize(units);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTextSize));
}

}  // namespace QuvBench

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
  // Some literals are split because a hex escape takes in every hex digit that follows: "\xAC12"
  // or "\x9Fe" would be read as one oversized character.
  static const char* const kWords[] = {"the", "report", "caf\xC3\xA9", "na\xC3\xAFve", "price", "\xE2\x82\xAC" "12",
                                       "and", "stra\xC3\x9F" "e", "quarterly", "results", "of", "\xE6\x97\xA5\xE6\x9C\xAC"};
  // A linear congruential step, wrapping at 32 bits. The upper bits are used because the low ones
  // repeat with short periods. From seed 1 it gives 1103527590, whose upper half is 16838, so the
  // first line aims for 16838 % 151 = 77 bytes. The seed is the caller's, so the next line carries
  // the sequence on.
  seed = seed * 1103515245u + 12345u;
  const size_t target = (seed >> 16) % 151;
  std::string line;
  // Whole words are added until the target is met, so a line can end past it: with target 5, "the"
  // is too short and "the report" makes 10. A target of 0 leaves the line empty.
  while (line.size() < target) {
    seed = seed * 1103515245u + 12345u;
    if (!line.empty()) line.push_back(' ');
    line += kWords[(seed >> 16) % (sizeof kWords / sizeof kWords[0])];
  }
  return line;
}

// The first Get() generates the text, writes the file and fills both line lists; later calls share
// the result. Benchmarks call it before their loop, which keeps this long setup untimed. Both
// lists hold the same lines in the same order, each with its newline.
class TextFixture {
 public:
  static TextFixture& Get() {
    static TextFixture fixture;
    return fixture;
  }

  const std::string& Path() const { return m_path; }
  const std::u16string& WidePath() const { return m_widePath; }
  const std::string& OutPath() const { return m_outPath; }
  const std::u16string& WideOutPath() const { return m_wideOutPath; }
  const std::vector<std::string>& Utf8Lines() const { return m_utf8Lines; }
  const std::vector<std::u16string>& Utf16Lines() const { return m_utf16Lines; }

  TextFixture(const TextFixture&) = delete;
  TextFixture& operator=(const TextFixture&) = delete;

 private:
  TextFixture() {
    m_path = m_folder.Native("in.txt");
    m_outPath = m_folder.Native("out.txt");
    m_widePath = QuvUtils::Unicode::Utf8ToUtf16(m_path);
    m_wideOutPath = QuvUtils::Unicode::Utf8ToUtf16(m_outPath);
    // Closed when the constructor returns, so the text is fully written out before Get() hands the
    // fixture to a reader.
    std::ofstream out(m_path, std::ios::binary);
    // A fixed seed gives the same text on every run, so that results can be compared.
    uint32_t seed = 1;
    size_t written = 0;
    // Ends with the line that reaches kTextSize, so the text may run over by part of a line; the
    // benchmarks report the round figure.
    while (written < kTextSize) {
      std::string line = MakeLine(seed);
      // Converted before the newline joins the UTF-8 line, since this copy adds its own.
      m_utf16Lines.push_back(QuvUtils::Unicode::Utf8ToUtf16(line) + u"\n");
      line.push_back('\n');
      out << line;
      // The size has to be read before the line is moved away below.
      written += line.size();
      m_utf8Lines.push_back(std::move(line));
    }
  }

  QuvTest::TempFolder m_folder;
  std::string m_path, m_outPath;
  std::u16string m_widePath, m_wideOutPath;
  std::vector<std::string> m_utf8Lines;
  std::vector<std::u16string> m_utf16Lines;
};

// The text file's reader over the whole text.
inline void ReadLinesWithTextFile(benchmark::State& state) {
  const TextFixture& fixture = TextFixture::Get();
  for (auto _ : state) {
    CIUnicodeFile reader(fixture.WidePath().c_str(), CP_UTF8);
    std::u16string line;
    // Summing the lengths gives each line a use, so that the reading cannot be dropped as dead
    // work.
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
      // The converter appends, so without this each line would be counted again with all those
      // after it. Clearing keeps the capacity, which spares an allocation per line.
      wide.clear();
      QuvUtils::Unicode::AppendUtf8AsUtf16(line, wide);
      units += wide.size();
    }
    benchmark::DoNotOptimize(units);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTextSize));
}

}  // namespace QuvBench

// What the fuzz targets share: a reader that takes numbers and UTF-16 text
// from the fuzzer's bytes, and the check that stops a run on a broken
// property (libFuzzer keeps the input that did it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "quvutils/unicode.h"

namespace QuvFuzz {

// Names the line of the target whose property broke.
inline void Require(bool condition, int line = __builtin_LINE()) {
  if (condition) return;
  std::fprintf(stderr, "property broken at line %d\n", line);
  std::abort();
}

class Input {
 public:
  Input(const uint8_t* data, size_t size) : m_data(data), m_end(data + size) {}

  bool empty() const { return m_data == m_end; }
  size_t left() const { return static_cast<size_t>(m_end - m_data); }

  // Zero once the bytes are used up.
  uint8_t Byte() { return m_data < m_end ? *m_data++ : 0; }
  uint32_t Number32() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= uint32_t{Byte()} << (8 * i);
    return value;
  }

  // Text up to a 00 byte or the end, written as UTF-8 so that dictionaries
  // can hold plain tokens; FF and two more bytes give one raw UTF-16 unit
  // (lone surrogates included), little-endian.
  std::u16string Text() {
    std::u16string text;
    std::string run;
    while (m_data < m_end) {
      const uint8_t byte = *m_data++;
      if (byte == 0) break;
      if (byte != 0xFF) {
        run.push_back(static_cast<char>(byte));
        continue;
      }
      QuvUtils::Unicode::AppendUtf8AsUtf16(run, text);
      run.clear();
      const uint8_t low = Byte();
      const uint8_t high = Byte();
      const auto unit = static_cast<char16_t>(low | (high << 8));
      if (unit != 0) text.push_back(unit);
    }
    QuvUtils::Unicode::AppendUtf8AsUtf16(run, text);
    return text;
  }

  // Bytes up to a 00 byte or the end.
  std::string Bytes() {
    std::string bytes;
    while (m_data < m_end) {
      const uint8_t byte = *m_data++;
      if (byte == 0) break;
      bytes.push_back(static_cast<char>(byte));
    }
    return bytes;
  }

  std::string Rest() {
    std::string rest(reinterpret_cast<const char*>(m_data), left());
    m_data = m_end;
    return rest;
  }

 private:
  const uint8_t* m_data;
  const uint8_t* m_end;
};

}  // namespace QuvFuzz

// The tables behind the single- and double-byte code pages: built once per
// page from the system's iconv and the platform's recorded differences
// (codepage_data.cpp), then used for every conversion in that page.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "quvutils/platform/types.h"

namespace QuvUtils::Platform {

// `count` consecutive codes from `first` map to consecutive values from
// `first_target`, or all to the default character when `first_target` is
// kUseDefaultCharacter. A code is a byte, or lead << 8 | trail.
struct CodeRun {
  uint16_t first;
  uint16_t count;
  uint16_t first_target;
};
inline constexpr uint16_t kUseDefaultCharacter = 0xFFFF;

struct ByteRange {
  uint8_t first;
  uint8_t last;
};

struct CodePageFacts {
  UINT code_page;
  const char* iconv_name;
  std::array<ByteRange, 2> lead_bytes;  // {0, 0} where unused
  char16_t invalid_sequence;            // double-byte pages only
  std::span<const CodeRun> decode_differences;
  std::span<const CodeRun> encode_differences;
};

std::span<const CodePageFacts> KnownCodePages() noexcept;

class CodePageTable {
 public:
  // The table of a known page, built on first use; null for a page this
  // layer does not have (or that the system's iconv lacks).
  static const CodePageTable* Find(UINT code_page);

  bool IsDoubleByte() const noexcept { return m_doubleByte; }
  bool IsLeadByte(uint8_t byte) const noexcept { return m_lead[byte]; }
  char16_t Single(uint8_t byte) const noexcept { return m_single[byte]; }
  // The character of a lead byte and a non-NUL trail byte.
  char16_t Pair(uint8_t lead, uint8_t trail) const noexcept;
  // A byte (below 0x100) or lead << 8 | trail, or kUseDefaultCharacter.
  uint16_t Encode(char16_t unit) const noexcept { return m_encode[unit]; }

  explicit CodePageTable(const CodePageFacts& facts);

 private:
  static constexpr char16_t kNoPair = 0xFFFF;

  bool m_doubleByte = false;
  char16_t m_invalidSequence = u'?';
  std::array<bool, 256> m_lead{};
  std::array<char16_t, 256> m_single{};
  std::vector<char16_t> m_pairs;  // 128 leads (80..FF) x 256 trails
  std::vector<uint16_t> m_encode;
};

}  // namespace QuvUtils::Platform

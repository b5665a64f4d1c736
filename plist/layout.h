// What the writer and the reader of property lists share: the fixed fields
// and the byte order of every integer in the format.
#pragma once

#include <cstdint>

namespace PList::Layout {

inline constexpr uint32_t kFieldSize = 4;
// Total size, entry count, offset table position, key table position.
inline constexpr uint32_t kLeadingFieldsSize = 4 * kFieldSize;
// The leading fields and the closing offset slot: the size of an empty
// list without header.
inline constexpr uint32_t kFixedSize = kLeadingFieldsSize + kFieldSize;

inline void StoreUInt32(uint8_t* out, uint32_t value) noexcept {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
  out[2] = static_cast<uint8_t>(value >> 16);
  out[3] = static_cast<uint8_t>(value >> 24);
}

inline uint32_t LoadUInt32(const uint8_t* in) noexcept {
  return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 | static_cast<uint32_t>(in[2]) << 16 |
         static_cast<uint32_t>(in[3]) << 24;
}

}  // namespace PList::Layout

// Byte strings written as lowercase hexadecimal without separators, the
// form the reference tables use.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace QuvTest {

inline std::vector<uint8_t> BytesFromHex(std::string_view hex) {
  if (hex.size() % 2 != 0) throw std::invalid_argument("odd number of hex digits");
  std::vector<uint8_t> bytes;
  bytes.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return bytes;
}

inline std::string HexFromBytes(const uint8_t* data, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) hex += {kDigits[data[i] >> 4], kDigits[data[i] & 15]};
  return hex;
}

inline std::string HexFromBytes(const std::vector<uint8_t>& bytes) { return HexFromBytes(bytes.data(), bytes.size()); }

}  // namespace QuvTest

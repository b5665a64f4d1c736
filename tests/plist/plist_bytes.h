// Building expected property-list bytes word by word in tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "quvutils/plist.h"
#include "quvutils/streams.h"

namespace QuvTest {

using Bytes = std::vector<uint8_t>;

// The 32-bit little-endian words, then nothing else.
inline Bytes Words(std::initializer_list<uint32_t> words) {
  // Shifting takes the low byte first whatever the byte order of the host: 20 becomes 14 00 00 00.
  Bytes bytes;
  for (const uint32_t word : words)
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(word >> shift));
  return bytes;
}

// Takes the left side by value, so a chain of pieces grows one buffer. Bytes is only an alias of a
// standard vector, so argument-dependent lookup does not find this operator and callers need a
// using directive.
inline Bytes operator+(Bytes left, const Bytes& right) {
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

inline Bytes Serialized(const PList::PropertyList& list, const Bytes& header) {
  Bytes bytes;
  PList::Write(list, QuvUtils::MemStream::Create(bytes), header.empty() ? nullptr : header.data(),
               static_cast<uint32_t>(header.size()));
  return bytes;
}

// The header comes back through the second parameter.
inline PList::PropertyList Parsed(const Bytes& bytes, Bytes& header) {
  return PList::Read(QuvUtils::MemStream::Open(bytes), header);
}

}  // namespace QuvTest

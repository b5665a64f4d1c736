// Helpers for the variant tests: byte strings written as hex, variants and
// arrays that clean up after themselves, and one-call encode and decode.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "quvutils/platform/oleaut.h"
#include "quvutils/streams/mem_stream.h"
#include "quvutils/variant/scoped.h"
#include "quvutils/variant/variant_stream.h"

namespace QuvTest {

using Bytes = std::vector<uint8_t>;

// "03 00 ff": pairs of hex digits, spaces ignored.
inline Bytes Hex(std::string_view text) {
  Bytes bytes;
  std::string digits;
  for (char c : text)
    if (c != ' ') digits += c;
  for (size_t i = 0; i + 1 < digits.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  return bytes;
}

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline Bytes Le32(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 24)};
}
inline Bytes Le16(uint16_t value) { return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)}; }

// A VARIANT cleared when it goes, spelled as a smart pointer: *value is
// the VARIANT, value.get() its address.
class Variant : public QuvUtils::ScopedVariant {
 public:
  VARIANT& operator*() noexcept { return Get(); }
  VARIANT* get() noexcept { return Ptr(); }
};

// A SAFEARRAY that is destroyed when it goes, unless released.
class Array {
 public:
  explicit Array(SAFEARRAY* array = nullptr) noexcept : m_array(array) {}
  ~Array() {
    if (m_array) SafeArrayDestroy(m_array);
  }
  Array(const Array&) = delete;
  Array& operator=(const Array&) = delete;

  SAFEARRAY* get() const noexcept { return m_array; }
  SAFEARRAY* release() noexcept {
    SAFEARRAY* array = m_array;
    m_array = nullptr;
    return array;
  }

 private:
  SAFEARRAY* m_array;
};

// The bytes Write puts in a fresh memory stream, and its result.
struct Encoded {
  HRESULT hr;
  Bytes bytes;
};

inline Encoded Encode(const VARIANT& value, bool streamObjects = false) {
  Bytes bytes;
  QuvUtils::VariantStream stream(QuvUtils::MemStream::Create(bytes));
  stream.SetStreamObjects(streamObjects);
  const HRESULT hr = stream.Write(value);
  return {hr, bytes};
}

// Reads one value from the bytes; `consumed` is how far the reading got.
inline HRESULT Decode(const Bytes& bytes, VARIANT& value, uint64_t* consumed = nullptr) {
  QuvUtils::Stream source = QuvUtils::MemStream::Open(bytes.data(), static_cast<unsigned>(bytes.size()));
  QuvUtils::VariantStream stream(source);
  const HRESULT hr = stream.Read(value);
  if (consumed) *consumed = source.GetPosition();
  return hr;
}

inline std::string HexOf(const Bytes& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) text += ' ';
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

// An array made with SafeArrayCreate from bounds given as {count, lower}
// pairs in the caller's order, which the platform stores reversed.
inline SAFEARRAY* MakeArray(VARTYPE type, std::initializer_list<SAFEARRAYBOUND> bounds) {
  std::vector<SAFEARRAYBOUND> list(bounds);
  return SafeArrayCreate(type, static_cast<UINT>(list.size()), list.data());
}

}  // namespace QuvTest

// A text notation of PROPVARIANT values, the one the reference tables use:
// the tag in four hex digits, a space, then the value. Integers in decimal
// (VT_BOOL as the signed 16-bit value, VT_ERROR in hex), floats with as many
// digits as round-trip, "cy:" the 64-bit integer, "ft:high:low",
// "clsid:" the 16 bytes in memory order, "blob[n]:" bytes, "cf[cbSize]:
// format:" data bytes, "bstr[byte length]:" units, "lpstr:" bytes,
// "lpwstr:" units, "dec:scale:sign:hi32:lo64", "n=count:" the elements of
// a vector separated by ',' ("{...}" around each variant), and
// "dims=d [lower,count]...:" elements for an array, the bounds in the
// descriptor's stored order and the elements in memory order.
#pragma once

#include <string>

#include "quvutils/platform/propvariant.h"

namespace QuvTest {

// A PROPVARIANT that clears itself.
class OwnedPropVariant {
 public:
  OwnedPropVariant() noexcept { PropVariantInit(&m_value); }
  ~OwnedPropVariant() { PropVariantClear(&m_value); }
  OwnedPropVariant(const OwnedPropVariant&) = delete;
  OwnedPropVariant& operator=(const OwnedPropVariant&) = delete;

  PROPVARIANT* get() noexcept { return &m_value; }
  const PROPVARIANT& operator*() const noexcept { return m_value; }
  const PROPVARIANT* operator->() const noexcept { return &m_value; }

 private:
  PROPVARIANT m_value;
};

// Builds the value the notation describes into `value` (which must be
// empty). Throws std::invalid_argument for a notation it cannot read.
void ParseNotation(const std::string& notation, PROPVARIANT& value);

std::string PrintNotation(const PROPVARIANT& value);

}  // namespace QuvTest

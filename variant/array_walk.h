// Visits every element of a SAFEARRAY in the encoding's order: the index of
// the descriptor's first bound entry (rgsabound[0]) varies fastest. The
// platform pairs rgIndices[i] with rgsabound[cDims - 1 - i], so the index
// vector handed to it is kept in that reversed order.
#pragma once

#include <cstdint>
#include <vector>

#include "quvutils/platform/oleaut.h"

namespace QuvUtils::VariantCodec {

class ArrayWalk {
 public:
  explicit ArrayWalk(const SAFEARRAY& array);

  // True when some dimension has no elements (or there is no dimension).
  bool Empty() const noexcept { return m_empty; }
  // The current element's index vector, as SafeArrayPtrOfIndex and
  // SafeArrayPutElement take it.
  LONG* Indices() noexcept { return m_indices.data(); }
  // Steps to the next element; false after the last one.
  bool Next() noexcept;

 private:
  const SAFEARRAY& m_array;
  // Steps taken from the lower bound, by bound entry. Indices are formed
  // from them modulo 2^32, as the platform computes upper bounds.
  std::vector<uint32_t> m_steps;
  std::vector<LONG> m_indices;
  bool m_empty;
};

// Elements in all, or nothing when the product passes 32 bits (no array of
// that many elements can be allocated on the platform the format comes
// from); 0 when a dimension has no elements.
bool CountElements(const SAFEARRAYBOUND* bounds, USHORT dimensions, uint32_t& count) noexcept;

}  // namespace QuvUtils::VariantCodec

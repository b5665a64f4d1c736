// Visits every element of a SAFEARRAY in the encoding's order: the index of
// the descriptor's first bound entry (rgsabound[0]) varies fastest. The
// platform pairs rgIndices[i] with rgsabound[cDims - 1 - i] and lays the
// data out with rgIndices[0] varying fastest, so the walk goes through the
// data against its order: the element's place is computed as it steps.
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
  // The current element's number in the array's data, where rgIndices[0]
  // varies fastest: its address is pvData + Element() * cbElements.
  uint64_t Element() const noexcept { return m_element; }
  // Steps to the next element; false after the last one. Dimensions of one
  // element never change, so a step costs the same however many there are.
  bool Next() noexcept;

 private:
  const SAFEARRAY& m_array;
  // The bound entries of more than one element, fastest first.
  std::vector<USHORT> m_moving;
  // Steps taken from the lower bound, by bound entry.
  std::vector<uint32_t> m_steps;
  // Elements of the data between neighbours in each bound entry's index.
  std::vector<uint64_t> m_strides;
  uint64_t m_element = 0;
  bool m_empty;
};

// Elements in all, or nothing when the product passes 32 bits (no array of
// that many elements can be allocated on the platform the format comes
// from); 0 when a dimension has no elements.
bool CountElements(const SAFEARRAYBOUND* bounds, USHORT dimensions, uint32_t& count) noexcept;

}  // namespace QuvUtils::VariantCodec

/*
 * Steps through the elements of a SAFEARRAY in stream order while keeping each one's place in
 * memory, and counts elements with an overflow check. The constructor works out how far apart
 * neighbours lie in each dimension, and Next adds or takes back those distances. The walk keeps a
 * reference to the array, which must outlive it.
 */
#include "variant/array_walk.h"

namespace QuvUtils::VariantCodec {

ArrayWalk::ArrayWalk(const SAFEARRAY& array)
    : m_array(array),
      m_steps(array.cDims, 0),
      m_strides(array.cDims, 0),
      m_empty(array.cDims == 0) {
  const USHORT dimensions = array.cDims;
  uint64_t stride = 1;
  // The last entry lies closest together. Entries of 3 and 2 elements get strides 2 and 1, so the
  // walk visits 0, 2, 4, 1, 3, 5.
  for (USHORT entry = dimensions; entry-- > 0;) {
    m_strides[entry] = stride;
    stride *= array.rgsabound[entry].cElements;
  }
  for (USHORT entry = 0; entry < dimensions; ++entry) {
    const SAFEARRAYBOUND& bound = array.rgsabound[entry];
    if (bound.cElements == 0) m_empty = true;
    if (bound.cElements > 1) m_moving.push_back(entry);
  }
}

bool ArrayWalk::Next() noexcept {
  for (const USHORT entry : m_moving) {
    uint32_t& steps = m_steps[entry];
    if (steps + 1 < m_array.rgsabound[entry].cElements) {
      ++steps;
      m_element += m_strides[entry];
      return true;
    }
    // Takes back all steps of this entry before the next one moves.
    m_element -= steps * m_strides[entry];
    steps = 0;
  }
  return false;
}

bool CountElements(const SAFEARRAYBOUND* bounds, USHORT dimensions, uint32_t& count) noexcept {
  // Zeros are looked for first: 65536, 65536, 0 is an empty array, though its product passes 32
  // bits on the way.
  for (USHORT entry = 0; entry < dimensions; ++entry) {
    if (bounds[entry].cElements == 0) {
      count = 0;
      return true;
    }
  }
  uint64_t product = 1;
  for (USHORT entry = 0; entry < dimensions; ++entry) {
    product *= bounds[entry].cElements;
    if (product > UINT32_MAX) return false;
  }
  count = static_cast<uint32_t>(product);
  return true;
}

}  // namespace QuvUtils::VariantCodec

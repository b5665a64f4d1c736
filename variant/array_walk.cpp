#include "variant/array_walk.h"

namespace QuvUtils::VariantCodec {

ArrayWalk::ArrayWalk(const SAFEARRAY& array)
    : m_array(array), m_steps(array.cDims, 0), m_indices(array.cDims, 0), m_empty(array.cDims == 0) {
  const USHORT dimensions = array.cDims;
  for (USHORT entry = 0; entry < dimensions; ++entry) {
    const SAFEARRAYBOUND& bound = array.rgsabound[entry];
    if (bound.cElements == 0) m_empty = true;
    m_indices[dimensions - 1u - entry] = bound.lLbound;
  }
}

bool ArrayWalk::Next() noexcept {
  const USHORT dimensions = m_array.cDims;
  for (USHORT entry = 0; entry < dimensions; ++entry) {
    const SAFEARRAYBOUND& bound = m_array.rgsabound[entry];
    LONG& index = m_indices[dimensions - 1u - entry];
    uint32_t& steps = m_steps[entry];
    if (steps + 1 < bound.cElements) {
      ++steps;
      index = static_cast<LONG>(static_cast<uint32_t>(bound.lLbound) + steps);
      return true;
    }
    steps = 0;
    index = bound.lLbound;
  }
  return false;
}

bool CountElements(const SAFEARRAYBOUND* bounds, USHORT dimensions, uint32_t& count) noexcept {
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

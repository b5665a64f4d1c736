// Which type tags a VARIANT may hold, and how many bytes of the value a
// scalar type occupies.
#pragma once

#include <cstddef>

#include "quvutils/platform/oleaut.h"

namespace QuvUtils::OleAut {

// VT_EMPTY..VT_DECIMAL, VT_I1..VT_UINT and VT_RECORD.
constexpr bool IsVariantBaseType(VARTYPE base) noexcept {
  return base <= VT_DECIMAL || (base >= VT_I1 && base <= VT_UINT) || base == VT_RECORD;
}

// A type VariantClear and VariantCopy accept: a base type alone, or, by
// reference or as an array, any of them except VT_EMPTY and VT_NULL.
// Vectors and the reserved bit belong to property values, not here.
constexpr bool IsVariantType(VARTYPE vt) noexcept {
  if ((vt & (VT_VECTOR | VT_RESERVED)) != 0) return false;
  const VARTYPE base = vt & VT_TYPEMASK;
  if (!IsVariantBaseType(base)) return false;
  if ((vt & (VT_BYREF | VT_ARRAY)) != 0) return base != VT_EMPTY && base != VT_NULL;
  return true;
}

// Bytes of the value of a fixed-size scalar type, 0 for every other type.
constexpr size_t ScalarSize(VARTYPE base) noexcept {
  switch (base) {
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
      return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
      return 8;
    default:
      return 0;
  }
}

}  // namespace QuvUtils::OleAut

// What the encoding knows about each VARTYPE: the size of a value in memory
// (for arrays rebuilt on reading) and the size of its body in a stream.
#pragma once

#include <cstdint>

#include "quvutils/platform/oleaut.h"

namespace QuvUtils::VariantCodec {

// Bytes per element of an array of this type in memory here: the sizes of
// the platform, with pointers of 8 bytes and a VARIANT of 24. 0 for types
// the encoding has no arrays of.
constexpr uint32_t ElementSize(VARTYPE type) noexcept {
  switch (type) {
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_BOOL:
    case VT_UI2:
      return 2;
    case VT_I4:
    case VT_R4:
    case VT_ERROR:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
      return 4;
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_I8:
    case VT_UI8:
      return 8;
    case VT_BSTR:
      return sizeof(BSTR);
    case VT_DISPATCH:
    case VT_UNKNOWN:
      return sizeof(IUnknown*);
    case VT_VARIANT:
      return sizeof(VARIANT);
    default:
      return 0;
  }
}

// Element types an array in a variant may declare: those of the size table,
// and VT_DECIMAL and VT_RECORD, whose arrays the encoding carries only when
// they have no elements.
constexpr bool IsArrayElementType(VARTYPE type) noexcept {
  return ElementSize(type) != 0 || type == VT_DECIMAL || type == VT_RECORD;
}

// The body of a scalar in a stream; 0 for VT_EMPTY and VT_NULL and for
// everything whose body is not of a fixed size or not in the encoding.
constexpr uint32_t ScalarBodySize(VARTYPE type) noexcept {
  switch (type) {
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return 2;
    case VT_I4:
    case VT_UI4:
    case VT_ERROR:
    case VT_R4:
      return 4;
    case VT_R8:
    case VT_DATE:
    case VT_CY:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
      return 8;
    default:
      return 0;
  }
}

// The body of types whose stream bytes are the value's own bytes in the
// variant; 0 for the rest (VT_INT and VT_UINT widen to 8 bytes).
constexpr uint32_t DirectBodySize(VARTYPE type) noexcept {
  return type == VT_INT || type == VT_UINT ? 0 : ScalarBodySize(type);
}

constexpr bool IsObject(VARTYPE type) noexcept { return type == VT_UNKNOWN || type == VT_DISPATCH; }

// Whether a value of this type (without VT_ARRAY) has a body in the
// encoding.
constexpr bool IsEncodedScalar(VARTYPE type) noexcept {
  return type == VT_EMPTY || type == VT_NULL || type == VT_BSTR || IsObject(type) || ScalarBodySize(type) != 0;
}

// The fewest stream bytes one element of an array of this type takes, so
// that an element count can be checked against the stream before the array
// is allocated.
constexpr uint32_t SmallestElementBody(VARTYPE type) noexcept {
  if (type == VT_VARIANT) return sizeof(VARTYPE);
  if (type == VT_BSTR) return sizeof(uint32_t);
  if (IsObject(type)) return 1;
  return ScalarBodySize(type);
}

}  // namespace QuvUtils::VariantCodec

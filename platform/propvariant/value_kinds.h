// How each type tag is held in a PROPVARIANT and laid out in a serialized
// property value: what clearing, copying, writing and reading share.
#pragma once

#include <cstdint>

#include "quvutils/platform/propvariant.h"

namespace QuvUtils::PropVariant {

inline constexpr VARTYPE kTypeMask = 0x0FFF;

// How one element (or a scalar) of a base type is represented.
enum class Kind {
  kNone,      // VT_EMPTY, VT_NULL: no value
  kFixed,     // inline bytes of FixedSize(); little-endian in both forms
  kDecimal,   // 16 bytes overlaying the record (scalar), inline in arrays
  kClsid,     // scalar: pointer to 16 bytes; vector element: 16 inline bytes
  kBstr,
  kLpstr,
  kLpwstr,
  kBlob,      // VT_BLOB, VT_BLOB_OBJECT
  kClipData,
  kVariant,   // vector element PROPVARIANT, array element VARIANT
  kInterface, // VT_UNKNOWN, VT_DISPATCH
  kIndirect,  // streams and storages
  kVersionedStream,
  kBstrBlob,
  kInvalid,
};

constexpr Kind KindOf(VARTYPE base) noexcept {
  switch (base) {
    case VT_EMPTY:
    case VT_NULL: return Kind::kNone;
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
    case VT_I4:
    case VT_UI4:
    case VT_R4:
    case VT_ERROR:
    case VT_INT:
    case VT_UINT:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_I8:
    case VT_UI8:
    case VT_FILETIME: return Kind::kFixed;
    case VT_DECIMAL: return Kind::kDecimal;
    case VT_CLSID: return Kind::kClsid;
    case VT_BSTR: return Kind::kBstr;
    case VT_LPSTR: return Kind::kLpstr;
    case VT_LPWSTR: return Kind::kLpwstr;
    case VT_BLOB:
    case VT_BLOB_OBJECT: return Kind::kBlob;
    case VT_CF: return Kind::kClipData;
    case VT_VARIANT: return Kind::kVariant;
    case VT_UNKNOWN:
    case VT_DISPATCH: return Kind::kInterface;
    case VT_STREAM:
    case VT_STORAGE:
    case VT_STREAMED_OBJECT:
    case VT_STORED_OBJECT: return Kind::kIndirect;
    case VT_VERSIONED_STREAM: return Kind::kVersionedStream;
    case VT_BSTR_BLOB: return Kind::kBstrBlob;
    default: return Kind::kInvalid;
  }
}

// The scalar tags whose value is one interface pointer, all in the place
// of punkVal.
constexpr bool HoldsInterface(VARTYPE vt) noexcept {
  return KindOf(vt) == Kind::kInterface || KindOf(vt) == Kind::kIndirect;
}

// Bytes of a fixed-size element, in memory and in the format alike.
constexpr uint32_t FixedSize(VARTYPE base) noexcept {
  switch (base) {
    case VT_I1:
    case VT_UI1: return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: return 2;
    case VT_I4:
    case VT_UI4:
    case VT_R4:
    case VT_ERROR:
    case VT_INT:
    case VT_UINT: return 4;
    case VT_CLSID: return 16;
    case VT_DECIMAL: return 16;
    default: return 8;
  }
}

// The scalar types of a property set.
constexpr bool IsPropertyScalar(VARTYPE base) noexcept {
  const Kind kind = KindOf(base);
  return kind != Kind::kInvalid && kind != Kind::kVariant && kind != Kind::kInterface && kind != Kind::kBstrBlob;
}

// Element types of the property set vectors.
constexpr bool IsPropertyVectorElement(VARTYPE base) noexcept {
  switch (base) {
    case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_DATE: case VT_BSTR:
    case VT_ERROR: case VT_BOOL: case VT_VARIANT: case VT_I1: case VT_UI1: case VT_UI2:
    case VT_UI4: case VT_I8: case VT_UI8: case VT_LPSTR: case VT_LPWSTR: case VT_FILETIME:
    case VT_CF: case VT_CLSID: return true;
    default: return false;
  }
}

// Element types of the property set arrays, and of the values inside an
// array of variants.
constexpr bool IsPropertyArrayElement(VARTYPE base) noexcept {
  switch (base) {
    case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_DATE: case VT_BSTR:
    case VT_ERROR: case VT_BOOL: case VT_VARIANT: case VT_DECIMAL: case VT_I1: case VT_UI1:
    case VT_UI2: case VT_UI4: case VT_INT: case VT_UINT: return true;
    default: return false;
  }
}
constexpr bool IsArrayVariantElement(VARTYPE base) noexcept {
  return base != VT_VARIANT && IsPropertyArrayElement(base);
}

// The values a vector of variants may hold: the published list, and the
// empty and null values, which the list leaves open and applications keep
// in such vectors.
constexpr bool IsVectorVariantElement(VARTYPE base) noexcept {
  return base == VT_EMPTY || base == VT_NULL || (base != VT_VARIANT && IsPropertyVectorElement(base));
}

// Tags that PROPVARIANT may carry in memory (what clear and copy accept).
constexpr bool IsValidInMemory(VARTYPE vt) noexcept {
  const VARTYPE base = vt & kTypeMask;
  const VARTYPE flags = vt & ~kTypeMask;
  const Kind kind = KindOf(base);
  if (kind == Kind::kInvalid) return false;
  switch (flags) {
    case 0: return base != VT_VARIANT;
    // Vectors of VT_INT and VT_UINT are no property type, but values hold
    // them (the text encoding writes them), so they are cleared and copied.
    case VT_VECTOR: return IsPropertyVectorElement(base) || base == VT_BSTR_BLOB || base == VT_INT || base == VT_UINT;
    case VT_ARRAY:
      return IsPropertyArrayElement(base) || kind == Kind::kInterface;
    case VT_BYREF:
      return (kind == Kind::kFixed && base != VT_FILETIME) || base == VT_DECIMAL || base == VT_BSTR ||
             base == VT_VARIANT || kind == Kind::kInterface;
    case VT_BYREF | VT_ARRAY: return IsPropertyArrayElement(base) || kind == Kind::kInterface;
    default: return false;
  }
}

// An array's element count with one more dimension of `size` elements. It
// is held below a cap that no array reaches, so that the product cannot
// overflow, and a dimension of 0 makes it 0 whatever the others say.
inline constexpr uint64_t kElementCountCap = uint64_t{1} << 40;
constexpr uint64_t WithDimension(uint64_t count, uint32_t size) noexcept {
  return size == 0 ? 0 : count > kElementCountCap / size ? kElementCountCap : count * size;
}

constexpr uint32_t Pad4(uint32_t n) noexcept { return (n + 3u) & ~3u; }
constexpr uint64_t Pad4(uint64_t n) noexcept { return (n + 3u) & ~uint64_t{3}; }

}  // namespace QuvUtils::PropVariant

// What the layer keeps with a SAFEARRAY beyond its public fields, and how
// its elements are found and treated.
//
// Every descriptor block starts 16 bytes before the descriptor. Those bytes
// hold the element type (a 32-bit value at -4) for FADF_HAVEVARTYPE, the
// interface identifier (all 16) for FADF_HAVEIID, or the IRecordInfo (the
// pointer at -8) for FADF_RECORD. A vector's elements follow its
// descriptor in the same block.
#pragma once

#include <cstddef>
#include <cstring>

#include "quvutils/platform/oleaut.h"

namespace QuvUtils::OleAut {

inline constexpr size_t kArrayHiddenBytes = 16;
inline constexpr USHORT kMaxArrayDimensions = 0xFFFF;
inline constexpr ULONG kMaxArrayLocks = 0xFFFF;

// The platform marks a vector, whose data lives in the descriptor's block.
inline constexpr USHORT FADF_CREATEVECTOR = 0x2000;

// Data the array does not own: it lies on the stack, in static memory or
// inside another structure, and is never freed with the array.
inline constexpr USHORT kForeignDataFeatures = FADF_AUTO | FADF_STATIC | FADF_EMBEDDED;

inline std::byte* HiddenBytes(SAFEARRAY* psa) noexcept { return reinterpret_cast<std::byte*>(psa) - kArrayHiddenBytes; }

inline VARTYPE StoredVartype(SAFEARRAY* psa) noexcept {
  DWORD vt = 0;
  std::memcpy(&vt, HiddenBytes(psa) + 12, sizeof vt);
  return static_cast<VARTYPE>(vt);
}
inline void StoreVartype(SAFEARRAY* psa, VARTYPE vt) noexcept {
  const DWORD value = vt;
  std::memcpy(HiddenBytes(psa) + 12, &value, sizeof value);
}
inline GUID StoredIid(SAFEARRAY* psa) noexcept {
  GUID iid;
  std::memcpy(&iid, HiddenBytes(psa), sizeof iid);
  return iid;
}
inline void StoreIid(SAFEARRAY* psa, const GUID& iid) noexcept { std::memcpy(HiddenBytes(psa), &iid, sizeof iid); }
inline IRecordInfo* StoredRecordInfo(SAFEARRAY* psa) noexcept {
  IRecordInfo* info = nullptr;
  std::memcpy(&info, HiddenBytes(psa) + 8, sizeof info);
  return info;
}
inline void StoreRecordInfo(SAFEARRAY* psa, IRecordInfo* info) noexcept {
  std::memcpy(HiddenBytes(psa) + 8, &info, sizeof info);
}

// Bytes of the descriptor itself with its bound entries.
constexpr size_t DescriptorBytes(UINT cDims) noexcept {
  return sizeof(SAFEARRAY) + (cDims - 1) * sizeof(SAFEARRAYBOUND);
}

// A zeroed descriptor block with `extra` bytes after the descriptor; null
// when memory runs out.
SAFEARRAY* AllocateDescriptorBlock(UINT cDims, size_t extra) noexcept;
void FreeDescriptorBlock(SAFEARRAY* psa) noexcept;

// Zero-filled memory from the task allocator's heap.
void* AllocateZeroed(size_t bytes) noexcept;

// The number of elements (the product of the counts) and the data size in
// bytes. False when the size does not fit 32 bits, as the platform's data
// size is a 32-bit quantity: such an array cannot be made.
bool DataSize(const SAFEARRAY* psa, ULONG* elements, size_t* bytes) noexcept;

// The address of the element at an index vector, or null when an index lies
// outside its dimension. rgIndices[i] goes with rgsabound[cDims - 1 - i],
// and rgIndices[0] varies fastest in memory.
void* ElementAt(const SAFEARRAY* psa, const LONG* rgIndices) noexcept;

// How the elements are copied and cleared, from the array's features.
enum class ElementKind { kPlain, kBstr, kInterface, kVariant, kRecord, kMismatch };
// kMismatch: a feature says the elements hold strings, objects or variants,
// but the element size is too small for them. Such elements are never
// interpreted: reading them as pointers would pass the end of the slots.
ElementKind KindOf(SAFEARRAY* psa) noexcept;

// Clears `count` elements from `data` as the kind says.
void ClearElements(SAFEARRAY* psa, ElementKind kind, void* data, size_t count) noexcept;
// Copies `count` elements of `source` (of kind `kind`) into zeroed or
// cleared slots of `target`; on failure the copied ones are cleared again.
HRESULT CopyElements(SAFEARRAY* source, ElementKind kind, const void* from, void* to, size_t count) noexcept;

}  // namespace QuvUtils::OleAut

/*
 * Allocates descriptors, works out data sizes and element addresses, and clears or copies elements
 * for the other safe array functions. KindOf turns a descriptor's feature bits into the one kind
 * by which ClearElements and CopyElements choose how a slot is released or duplicated. Both step
 * through the data by cbElements and take record operations from the description stored with the
 * descriptor. Neither checks the count it is given, so callers get it from DataSize first.
 */
#include <cstdlib>

#include "safearray_layout.h"

namespace QuvUtils::OleAut {

// The returned pointer lies kArrayHiddenBytes into the block, leaving room in front for the hidden
// type, IID or record description; `extra` bytes follow for a vector's elements. Zeroed memory
// means a new descriptor starts with no locks, features or data.
SAFEARRAY* AllocateDescriptorBlock(UINT cDims, size_t extra) noexcept {
  auto* block = static_cast<std::byte*>(AllocateZeroed(kArrayHiddenBytes + DescriptorBytes(cDims) + extra));
  if (block == nullptr) return nullptr;
  auto* psa = reinterpret_cast<SAFEARRAY*>(block + kArrayHiddenBytes);
  psa->cDims = static_cast<USHORT>(cDims);
  return psa;
}

// The allocation begins at the hidden bytes, so that address, not `psa`, must be freed.
void FreeDescriptorBlock(SAFEARRAY* psa) noexcept { CoTaskMemFree(HiddenBytes(psa)); }

// The task allocator is the C heap (see the COM core), so calloc's blocks
// go back through CoTaskMemFree, and large zeroed blocks cost no writes.
void* AllocateZeroed(size_t bytes) noexcept { return std::calloc(bytes == 0 ? 1 : bytes, 1); }

// False means the element count or the byte size does not fit in 32 bits; the outputs are then
// left unwritten.
bool DataSize(const SAFEARRAY* psa, ULONG* elements, size_t* bytes) noexcept {
  // A dimension without elements empties the array whatever the others
  // hold, so it is looked for before the product can pass 32 bits.
  uint64_t count = 1;
  for (USHORT i = 0; i < psa->cDims; ++i)
    if (psa->rgsabound[i].cElements == 0) count = 0;
  for (USHORT i = 0; i < psa->cDims && count != 0; ++i) {
    count *= psa->rgsabound[i].cElements;
    // Testing after each factor keeps the next product of two 32-bit values within 64 bits.
    // Dimensions of 65536 by 65536 give 4294967296 and are refused here.
    if (count > 0xFFFFFFFFu) return false;
  }
  const uint64_t size = count * psa->cbElements;
  if (size > 0xFFFFFFFFu) return false;
  *elements = static_cast<ULONG>(count);
  *bytes = static_cast<size_t>(size);
  return true;
}

// The first index varies fastest. With dimensions of 3 and 4 elements, lower bounds of 0 and
// indices {2, 1}, the number is 2 + 1 * 3 = 5, which is byte 20 for 4-byte elements.
void* ElementAt(const SAFEARRAY* psa, const LONG* rgIndices) noexcept {
  uint64_t number = 0;
  uint64_t stride = 1;
  for (USHORT i = 0; i < psa->cDims; ++i) {
    const SAFEARRAYBOUND& bound = psa->rgsabound[psa->cDims - 1 - i];
    // The subtraction needs 64 bits: a large index minus a negative lower bound can pass the range
    // of LONG.
    const int64_t offset = int64_t{rgIndices[i]} - bound.lLbound;
    if (offset < 0 || offset >= int64_t{bound.cElements}) return nullptr;
    number += static_cast<uint64_t>(offset) * stride;
    stride *= bound.cElements;
  }
  return static_cast<std::byte*>(psa->pvData) + number * psa->cbElements;
}

ElementKind KindOf(SAFEARRAY* psa) noexcept {
  const USHORT features = psa->fFeatures;
  // An element smaller than its type would have slots read and written past their end, so such an
  // array becomes kMismatch and its elements are never touched as strings, objects or variants.
  const auto fits = [psa](size_t needed, ElementKind kind) {
    return psa->cbElements >= needed ? kind : ElementKind::kMismatch;
  };
  if ((features & FADF_VARIANT) != 0) return fits(sizeof(VARIANT), ElementKind::kVariant);
  // Without a description there is nothing to copy or clear a record with, so its bytes are
  // treated as plain data.
  if ((features & FADF_RECORD) != 0) return StoredRecordInfo(psa) != nullptr ? ElementKind::kRecord : ElementKind::kPlain;
  if ((features & FADF_BSTR) != 0) return fits(sizeof(BSTR), ElementKind::kBstr);
  if ((features & (FADF_UNKNOWN | FADF_DISPATCH)) != 0) return fits(sizeof(IUnknown*), ElementKind::kInterface);
  return ElementKind::kPlain;
}

// Strings and interfaces are nulled once released, and VariantClear leaves an empty variant, so
// clearing the same slots again does no harm. SafeArrayDestroyData followed by
// SafeArrayDestroyDescriptor does this to a vector.
void ClearElements(SAFEARRAY* psa, ElementKind kind, void* data, size_t count) noexcept {
  auto* slot = static_cast<std::byte*>(data);
  IRecordInfo* info = kind == ElementKind::kRecord ? StoredRecordInfo(psa) : nullptr;
  for (size_t i = 0; i < count; ++i, slot += psa->cbElements) {
    switch (kind) {
      case ElementKind::kBstr: {
        auto* text = reinterpret_cast<BSTR*>(slot);
        SysFreeString(*text);
        *text = nullptr;
        break;
      }
      case ElementKind::kInterface: {
        auto* object = reinterpret_cast<IUnknown**>(slot);
        if (*object != nullptr) (*object)->Release();
        *object = nullptr;
        break;
      }
      case ElementKind::kVariant:
        VariantClear(reinterpret_cast<VARIANT*>(slot));
        break;
      case ElementKind::kRecord:
        info->RecordClear(slot);
        break;
      case ElementKind::kPlain:
      case ElementKind::kMismatch:
        return;
    }
  }
}

// String and interface slots in `to` are overwritten without being released, so a caller whose
// target holds live elements clears them first, as SafeArrayCopyData does. Variant slots must
// already hold a valid variant, because VariantCopy clears them.
HRESULT CopyElements(SAFEARRAY* source, ElementKind kind, const void* from, void* to, size_t count) noexcept {
  const ULONG size = source->cbElements;
  if (kind == ElementKind::kPlain) {
    if (count != 0) std::memcpy(to, from, count * size);
    return S_OK;
  }
  if (kind == ElementKind::kMismatch) return E_INVALIDARG;
  const auto* in = static_cast<const std::byte*>(from);
  auto* out = static_cast<std::byte*>(to);
  IRecordInfo* info = kind == ElementKind::kRecord ? StoredRecordInfo(source) : nullptr;
  for (size_t i = 0; i < count; ++i) {
    const std::byte* element = in + i * size;
    std::byte* slot = out + i * size;
    HRESULT hr = S_OK;
    switch (kind) {
      case ElementKind::kBstr: {
        // A null string stays null (the target slot is written either way:
        // it may be a caller's variable holding something else).
        BSTR text = *reinterpret_cast<const BSTR*>(element);
        BSTR copy = nullptr;
        if (text != nullptr) {
          copy = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(text), SysStringByteLen(text));
          if (copy == nullptr) hr = E_OUTOFMEMORY;
        }
        *reinterpret_cast<BSTR*>(slot) = copy;
        break;
      }
      case ElementKind::kInterface: {
        IUnknown* object = *reinterpret_cast<IUnknown* const*>(element);
        if (object != nullptr) object->AddRef();
        *reinterpret_cast<IUnknown**>(slot) = object;
        break;
      }
      case ElementKind::kVariant:
        hr = VariantCopy(reinterpret_cast<VARIANT*>(slot), reinterpret_cast<const VARIANT*>(element));
        break;
      case ElementKind::kRecord:
        hr = info->RecordCopy(const_cast<std::byte*>(element), slot);
        break;
      default:
        break;
    }
    if (FAILED(hr)) {
      // Undoes just the finished copies: a failure at element 3 clears elements 0 to 2.
      // SafeArrayCopy relies on this when it frees the data without clearing it.
      ClearElements(source, kind, to, i);
      return hr;
    }
  }
  return S_OK;
}

}  // namespace QuvUtils::OleAut

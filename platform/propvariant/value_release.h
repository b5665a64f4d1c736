// Frees what a PROPVARIANT owns, with the blocks that are not strings or
// safe arrays going to `free_block`: the task allocator for
// PropVariantClear, the caller's allocator for a half-read value.
#pragma once

#include "quvutils/platform/propvariant.h"
#include "value_kinds.h"

namespace QuvUtils::PropVariant {

// Frees the data but not the CLIPDATA itself, which may be an element inside a vector's block.
template <typename FreeBlock>
void ReleaseClipData(const CLIPDATA& clip, FreeBlock& free_block) noexcept {
  if (clip.pClipData != nullptr) free_block(clip.pClipData);
}

// Declared ahead because ReleaseVector calls it for variant elements, while it calls ReleaseVector
// in turn.
template <typename FreeBlock>
void ReleaseValue(const PROPVARIANT& value, FreeBlock& free_block) noexcept;

// Visits every one of the cElems slots, so in a half-read vector the slots not yet filled must
// hold null pointers or an empty tag.
template <typename Element, typename FreeBlock, typename ReleaseOne>
void ReleaseElements(const PropVariantVector<Element>& vector, FreeBlock& free_block, ReleaseOne release_one) noexcept {
  if (vector.pElems == nullptr) return;
  for (ULONG i = 0; i < vector.cElems; ++i) release_one(vector.pElems[i]);
  // The block goes last, since the elements just released were read from it.
  free_block(vector.pElems);
}

template <typename FreeBlock>
void ReleaseVector(const PROPVARIANT& value, FreeBlock& free_block) noexcept {
  const auto free_if_set = [&](void* block) {
    if (block != nullptr) free_block(block);
  };
  switch (KindOf(value.vt & kTypeMask)) {
    // BSTRs have an allocator of their own, so they bypass free_block; SysFreeString accepts null.
    case Kind::kBstr: ReleaseElements(value.cabstr, free_block, [](BSTR s) { SysFreeString(s); }); break;
    case Kind::kLpstr: ReleaseElements(value.calpstr, free_block, free_if_set); break;
    case Kind::kLpwstr: ReleaseElements(value.calpwstr, free_block, free_if_set); break;
    case Kind::kClipData:
      ReleaseElements(value.caclipdata, free_block, [&](const CLIPDATA& c) { ReleaseClipData(c, free_block); });
      break;
    case Kind::kBstrBlob:
      ReleaseElements(value.cabstrblob, free_block, [&](const BSTRBLOB& b) { free_if_set(b.pData); });
      break;
    case Kind::kVariant:
      ReleaseElements(value.capropvar, free_block, [&](const PROPVARIANT& v) { ReleaseValue(v, free_block); });
      break;
    // Numbers and CLSIDs lie inline in the block and own nothing further.
    default: free_if_set(value.cac.pElems); break;
  }
}

template <typename FreeBlock>
void ReleaseScalar(const PROPVARIANT& value, FreeBlock& free_block) noexcept {
  const auto free_if_set = [&](void* block) {
    if (block != nullptr) free_block(block);
  };
  // Compares the whole tag, so flag bits must have been dealt with before, as ReleaseValue does.
  switch (value.vt) {
    case VT_BSTR: SysFreeString(value.bstrVal); break;
    case VT_LPSTR: free_if_set(value.pszVal); break;
    case VT_LPWSTR: free_if_set(value.pwszVal); break;
    case VT_CLSID: free_if_set(value.puuid); break;
    case VT_BLOB:
    case VT_BLOB_OBJECT: free_if_set(value.blob.pBlobData); break;
    case VT_BSTR_BLOB: free_if_set(value.bstrblobVal.pData); break;
    case VT_CF:
      // The data pointer is stored in the CLIPDATA, so the data must be freed before the
      // structure.
      if (value.pclipdata != nullptr) ReleaseClipData(*value.pclipdata, free_block);
      free_if_set(value.pclipdata);
      break;
    case VT_VERSIONED_STREAM:
      // The stream is a counted reference and is released, while the structure around it is a
      // plain block.
      if (value.pVersionedStream != nullptr && value.pVersionedStream->pStream != nullptr)
        value.pVersionedStream->pStream->Release();
      free_if_set(value.pVersionedStream);
      break;
    default:
      // Interface tags keep their pointer in the place of punkVal. Other tags arriving here, such
      // as numbers and decimals, own nothing.
      if (HoldsInterface(value.vt) && value.punkVal != nullptr) value.punkVal->Release();
      break;
  }
}

// The tag must be one IsValidInMemory accepts.
template <typename FreeBlock>
void ReleaseValue(const PROPVARIANT& value, FreeBlock& free_block) noexcept {
  // Tested first because VT_BYREF may be combined with VT_ARRAY, and the array behind such a
  // reference must not be destroyed.
  if (value.vt & VT_BYREF) return;  // the referenced data belongs to someone else
  if (value.vt & VT_ARRAY) {
    // Destroys the elements along with the descriptor, so strings and variants in the array need
    // no loop here.
    SafeArrayDestroy(value.parray);
  } else if (value.vt & VT_VECTOR) {
    ReleaseVector(value, free_block);
  } else {
    ReleaseScalar(value, free_block);
  }
}

}  // namespace QuvUtils::PropVariant

// Bounds, locks and element access of safe arrays.
#include <atomic>

#include "safearray_layout.h"

namespace {

using namespace QuvUtils::OleAut;

// The bound entry for the dimension the caller numbers nDim (1-based, in
// the order of SafeArrayCreate's bounds and of index vectors).
HRESULT BoundOf(SAFEARRAY* psa, UINT nDim, const SAFEARRAYBOUND** bound) noexcept {
  // The bounds are stored in reverse of the caller's order, so with cDims 3, dimension 1 is entry
  // 2 and dimension 3 is entry 0. Dimension 0 must be refused, as it would select entry 3, one
  // past the end.
  if (nDim == 0 || nDim > psa->cDims) return DISP_E_BADINDEX;
  *bound = &psa->rgsabound[psa->cDims - nDim];
  return S_OK;
}

HRESULT FindElement(SAFEARRAY* psa, const LONG* rgIndices, void** element) noexcept {
  if (psa == nullptr || rgIndices == nullptr || psa->pvData == nullptr) return E_INVALIDARG;
  *element = ElementAt(psa, rgIndices);
  // Missing data was refused above, so a null element here can only mean an index outside its
  // bounds.
  return *element == nullptr ? DISP_E_BADINDEX : S_OK;
}

}  // namespace

UINT SafeArrayGetDim(SAFEARRAY* psa) noexcept { return psa == nullptr ? 0 : psa->cDims; }

UINT SafeArrayGetElemsize(SAFEARRAY* psa) noexcept { return psa == nullptr ? 0 : psa->cbElements; }

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) noexcept {
  if (psa == nullptr || plLbound == nullptr) return E_INVALIDARG;
  const SAFEARRAYBOUND* bound = nullptr;
  if (const HRESULT hr = BoundOf(psa, nDim, &bound); FAILED(hr)) return hr;
  *plLbound = bound->lLbound;
  return S_OK;
}

// A lower bound of 5 with 3 elements gives 7; with no elements it gives 4.
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) noexcept {
  if (psa == nullptr || plUbound == nullptr) return E_INVALIDARG;
  const SAFEARRAYBOUND* bound = nullptr;
  if (const HRESULT hr = BoundOf(psa, nDim, &bound); FAILED(hr)) return hr;
  // In 32 bits, as the platform computes it: an empty dimension's upper
  // bound is one below its lower bound, wrapping at the ends of the range.
  *plUbound = static_cast<LONG>(static_cast<ULONG>(bound->lLbound) + bound->cElements - 1u);
  return S_OK;
}

// While the count is not zero, SafeArrayDestroy, SafeArrayDestroyData and SafeArrayRedim refuse
// the array. The count is a plain field of the descriptor, so threads locking at once must go
// through atomic_ref to lose no increment.
HRESULT SafeArrayLock(SAFEARRAY* psa) noexcept {
  if (psa == nullptr) return E_INVALIDARG;
  std::atomic_ref<ULONG> locks(psa->cLocks);
  ULONG current = locks.load();
  do {
    // A failed exchange reloads `current`, so the limit is tested again on the fresh value and the
    // count cannot pass kMaxArrayLocks.
    if (current >= kMaxArrayLocks) return E_UNEXPECTED;
  } while (!locks.compare_exchange_weak(current, current + 1));
  return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) noexcept {
  if (psa == nullptr) return E_INVALIDARG;
  std::atomic_ref<ULONG> locks(psa->cLocks);
  ULONG current = locks.load();
  do {
    // Going below zero would wrap to the largest ULONG and leave the array looking locked.
    if (current == 0) return E_UNEXPECTED;
  } while (!locks.compare_exchange_weak(current, current - 1));
  return S_OK;
}

// Success adds one lock that the caller pays back with SafeArrayUnaccessData, even when the array
// has no data and the pointer handed out is null.
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) noexcept {
  if (psa == nullptr || ppvData == nullptr) return E_INVALIDARG;
  if (const HRESULT hr = SafeArrayLock(psa); FAILED(hr)) {
    *ppvData = nullptr;
    return hr;
  }
  *ppvData = psa->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) noexcept { return SafeArrayUnlock(psa); }

// The pointer leads into the array's own data and no lock is taken for it: a later SafeArrayRedim
// frees that memory, so callers that keep the pointer should hold a lock.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, const LONG* rgIndices, void** ppvData) noexcept {
  if (ppvData == nullptr) return E_INVALIDARG;
  void* element = nullptr;
  if (const HRESULT hr = FindElement(psa, rgIndices, &element); FAILED(hr)) return hr;
  *ppvData = element;
  return S_OK;
}

// The array keeps its own copy or reference and releases what the slot held. For strings and
// interfaces `pv` is the BSTR or object pointer itself; for the other kinds it points to the
// value.
HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* rgIndices, const void* pv) noexcept {
  void* element = nullptr;
  if (const HRESULT hr = FindElement(psa, rgIndices, &element); FAILED(hr)) return hr;
  switch (KindOf(psa)) {
    case ElementKind::kBstr: {
      // A null string is stored as a new empty one.
      auto text = static_cast<BSTR>(const_cast<void*>(pv));
      // Copying by byte count preserves embedded zeros and odd lengths. The copy is made before
      // the old string is freed, so running out of memory leaves the element as it was, and `pv`
      // may be the very string in the slot.
      BSTR copy = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(text), SysStringByteLen(text));
      if (copy == nullptr) return E_OUTOFMEMORY;
      auto* slot = static_cast<BSTR*>(element);
      SysFreeString(*slot);
      *slot = copy;
      return S_OK;
    }
    case ElementKind::kInterface: {
      auto* object = static_cast<IUnknown*>(const_cast<void*>(pv));
      // The new reference comes before the old one is released: if both are the same object and
      // the slot holds its last reference, the other order would destroy it.
      if (object != nullptr) object->AddRef();
      auto* slot = static_cast<IUnknown**>(element);
      if (*slot != nullptr) (*slot)->Release();
      *slot = object;
      return S_OK;
    }
    case ElementKind::kVariant:
      if (pv == nullptr) return E_INVALIDARG;
      return VariantCopy(static_cast<VARIANT*>(element), static_cast<const VARIANT*>(pv));
    case ElementKind::kRecord:
      if (pv == nullptr) return E_INVALIDARG;
      // No null check is needed, since KindOf answers kRecord only when a record description is
      // stored.
      return StoredRecordInfo(psa)->RecordCopy(const_cast<void*>(pv), element);
    case ElementKind::kMismatch:
      return E_INVALIDARG;
    case ElementKind::kPlain:
      break;
  }
  if (pv == nullptr) return E_INVALIDARG;
  std::memcpy(element, pv, psa->cbElements);
  return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* psa, const LONG* rgIndices, void* pv) noexcept {
  if (pv == nullptr) return E_INVALIDARG;
  void* element = nullptr;
  if (const HRESULT hr = FindElement(psa, rgIndices, &element); FAILED(hr)) return hr;
  // A kMismatch array passes all the branches below and gets E_INVALIDARG from CopyElements.
  const ElementKind kind = KindOf(psa);
  if (kind == ElementKind::kVariant) {
    // The output is taken as uninitialized; a failed copy leaves it empty.
    auto* out = static_cast<VARIANT*>(pv);
    // VariantCopy clears its destination first, so a leftover type in `vt` could make it free a
    // garbage pointer.
    out->vt = VT_EMPTY;
    return VariantCopy(out, static_cast<const VARIANT*>(element));
  }
  if (kind == ElementKind::kRecord) return StoredRecordInfo(psa)->RecordCopy(element, pv);
  if (kind == ElementKind::kPlain) {
    std::memcpy(pv, element, psa->cbElements);
    return S_OK;
  }
  // Strings and objects: the same copies SafeArrayCopy makes.
  return CopyElements(psa, kind, element, pv, 1);
}

// Copying safe arrays and their elements.
#include "safearray_layout.h"

namespace {

using namespace QuvUtils::OleAut;

// Features that describe where the source's memory lives, not what its
// elements are: a copy owns ordinary memory and may be resized.
constexpr USHORT kFeaturesNotCopied = FADF_CREATEVECTOR | FADF_FIXEDSIZE | kForeignDataFeatures;

bool SameShape(const SAFEARRAY* a, const SAFEARRAY* b) noexcept {
  if (a->cDims != b->cDims || a->cbElements != b->cbElements) return false;
  for (USHORT i = 0; i < a->cDims; ++i)
    if (a->rgsabound[i].cElements != b->rgsabound[i].cElements) return false;
  return true;
}

}  // namespace

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) noexcept {
  if (ppsaOut == nullptr) return E_INVALIDARG;
  *ppsaOut = nullptr;
  if (psa == nullptr) return S_OK;
  if (psa->cbElements == 0) return E_INVALIDARG;
  ULONG elements = 0;
  size_t bytes = 0;
  if (!DataSize(psa, &elements, &bytes)) return E_OUTOFMEMORY;
  SAFEARRAY* copy = AllocateDescriptorBlock(psa->cDims, 0);
  if (copy == nullptr) return E_OUTOFMEMORY;
  std::memcpy(HiddenBytes(copy), HiddenBytes(psa), kArrayHiddenBytes);
  std::memcpy(copy->rgsabound, psa->rgsabound, psa->cDims * sizeof(SAFEARRAYBOUND));
  copy->fFeatures = psa->fFeatures & ~kFeaturesNotCopied;
  copy->cbElements = psa->cbElements;
  if ((copy->fFeatures & FADF_RECORD) != 0 && StoredRecordInfo(copy) != nullptr) StoredRecordInfo(copy)->AddRef();
  HRESULT hr = SafeArrayAllocData(copy);
  if (SUCCEEDED(hr) && psa->pvData != nullptr) hr = CopyElements(psa, KindOf(psa), psa->pvData, copy->pvData, elements);
  if (FAILED(hr)) {
    // The elements are either all copied or all cleared again.
    CoTaskMemFree(copy->pvData);
    copy->pvData = nullptr;
    SafeArrayDestroyDescriptor(copy);
    return hr;
  }
  *ppsaOut = copy;
  return S_OK;
}

HRESULT SafeArrayCopyData(SAFEARRAY* psaSource, SAFEARRAY* psaTarget) noexcept {
  if (psaSource == nullptr || psaTarget == nullptr || psaSource->pvData == nullptr || psaTarget->pvData == nullptr)
    return E_INVALIDARG;
  if (!SameShape(psaSource, psaTarget)) return E_INVALIDARG;
  // Element types are not compared (an VT_I4 array copies into an VT_R4
  // one), but strings, objects and variants only go where they are cleared
  // again: anything else would leak them or free what is no string.
  const ElementKind kind = KindOf(psaSource);
  if (kind != KindOf(psaTarget) || kind == ElementKind::kMismatch) return E_INVALIDARG;
  if (kind == ElementKind::kRecord && StoredRecordInfo(psaSource) != StoredRecordInfo(psaTarget)) return E_INVALIDARG;
  ULONG elements = 0;
  size_t bytes = 0;
  if (!DataSize(psaSource, &elements, &bytes)) return E_OUTOFMEMORY;
  if (psaSource == psaTarget) return S_OK;
  ClearElements(psaTarget, kind, psaTarget->pvData, elements);
  return CopyElements(psaSource, kind, psaSource->pvData, psaTarget->pvData, elements);
}

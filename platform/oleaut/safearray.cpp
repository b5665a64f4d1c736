// Making and destroying safe arrays.
#include "safearray_layout.h"
#include "variant_types.h"

namespace {

using namespace QuvUtils::OleAut;

// The element size and features SafeArrayCreate gives a type; a size of 0
// means no array of that type can be made.
struct ElementType {
  ULONG size = 0;
  USHORT features = 0;
};

ElementType ElementTypeOf(VARTYPE vt) noexcept {
  switch (vt) {
    case VT_BSTR:
      return {sizeof(BSTR), FADF_HAVEVARTYPE | FADF_BSTR};
    case VT_VARIANT:
      return {sizeof(VARIANT), FADF_HAVEVARTYPE | FADF_VARIANT};
    case VT_UNKNOWN:
      return {sizeof(IUnknown*), FADF_HAVEIID | FADF_UNKNOWN};
    case VT_DISPATCH:
      return {sizeof(IDispatch*), FADF_HAVEIID | FADF_DISPATCH};
    case VT_DECIMAL:
      return {sizeof(DECIMAL), FADF_HAVEVARTYPE};
    case VT_INT_PTR:
    case VT_UINT_PTR:
      return {sizeof(INT_PTR), FADF_HAVEVARTYPE};
    case VT_RECORD:
      return {0, FADF_RECORD};
    default:
      return {static_cast<ULONG>(ScalarSize(vt)), FADF_HAVEVARTYPE};
  }
}

// The element size and features of a new array of `vt`, asking a record
// description for the record's size; false when no array of `vt` can be made.
bool ResolveElementType(VARTYPE vt, PVOID pvExtra, ElementType* type) noexcept {
  *type = ElementTypeOf(vt);
  if (vt != VT_RECORD) return type->size != 0;
  auto* info = static_cast<IRecordInfo*>(pvExtra);
  return info != nullptr && SUCCEEDED(info->GetSize(&type->size));
}

// Gives a new descriptor its element type, features and hidden type, IID
// or record description (one reference kept).
void Describe(SAFEARRAY* psa, VARTYPE vt, const ElementType& type, PVOID pvExtra) noexcept {
  if (vt == VT_RECORD) {
    auto* info = static_cast<IRecordInfo*>(pvExtra);
    info->AddRef();
    StoreRecordInfo(psa, info);
  } else if ((type.features & FADF_HAVEIID) != 0) {
    StoreIid(psa, pvExtra != nullptr ? *static_cast<const GUID*>(pvExtra)
                                     : (vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown));
  } else {
    StoreVartype(psa, vt);
  }
  psa->cbElements = type.size;
  psa->fFeatures = type.features;
}

void ReleaseRecordInfo(SAFEARRAY* psa) noexcept {
  if ((psa->fFeatures & FADF_RECORD) == 0) return;
  if (IRecordInfo* info = StoredRecordInfo(psa); info != nullptr) info->Release();
  StoreRecordInfo(psa, nullptr);
}

bool IsVector(const SAFEARRAY* psa) noexcept { return (psa->fFeatures & FADF_CREATEVECTOR) != 0; }

void ClearAllElements(SAFEARRAY* psa) noexcept {
  ULONG elements = 0;
  size_t bytes = 0;
  if (psa->pvData != nullptr && DataSize(psa, &elements, &bytes))
    ClearElements(psa, KindOf(psa), psa->pvData, elements);
}

}  // namespace

HRESULT SafeArrayAllocDescriptor(UINT cDims, SAFEARRAY** ppsaOut) noexcept {
  if (ppsaOut == nullptr) return E_POINTER;
  if (cDims == 0 || cDims > kMaxArrayDimensions) return E_INVALIDARG;
  SAFEARRAY* psa = AllocateDescriptorBlock(cDims, 0);
  if (psa == nullptr) return E_OUTOFMEMORY;
  *ppsaOut = psa;
  return S_OK;
}

HRESULT SafeArrayAllocDescriptorEx(VARTYPE vt, UINT cDims, SAFEARRAY** ppsaOut) noexcept {
  if (const HRESULT hr = SafeArrayAllocDescriptor(cDims, ppsaOut); FAILED(hr)) return hr;
  SAFEARRAY* psa = *ppsaOut;
  switch (vt) {
    case VT_UNKNOWN:
    case VT_DISPATCH:
      psa->fFeatures = FADF_HAVEIID;
      psa->cbElements = sizeof(IUnknown*);
      StoreIid(psa, vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown);
      break;
    case VT_RECORD:
      // The record's size is known once SafeArraySetRecordInfo gives the
      // description; until then the element size is the reference's 32.
      psa->fFeatures = FADF_RECORD;
      psa->cbElements = 32;
      break;
    default:
      psa->fFeatures = FADF_HAVEVARTYPE;
      psa->cbElements = ElementTypeOf(vt).size;
      StoreVartype(psa, vt);
      break;
  }
  return S_OK;
}

HRESULT SafeArrayAllocData(SAFEARRAY* psa) noexcept {
  if (psa == nullptr) return E_INVALIDARG;
  ULONG elements = 0;
  size_t bytes = 0;
  if (!DataSize(psa, &elements, &bytes)) return E_OUTOFMEMORY;
  void* data = AllocateZeroed(bytes);
  if (data == nullptr) return E_OUTOFMEMORY;
  // As on the platform, data a previous call allocated is not freed: the
  // caller may have put its own memory there.
  psa->pvData = data;
  return S_OK;
}

SAFEARRAY* SafeArrayCreateEx(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* rgsabound, PVOID pvExtra) noexcept {
  if (rgsabound == nullptr || cDims == 0 || cDims > kMaxArrayDimensions) return nullptr;
  ElementType type;
  if (!ResolveElementType(vt, pvExtra, &type)) return nullptr;
  SAFEARRAY* psa = AllocateDescriptorBlock(cDims, 0);
  if (psa == nullptr) return nullptr;
  Describe(psa, vt, type, pvExtra);
  for (UINT i = 0; i < cDims; ++i) psa->rgsabound[i] = rgsabound[cDims - 1 - i];
  if (FAILED(SafeArrayAllocData(psa))) {
    SafeArrayDestroyDescriptor(psa);
    return nullptr;
  }
  return psa;
}

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* rgsabound) noexcept {
  return SafeArrayCreateEx(vt, cDims, rgsabound, nullptr);
}

SAFEARRAY* SafeArrayCreateVectorEx(VARTYPE vt, LONG lLbound, ULONG cElements, PVOID pvExtra) noexcept {
  ElementType type;
  if (!ResolveElementType(vt, pvExtra, &type)) return nullptr;
  const uint64_t bytes = uint64_t{cElements} * type.size;
  if (bytes > 0xFFFFFFFFu) return nullptr;  // as DataSize refuses it
  SAFEARRAY* psa = AllocateDescriptorBlock(1, static_cast<size_t>(bytes));
  if (psa == nullptr) return nullptr;
  Describe(psa, vt, type, pvExtra);
  psa->fFeatures |= FADF_CREATEVECTOR | FADF_FIXEDSIZE;
  psa->rgsabound[0] = {cElements, lLbound};
  psa->pvData = reinterpret_cast<std::byte*>(psa) + sizeof(SAFEARRAY);
  return psa;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) noexcept {
  return SafeArrayCreateVectorEx(vt, lLbound, cElements, nullptr);
}

HRESULT SafeArrayDestroyData(SAFEARRAY* psa) noexcept {
  if (psa == nullptr) return E_INVALIDARG;
  if (psa->cLocks != 0) return DISP_E_ARRAYISLOCKED;
  ClearAllElements(psa);
  if (!IsVector(psa) && (psa->fFeatures & kForeignDataFeatures) == 0) {
    CoTaskMemFree(psa->pvData);
    psa->pvData = nullptr;
  }
  return S_OK;
}

HRESULT SafeArrayDestroyDescriptor(SAFEARRAY* psa) noexcept {
  if (psa == nullptr) return S_OK;
  if (psa->cLocks != 0) return DISP_E_ARRAYISLOCKED;
  // A vector's elements go with its block.
  if (IsVector(psa)) ClearAllElements(psa);
  ReleaseRecordInfo(psa);
  FreeDescriptorBlock(psa);
  return S_OK;
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) noexcept {
  if (psa == nullptr) return S_OK;
  if (psa->cLocks != 0) return DISP_E_ARRAYISLOCKED;
  SafeArrayDestroyData(psa);
  if (IsVector(psa)) psa->pvData = nullptr;  // already cleared
  return SafeArrayDestroyDescriptor(psa);
}

HRESULT SafeArrayRedim(SAFEARRAY* psa, const SAFEARRAYBOUND* psaboundNew) noexcept {
  if (psa == nullptr || psaboundNew == nullptr) return E_INVALIDARG;
  if (psa->cLocks != 0) return DISP_E_ARRAYISLOCKED;
  if ((psa->fFeatures & (FADF_FIXEDSIZE | FADF_CREATEVECTOR | kForeignDataFeatures)) != 0 || psa->pvData == nullptr)
    return E_INVALIDARG;
  // The slowest-varying dimension (the descriptor's first entry) changes,
  // so whole slices are added or removed at the end of the data.
  ULONG old_elements = 0;
  size_t old_bytes = 0;
  if (!DataSize(psa, &old_elements, &old_bytes)) return E_OUTOFMEMORY;
  const SAFEARRAYBOUND old_bound = psa->rgsabound[0];
  psa->rgsabound[0] = *psaboundNew;
  ULONG new_elements = 0;
  size_t new_bytes = 0;
  if (!DataSize(psa, &new_elements, &new_bytes)) {
    psa->rgsabound[0] = old_bound;
    return E_OUTOFMEMORY;
  }
  void* data = AllocateZeroed(new_bytes);
  if (data == nullptr) {
    psa->rgsabound[0] = old_bound;
    return E_OUTOFMEMORY;
  }
  const size_t kept = old_bytes < new_bytes ? old_bytes : new_bytes;
  std::memcpy(data, psa->pvData, kept);
  if (new_elements < old_elements)
    ClearElements(psa, KindOf(psa), static_cast<std::byte*>(psa->pvData) + kept, old_elements - new_elements);
  CoTaskMemFree(psa->pvData);
  psa->pvData = data;
  return S_OK;
}

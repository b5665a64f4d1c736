// The element type, interface identifier and record description kept with
// a safe array.
#include "safearray_layout.h"

using namespace QuvUtils::OleAut;

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) noexcept {
  if (psa == nullptr || pvt == nullptr) return E_INVALIDARG;
  // The two feature bits are tested before the stored type is read because they give the hidden
  // bytes another meaning: where StoredVartype looks, such an array keeps part of its GUID or
  // record pointer.
  if ((psa->fFeatures & FADF_RECORD) != 0) {
    *pvt = VT_RECORD;
  } else if ((psa->fFeatures & FADF_HAVEIID) != 0) {
    *pvt = (psa->fFeatures & FADF_DISPATCH) != 0 ? VT_DISPATCH : VT_UNKNOWN;
  } else if ((psa->fFeatures & FADF_HAVEVARTYPE) != 0) {
    *pvt = StoredVartype(psa);
  } else {
    return E_INVALIDARG;
  }
  return S_OK;
}

HRESULT SafeArrayGetIID(SAFEARRAY* psa, GUID* pguid) noexcept {
  if (psa == nullptr || pguid == nullptr || (psa->fFeatures & FADF_HAVEIID) == 0) return E_INVALIDARG;
  *pguid = StoredIid(psa);
  return S_OK;
}

HRESULT SafeArraySetIID(SAFEARRAY* psa, REFGUID guid) noexcept {
  if (psa == nullptr || (psa->fFeatures & FADF_HAVEIID) == 0) return E_INVALIDARG;
  StoreIid(psa, guid);
  return S_OK;
}

HRESULT SafeArrayGetRecordInfo(SAFEARRAY* psa, IRecordInfo** prinfo) noexcept {
  if (psa == nullptr || prinfo == nullptr || (psa->fFeatures & FADF_RECORD) == 0) return E_INVALIDARG;
  *prinfo = StoredRecordInfo(psa);
  // The caller gets a reference of its own and must release it; the array keeps the one it holds.
  if (*prinfo != nullptr) (*prinfo)->AddRef();
  return S_OK;
}

HRESULT SafeArraySetRecordInfo(SAFEARRAY* psa, IRecordInfo* prinfo) noexcept {
  if (psa == nullptr || (psa->fFeatures & FADF_RECORD) == 0) return E_INVALIDARG;
  // The new reference is taken before the old one is released, so storing the description already
  // held cannot drop its last reference in between.
  if (prinfo != nullptr) prinfo->AddRef();
  if (IRecordInfo* old = StoredRecordInfo(psa); old != nullptr) old->Release();
  StoreRecordInfo(psa, prinfo);
  return S_OK;
}

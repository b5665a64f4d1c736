#include <cstring>

#include "quvutils/platform/oleaut.h"
#include "variant_types.h"

namespace {

// A new record copied from `record` through its description (GetSize,
// AddRef, RecordCopy). The record's memory comes from CoTaskMemAlloc;
// VariantClear clears it but leaves the memory to its owner.
HRESULT CopyRecord(PVOID record, IRecordInfo* info, PVOID* copy_record, IRecordInfo** copy_info) noexcept {
  *copy_record = nullptr;
  *copy_info = nullptr;
  if (info == nullptr) return record == nullptr ? S_OK : E_INVALIDARG;
  ULONG size = 0;
  if (const HRESULT hr = info->GetSize(&size); FAILED(hr)) return hr;
  info->AddRef();
  if (record != nullptr) {
    void* fresh = CoTaskMemAlloc(size);
    if (fresh == nullptr) {
      info->Release();
      return E_OUTOFMEMORY;
    }
    std::memset(fresh, 0, size);
    if (const HRESULT hr = info->RecordCopy(record, fresh); FAILED(hr)) {
      CoTaskMemFree(fresh);
      info->Release();
      return hr;
    }
    *copy_record = fresh;
  }
  *copy_info = info;
  return S_OK;
}

using QuvUtils::OleAut::IsVariantType;
using QuvUtils::OleAut::ScalarSize;

// Which bytes of a finished copy go into the destination: the type tag
// always, and the bytes [first, first + count) of the record.
struct CopyExtent {
  size_t first = 0;
  size_t count = sizeof(VARIANT);
};

constexpr size_t kValueOffset = 8;

// Gives `v` a value of its own in place of the one it shares with the
// variant its 24 bytes were copied from. On failure `v` is VT_EMPTY.
HRESULT MakeIndependent(VARIANT& v) noexcept {
  if ((v.vt & VT_BYREF) != 0) return S_OK;
  HRESULT hr = S_OK;
  if ((v.vt & VT_ARRAY) != 0) {
    if (v.parray != nullptr) hr = SafeArrayCopy(v.parray, &v.parray);
  } else {
    switch (v.vt) {
      case VT_BSTR:
        v.bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(v.bstrVal), SysStringByteLen(v.bstrVal));
        if (v.bstrVal == nullptr) hr = E_OUTOFMEMORY;
        break;
      case VT_UNKNOWN:
      case VT_DISPATCH:
        if (v.punkVal != nullptr) v.punkVal->AddRef();
        break;
      case VT_RECORD:
        hr = CopyRecord(v.pvRecord, v.pRecInfo, &v.pvRecord, &v.pRecInfo);
        break;
      default:
        break;
    }
  }
  if (FAILED(hr)) v.vt = VT_EMPTY;
  return hr;
}

// The value a by-reference variant points at, as a variant of its own in
// `out`, and which of its bytes a destination takes.
HRESULT Dereference(const VARIANT& source, VARIANT& out, CopyExtent& extent) noexcept {
  const VARTYPE base = source.vt & VT_TYPEMASK;
  std::memset(&out, 0, sizeof out);
  extent = {kValueOffset, sizeof(void*)};
  if ((source.vt & VT_ARRAY) != 0) {
    if (*source.pparray != nullptr)
      if (const HRESULT hr = SafeArrayCopy(*source.pparray, &out.parray); FAILED(hr)) return hr;
    out.vt = VT_ARRAY | base;
    return S_OK;
  }
  switch (base) {
    case VT_BSTR:
      out.bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(*source.pbstrVal), SysStringByteLen(*source.pbstrVal));
      if (out.bstrVal == nullptr) return E_OUTOFMEMORY;
      break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      out.punkVal = *source.ppunkVal;
      if (out.punkVal != nullptr) out.punkVal->AddRef();
      break;
    case VT_DECIMAL:
      std::memcpy(&out.decVal, source.pdecVal, sizeof(DECIMAL));
      extent = {0, sizeof(DECIMAL)};
      break;
    case VT_RECORD:
      if (const HRESULT hr = CopyRecord(source.pvRecord, source.pRecInfo, &out.pvRecord, &out.pRecInfo);
          FAILED(hr))
        return hr;
      extent = {kValueOffset, 2 * sizeof(void*)};
      break;
    case VT_VARIANT: {
      if (source.pvarVal == nullptr) return E_INVALIDARG;
      const VARIANT& inner = *source.pvarVal;
      if (inner.vt == (VT_BYREF | VT_VARIANT)) return E_INVALIDARG;
      if ((inner.vt & VT_BYREF) != 0) {
        if (!IsVariantType(inner.vt) || inner.byref == nullptr) return E_INVALIDARG;
        return Dereference(inner, out, extent);
      }
      extent = {};
      return VariantCopy(&out, &inner);
    }
    default:
      extent = {kValueOffset, ScalarSize(base)};
      std::memcpy(&out.llVal, source.byref, extent.count);
      break;
  }
  out.vt = base;
  return S_OK;
}

}  // namespace

void VariantInit(VARIANTARG* pvarg) noexcept {
  if (pvarg != nullptr) pvarg->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANTARG* pvarg) noexcept {
  if (pvarg == nullptr) return E_INVALIDARG;
  VARIANT& v = *pvarg;
  if (!IsVariantType(v.vt)) return DISP_E_BADVARTYPE;
  HRESULT hr = S_OK;
  if ((v.vt & VT_BYREF) == 0) {
    if ((v.vt & VT_ARRAY) != 0) {
      // A locked array stays allocated; the variant lets go of it anyway.
      if (v.parray != nullptr) hr = SafeArrayDestroy(v.parray);
    } else {
      switch (v.vt) {
        case VT_BSTR:
          SysFreeString(v.bstrVal);
          break;
        case VT_UNKNOWN:
        case VT_DISPATCH:
          if (v.punkVal != nullptr) v.punkVal->Release();
          break;
        case VT_RECORD:
          if (v.pRecInfo != nullptr) {
            if (v.pvRecord != nullptr) v.pRecInfo->RecordClear(v.pvRecord);
            v.pRecInfo->Release();
          }
          break;
        default:
          break;
      }
    }
  }
  // Only the tag changes: callers of the platform rely on nothing else.
  v.vt = VT_EMPTY;
  return hr;
}

HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) noexcept {
  if (pvargDest == nullptr || pvargSrc == nullptr) return E_INVALIDARG;
  if (!IsVariantType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  if (pvargDest == pvargSrc) return S_OK;
  if (const HRESULT hr = VariantClear(pvargDest); FAILED(hr)) return hr;
  std::memcpy(pvargDest, pvargSrc, sizeof(VARIANT));
  return MakeIndependent(*pvargDest);
}

HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) noexcept {
  if (pvarDest == nullptr || pvargSrc == nullptr) return E_INVALIDARG;
  if ((pvargSrc->vt & VT_BYREF) == 0) return VariantCopy(pvarDest, pvargSrc);
  if (!IsVariantType(pvargSrc->vt) || pvargSrc->byref == nullptr) return E_INVALIDARG;
  // The value is copied out before the destination is cleared, since the
  // destination may be the source or hold what the reference points at.
  VARIANT value;
  CopyExtent extent;
  if (const HRESULT hr = Dereference(*pvargSrc, value, extent); FAILED(hr)) {
    VariantClear(pvarDest);
    return hr;
  }
  if (const HRESULT hr = VariantClear(pvarDest); FAILED(hr)) {
    VariantClear(&value);
    return hr;
  }
  std::memcpy(reinterpret_cast<char*>(pvarDest) + extent.first, reinterpret_cast<const char*>(&value) + extent.first,
              extent.count);
  pvarDest->vt = value.vt;
  return S_OK;
}

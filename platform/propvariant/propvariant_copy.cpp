/*
 * Makes a deep copy of a PROPVARIANT. PropVariantCopy starts from a bitwise copy in a local, and
 * the helpers then replace the pointers it must not share with blocks, strings or interface
 * references of its own. Failures travel in an HRESULT that the block and string helpers touch
 * only when something goes wrong, because null is also the proper copy of null. The destination is
 * written last, with the whole copy or, when copying fails, an empty value.
 */
#include <cstring>

#include "quvutils/platform/propvariant.h"
#include "value_kinds.h"

namespace {

using QuvUtils::PropVariant::Kind;
using QuvUtils::PropVariant::KindOf;

template <typename T>
T* CopyBlock(const T* source, size_t bytes, HRESULT& hr) noexcept {
  // A null source leaves hr alone, so callers judge failure by hr and not by the pointer. An empty
  // block still gets one byte, which keeps a non-null pointer non-null in the copy.
  if (source == nullptr) return nullptr;
  auto* copy = static_cast<T*>(CoTaskMemAlloc(bytes > 0 ? bytes : 1));
  if (copy == nullptr) {
    hr = E_OUTOFMEMORY;
    return nullptr;
  }
  std::memcpy(copy, source, bytes);
  return copy;
}

// A copy of a BSTR with its exact byte length (embedded NULs and an odd
// byte kept). Null stays null.
BSTR CopyBstr(BSTR source, HRESULT& hr) noexcept {
  // SysAllocStringByteLen would turn null into an allocated empty string.
  if (source == nullptr) return nullptr;
  BSTR copy = SysAllocStringByteLen(reinterpret_cast<const char*>(source), SysStringByteLen(source));
  if (copy == nullptr) hr = E_OUTOFMEMORY;
  return copy;
}

char* CopyAnsi(const char* source, HRESULT& hr) noexcept {
  return source == nullptr ? nullptr : CopyBlock(source, std::strlen(source) + 1, hr);
}

char16_t* CopyWide(const char16_t* source, HRESULT& hr) noexcept {
  if (source == nullptr) return nullptr;
  size_t length = 0;
  while (source[length] != u'\0') ++length;
  // The terminator is copied too: three units take (3 + 1) * 2 = 8 bytes.
  return CopyBlock(source, (length + 1) * sizeof(char16_t), hr);
}

bool CopyClipData(CLIPDATA& target, const CLIPDATA& source, HRESULT& hr) noexcept {
  target = source;
  // The source's pointer is dropped at once, so no failure below leaves the copy owning data that
  // belongs to the source.
  target.pClipData = nullptr;
  if (source.pClipData == nullptr) return true;
  // cbSize counts the 4-byte format along with the data, so 20 means 16 bytes to copy. A size
  // below 4 would make the subtraction wrap.
  if (source.cbSize < sizeof(LONG)) {
    hr = STG_E_INVALIDPARAMETER;
    return false;
  }
  target.pClipData = CopyBlock(source.pClipData, source.cbSize - sizeof(LONG), hr);
  return target.pClipData != nullptr;
}

// The target arrives as a bitwise copy of the source, so values held inline need no more work, and
// an interface only needs another reference.
HRESULT CopyScalar(PROPVARIANT& target, const PROPVARIANT& source) noexcept {
  HRESULT hr = S_OK;
  switch (source.vt) {
    case VT_BSTR: target.bstrVal = CopyBstr(source.bstrVal, hr); break;
    case VT_LPSTR: target.pszVal = CopyAnsi(source.pszVal, hr); break;
    case VT_LPWSTR: target.pwszVal = CopyWide(source.pwszVal, hr); break;
    case VT_CLSID: target.puuid = CopyBlock(source.puuid, sizeof(CLSID), hr); break;
    case VT_BLOB:
    case VT_BLOB_OBJECT:
      if (source.blob.pBlobData == nullptr && source.blob.cbSize > 0) return STG_E_INVALIDPARAMETER;
      target.blob.pBlobData = CopyBlock(source.blob.pBlobData, source.blob.cbSize, hr);
      break;
    case VT_BSTR_BLOB:
      target.bstrblobVal.pData = CopyBlock(source.bstrblobVal.pData, source.bstrblobVal.cbSize, hr);
      break;
    case VT_CF:
      target.pclipdata = nullptr;
      if (source.pclipdata == nullptr) break;
      target.pclipdata = static_cast<CLIPDATA*>(CoTaskMemAlloc(sizeof(CLIPDATA)));
      if (target.pclipdata == nullptr) return E_OUTOFMEMORY;
      if (!CopyClipData(*target.pclipdata, *source.pclipdata, hr)) {
        CoTaskMemFree(target.pclipdata);
        // PropVariantCopy clears a failed copy afterwards, so the pointer to the freed block must
        // not stay in it.
        target.pclipdata = nullptr;
      }
      break;
    case VT_VERSIONED_STREAM:
      if (source.pVersionedStream == nullptr) break;
      target.pVersionedStream = CopyBlock(source.pVersionedStream, sizeof(VERSIONEDSTREAM), hr);
      // The block copy duplicated the stream pointer without counting it; the new block needs its
      // own reference.
      if (target.pVersionedStream != nullptr && target.pVersionedStream->pStream != nullptr)
        target.pVersionedStream->pStream->AddRef();
      break;
    default:
      if (QuvUtils::PropVariant::HoldsInterface(source.vt) && target.punkVal != nullptr) target.punkVal->AddRef();
      break;
  }
  return hr;
}

// Copies the elements one by one; cElems counts those made so far, so that
// a failure leaves a value PropVariantClear can free.
template <typename Element, typename CopyOne>
HRESULT CopyElements(PropVariantVector<Element>& target, const PropVariantVector<Element>& source,
                     CopyOne copy_one) noexcept {
  const ULONG count = source.cElems;
  // Forgetting the source's array first means an early return leaves an empty vector, not one
  // whose clearing would free the source's elements.
  target.cElems = 0;
  target.pElems = nullptr;
  if (source.pElems == nullptr) return count == 0 ? S_OK : STG_E_INVALIDPARAMETER;
  target.pElems = static_cast<Element*>(CoTaskMemAlloc(count > 0 ? size_t{count} * sizeof(Element) : 1));
  if (target.pElems == nullptr) return E_OUTOFMEMORY;
  for (ULONG i = 0; i < count; ++i) {
    HRESULT hr = S_OK;
    copy_one(target.pElems[i], source.pElems[i], hr);
    // The element that failed is counted as well, since copy_one has left null or an empty value
    // in it. The slots after it are raw memory and must stay outside the count.
    target.cElems = i + 1;
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CopyVector(PROPVARIANT& target, const PROPVARIANT& source) noexcept {
  const VARTYPE base = source.vt & QuvUtils::PropVariant::kTypeMask;
  switch (KindOf(base)) {
    case Kind::kBstr:
      return CopyElements(target.cabstr, source.cabstr, [](BSTR& t, BSTR s, HRESULT& hr) { t = CopyBstr(s, hr); });
    case Kind::kLpstr:
      return CopyElements(target.calpstr, source.calpstr,
                          [](LPSTR& t, LPSTR s, HRESULT& hr) { t = CopyAnsi(s, hr); });
    case Kind::kLpwstr:
      return CopyElements(target.calpwstr, source.calpwstr,
                          [](LPWSTR& t, LPWSTR s, HRESULT& hr) { t = CopyWide(s, hr); });
    case Kind::kClipData:
      return CopyElements(target.caclipdata, source.caclipdata, [](CLIPDATA& t, const CLIPDATA& s, HRESULT& hr) {
        if (!CopyClipData(t, s, hr)) t.pClipData = nullptr;
      });
    case Kind::kBstrBlob:
      return CopyElements(target.cabstrblob, source.cabstrblob, [](BSTRBLOB& t, const BSTRBLOB& s, HRESULT& hr) {
        t.cbSize = s.cbSize;
        t.pData = CopyBlock(s.pData, s.cbSize, hr);
      });
    case Kind::kVariant:
      return CopyElements(target.capropvar, source.capropvar,
                          [](PROPVARIANT& t, const PROPVARIANT& s, HRESULT& hr) { hr = PropVariantCopy(&t, &s); });
    default: {
      // Fixed-size elements go over in one block: three VT_I4 take 3 * 4 = 12 bytes. The count is
      // widened before the multiplication.
      const size_t bytes = size_t{source.cac.cElems} * QuvUtils::PropVariant::FixedSize(base);
      if (source.cac.pElems == nullptr && bytes > 0) return STG_E_INVALIDPARAMETER;
      HRESULT hr = S_OK;
      target.cac.pElems = source.cac.pElems == nullptr ? nullptr : CopyBlock(source.cac.pElems, bytes, hr);
      if (FAILED(hr)) target.cac.cElems = 0;
      return hr;
    }
  }
}

}  // namespace

extern "C" HRESULT PropVariantCopy(PROPVARIANT* destination, const PROPVARIANT* source) noexcept {
  if (destination == nullptr || source == nullptr) return E_INVALIDARG;
  // The destination is neither read nor released here; a caller that keeps a value in it has to
  // clear that first.
  PROPVARIANT copy;
  std::memcpy(&copy, source, sizeof copy);
  HRESULT hr = S_OK;
  if (!QuvUtils::PropVariant::IsValidInMemory(source->vt)) {
    hr = STG_E_INVALIDPARAMETER;
  } else if (source->vt & VT_BYREF) {
    // Shares the referenced data, as the platform does.
  } else if (source->vt & VT_ARRAY) {
    copy.parray = nullptr;
    if (source->parray != nullptr) hr = SafeArrayCopy(source->parray, &copy.parray);
  } else if (source->vt & VT_VECTOR) {
    hr = CopyVector(copy, *source);
  } else {
    hr = CopyScalar(copy, *source);
  }
  if (FAILED(hr)) {
    // When the type check failed, the copy still holds the source's own bits, so it is dropped
    // without being released.
    if (QuvUtils::PropVariant::IsValidInMemory(copy.vt)) PropVariantClear(&copy);
    PropVariantInit(destination);
    return hr;
  }
  std::memcpy(destination, &copy, sizeof copy);
  return S_OK;
}

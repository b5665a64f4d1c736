// Objects in streams: a class identifier, then what the object writes.
#include <cstring>

#include "quvutils/platform/oleaut.h"

HRESULT WriteClassStm(IStream* pStm, REFCLSID rclsid) noexcept {
  if (pStm == nullptr) return E_INVALIDARG;
  // The GUID's memory order is its byte format: the fields are
  // little-endian here as on the platform.
  unsigned char bytes[sizeof(CLSID)];
  std::memcpy(bytes, &rclsid, sizeof bytes);
  ULONG written = 0;
  const HRESULT hr = pStm->Write(bytes, sizeof bytes, &written);
  if (FAILED(hr)) return hr;
  return written == sizeof bytes ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT ReadClassStm(IStream* pStm, CLSID* pclsid) noexcept {
  if (pStm == nullptr || pclsid == nullptr) return E_INVALIDARG;
  unsigned char bytes[sizeof(CLSID)] = {};
  ULONG read = 0;
  const HRESULT hr = pStm->Read(bytes, sizeof bytes, &read);
  std::memcpy(pclsid, bytes, sizeof bytes);
  if (FAILED(hr)) return hr;
  return read == sizeof bytes ? S_OK : STG_E_READFAULT;
}

namespace {

// GetClassID, the class identifier, then Save: nothing else is asked of
// the object (no IsDirty: a clean object is saved all the same).
template <typename Persistable>
HRESULT SaveWithClassId(Persistable* object, IStream* stream) noexcept {
  // Documented: there must be an object; the stream then holds nothing.
  if (object == nullptr) return OLE_E_BLANK;
  CLSID clsid;
  if (const HRESULT hr = object->GetClassID(&clsid); FAILED(hr)) return hr;
  if (stream == nullptr) return E_INVALIDARG;
  if (const HRESULT hr = WriteClassStm(stream, clsid); FAILED(hr)) return hr;
  return object->Save(stream, TRUE);
}

}  // namespace

HRESULT OleSaveToStream(IPersistStream* pPStm, IStream* pStm) noexcept { return SaveWithClassId(pPStm, pStm); }

HRESULT OleSaveToStream(IPersistStreamInit* pPStm, IStream* pStm) noexcept { return SaveWithClassId(pPStm, pStm); }

HRESULT OleLoadFromStream(IStream* pStm, REFIID iidInterface, LPVOID* ppvObj) noexcept {
  if (pStm == nullptr || ppvObj == nullptr) return E_INVALIDARG;
  CLSID clsid;
  if (const HRESULT hr = ReadClassStm(pStm, &clsid); FAILED(hr)) return hr;
  *ppvObj = nullptr;
  void* object = nullptr;
  if (const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, iidInterface, &object); FAILED(hr)) return hr;
  // The interface asked for may be any; the object's own IUnknown slots
  // come first in every interface, so it is released through them.
  auto* created = static_cast<IUnknown*>(object);
  IPersistStream* persist = nullptr;
  HRESULT hr = created->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist));
  if (SUCCEEDED(hr)) {
    hr = persist->Load(pStm);
    persist->Release();
  }
  if (FAILED(hr)) {
    // Documented only for success: a failure hands out no object.
    created->Release();
    return hr;
  }
  *ppvObj = object;
  return S_OK;
}

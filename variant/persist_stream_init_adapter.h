// Presents an IPersistStreamInit as an IPersistStream, so that an object
// that offers only the former can be saved with OleSaveToStream. The two
// interfaces share their first slots; the adapter forwards to them instead
// of passing one interface off as the other. It lives on the caller's stack
// for one call and is not reference-counted itself.
#pragma once

#include "quvutils/platform/oleaut.h"

namespace QuvUtils::VariantCodec {

class PersistStreamInitAdapter final : public IPersistStream {
 public:
  explicit PersistStreamInitAdapter(IPersistStreamInit* inner) noexcept : m_inner(inner) {}
  PersistStreamInitAdapter(const PersistStreamInitAdapter&) = delete;
  PersistStreamInitAdapter& operator=(const PersistStreamInitAdapter&) = delete;
  ~PersistStreamInitAdapter() = default;

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPersist || riid == IID_IPersistStream) {
      *object = static_cast<IPersistStream*>(this);
      return S_OK;
    }
    return m_inner->QueryInterface(riid, object);
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetClassID(CLSID* class_id) override { return m_inner->GetClassID(class_id); }
  HRESULT IsDirty() override { return m_inner->IsDirty(); }
  HRESULT Load(IStream* stream) override { return m_inner->Load(stream); }
  HRESULT Save(IStream* stream, BOOL clear_dirty) override { return m_inner->Save(stream, clear_dirty); }
  HRESULT GetSizeMax(ULARGE_INTEGER* size) override { return m_inner->GetSizeMax(size); }

 private:
  IPersistStreamInit* m_inner;
};

}  // namespace QuvUtils::VariantCodec

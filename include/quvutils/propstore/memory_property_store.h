// MemoryPropertyStore: an IPropertyStore that lives in memory only, made by
// QuvUtils::CreatePropertyStore. Keys are kept in the order of their 20
// bytes compared as memory (the format identifier in the platform's GUID
// layout, then the little-endian property identifier), each once; every
// stored value is the store's own copy. Storing VT_EMPTY removes a key.
//
// Threading: a store is not synchronized and its reference count is not
// atomic. One thread uses a store at a time, or the caller locks around
// every call, AddRef and Release included.
#pragma once

#include <map>

#include "quvutils/export.h"
#include "quvutils/platform/propvariant.h"

class QUVUTILS_API MemoryPropertyStore final : public IPropertyStore {
 public:
  // A new empty store holding one reference for the caller; null when
  // memory runs out.
  static IPropertyStore* Create() noexcept;

  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT GetCount(DWORD* count) override;
  // The key at `index` in key order. Listing the keys in order costs one
  // step per key: the store remembers where the last call stood.
  HRESULT GetAt(DWORD index, PROPERTYKEY* key) override;
  // A copy of the stored value (the caller clears it); only VT_EMPTY for a
  // key that is not stored. S_OK in both cases.
  HRESULT GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override;
  // Stores a copy, replaces the stored value, or with VT_EMPTY removes the
  // key. Always S_OK: a value whose copy fails is not stored, and the key
  // it was meant for no longer holds a value. Growing past kMaxProperties
  // throws std::length_error; running out of memory for a new key throws
  // std::bad_alloc.
  HRESULT SetValue(REFPROPERTYKEY key, REFPROPVARIANT value) override;
  // E_NOTIMPL: there is nothing to commit.
  HRESULT Commit() override;

  static constexpr size_t kMaxProperties = 107'374'180;

 private:
  struct KeyOrder {
    bool operator()(const PROPERTYKEY& a, const PROPERTYKEY& b) const noexcept;
  };
  using Properties = std::map<PROPERTYKEY, PROPVARIANT, KeyOrder>;

  MemoryPropertyStore() = default;
  ~MemoryPropertyStore();
  void Remove(Properties::iterator entry) noexcept;

  ULONG m_references = 1;
  Properties m_properties;
  // Where GetAt last stood; m_cursor is meaningful only while m_cursorValid.
  Properties::const_iterator m_cursor;
  DWORD m_cursorIndex = 0;
  bool m_cursorValid = false;
};

namespace QuvUtils {

// A new, empty MemoryPropertyStore holding one reference, which the caller
// owns (Release it); null when memory runs out.
QUVUTILS_API IPropertyStore* CreatePropertyStore() noexcept;

}  // namespace QuvUtils

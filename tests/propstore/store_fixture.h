// What the property-store tests share: a store that releases itself and
// property keys written in one call.
#pragma once

#include "quvutils/propstore/memory_property_store.h"

namespace QuvTest {

// A new in-memory store, released when the test is done with it.
class OwnedStore {
 public:
  OwnedStore() : m_store(QuvUtils::CreatePropertyStore()) {}
  ~OwnedStore() {
    if (m_store != nullptr) m_store->Release();
  }
  OwnedStore(const OwnedStore&) = delete;
  OwnedStore& operator=(const OwnedStore&) = delete;

  IPropertyStore* get() const noexcept { return m_store; }
  IPropertyStore* operator->() const noexcept { return m_store; }

 private:
  IPropertyStore* m_store;
};

inline PROPERTYKEY Key(const GUID& format, DWORD pid) { return PROPERTYKEY{format, pid}; }

}  // namespace QuvTest

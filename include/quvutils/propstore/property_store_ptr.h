// An owner of one reference to a property store, released when the owner
// goes, for code that must not leak a store on any path.
#pragma once

#include "quvutils/propstore/memory_property_store.h"

namespace QuvUtils {

class PropertyStorePtr {
 public:
  // A new, empty MemoryPropertyStore; null when memory runs out.
  PropertyStorePtr() noexcept : m_store(CreatePropertyStore()) {}
  ~PropertyStorePtr() {
    if (m_store != nullptr) m_store->Release();
  }
  PropertyStorePtr(const PropertyStorePtr&) = delete;
  PropertyStorePtr& operator=(const PropertyStorePtr&) = delete;

  IPropertyStore* get() const noexcept { return m_store; }
  IPropertyStore* operator->() const noexcept { return m_store; }
  explicit operator bool() const noexcept { return m_store != nullptr; }

 private:
  IPropertyStore* m_store;
};

}  // namespace QuvUtils

// What the property-store tests share: a store that releases itself and
// property keys written in one call.
#pragma once

#include "quvutils/propstore/property_store_ptr.h"

namespace QuvTest {

// A new in-memory store, released when the test is done with it.
using OwnedStore = QuvUtils::PropertyStorePtr;

inline PROPERTYKEY Key(const GUID& format, DWORD pid) { return PROPERTYKEY{format, pid}; }

}  // namespace QuvTest

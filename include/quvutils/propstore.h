// Property values and stores: the PROPVARIANT helpers and their text
// encoding, the in-memory property store with its helpers, and the byte
// format of property stores.
#pragma once

#include "quvutils/propstore/memory_property_store.h"
#include "quvutils/propstore/property_store_serialization.h"

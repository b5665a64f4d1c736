// Property values and stores: PROPVARIANT helpers and the text encoding of
// property values, the in-memory property store with its helpers, and the
// byte format of property stores.
#pragma once

#include "quvutils/platform/propvariant.h"
#include "quvutils/propstore/memory_property_store.h"
#include "quvutils/propstore/prop_variant_helpers.h"
#include "quvutils/propstore/prop_variant_text.h"
#include "quvutils/propstore/property_store_helpers.h"
#include "quvutils/propstore/property_store_ptr.h"
#include "quvutils/propstore/property_store_records.h"
#include "quvutils/propstore/property_store_serialization.h"

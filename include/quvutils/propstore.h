// Property values and stores: PROPVARIANT helpers and the text encoding of
// property values.
#pragma once

#include "quvutils/platform/propvariant.h"
#include "quvutils/propstore/prop_variant_helpers.h"
#include "quvutils/propstore/prop_variant_text.h"

// Variants: the binary encoding of VARIANT values over a stream
// (VariantStream) and a keyed, persistable map of variants (IVariantMap).
#pragma once

#include "quvutils/variant/scoped.h"
#include "quvutils/variant/variant_map.h"
#include "quvutils/variant/variant_stream.h"

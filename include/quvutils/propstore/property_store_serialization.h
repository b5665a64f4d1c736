// The bytes of a property store: a plain sequence of records, one per
// property in the order the store's GetAt lists its keys, with no header,
// count or terminator. Each record, little-endian:
//
//   4 bytes   L, the number of bytes that follow (20 + the value's size)
//   16 bytes  the key's format identifier, in the platform's GUID layout
//   4 bytes   the key's property identifier
//   L - 20    the value as a serialized property value of code page 1200
//             (the published typed property value: a 16-bit type, two bytes
//             of zero, the data, padded to a multiple of 4 bytes)
//
// Both functions work through IPropertyStore alone, so any store will do.
#pragma once

#include <cstdint>
#include <vector>

#include "quvutils/export.h"
#include "quvutils/platform/propvariant.h"

namespace QuvUtils {

// Appends a record per property to `out`, which is never cleared. False for
// a null store, or at the first value the format cannot hold (an interface,
// a by-reference value, ...); the records before it stay in `out`. A store
// whose GetCount fails counts as empty.
QUVUTILS_API bool SerializePropertyStore(IPropertyStore* store, std::vector<uint8_t>& out);

// Sets every property the bytes hold in `store`, which is not emptied first.
// False only for a null store. Reading stops without failing at a record
// that is cut off, at a length below 20, and at trailing bytes too few for
// a length; the records before it are applied. A value that does not parse
// within its own record is skipped, and reading goes on behind the record:
// no value is ever read past the bytes its record claims.
QUVUTILS_API bool DeserializePropertyStore(IPropertyStore* store, const std::vector<uint8_t>& in);

}  // namespace QuvUtils

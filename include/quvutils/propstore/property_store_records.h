// The framing of the property store bytes, for readers that want to see
// each record (a dump, a repair tool) rather than a store: the same walk
// DeserializePropertyStore makes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "quvutils/export.h"
#include "quvutils/platform/propvariant.h"

namespace QuvUtils {

struct PropertyStoreRecord {
  size_t offset = 0;                // of the record's length field
  PROPERTYKEY key{};
  std::span<const uint8_t> value;   // the record's value bytes, not yet parsed
};

enum class PropertyStoreStop {
  kEnd,           // every byte belonged to a whole record
  kCutLength,     // 1 to 3 bytes left, too few for a length
  kShortLength,   // a length below 20, which cannot hold a key
  kPastEnd,       // a length that runs past the last byte
};

struct PropertyStoreWalk {
  PropertyStoreStop stop = PropertyStoreStop::kEnd;
  size_t stop_offset = 0;  // where the walk stopped: the end, or the record it could not take
};

// Hands every whole record to `visit`, in order, and says why and where the
// walk ended. Reads nothing outside `bytes`.
QUVUTILS_API PropertyStoreWalk WalkPropertyStoreRecords(std::span<const uint8_t> bytes,
                                                        const std::function<void(const PropertyStoreRecord&)>& visit);

// Parses a serialized property value of code page 1200, such as a record's
// value, with the bounded reader and the task allocator (the value is the
// caller's to clear), reading nothing past `bytes` and needing no
// alignment. False, with `value` VT_EMPTY, for bytes that do not begin with
// one whole value; `consumed` says how many bytes the value took, or at
// which byte the reading stopped.
QUVUTILS_API bool ReadSerializedPropertyValue(std::span<const uint8_t> bytes, PROPVARIANT& value, ULONG* consumed = nullptr);

}  // namespace QuvUtils

// Property lists: ordered maps from a signed 32-bit key to a byte blob, and
// their byte format on a Stream.
//
// The format (all integers 32-bit little-endian; positions counted from the
// list's own first byte, so a list may sit anywhere inside a larger
// stream), for N entries, a header of H bytes and D data bytes in all:
//
//   0              total size        20 + H + 8N + D
//   4              entry count       N
//   8              offset table at   16 + H
//   12             key table at      20 + H + 4N
//   16             header            the caller's H bytes, never interpreted
//   16 + H         offset table      N + 1 positions: where each entry's data
//                                    starts, largest key first, then the
//                                    total size
//   20 + H + 4N    key table         the N keys, smallest first
//   20 + H + 8N    data area         the entries' data back to back, largest
//                                    key first
//
// Offset slot i belongs to key table slot N - 1 - i, and its entry's length
// is slot i + 1 minus slot i.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <vector>

#include "quvutils/export.h"
#include "quvutils/streams/stream.h"

namespace PList {

// Ordered by ascending signed key. PutProp never leaves an entry of zero
// bytes, but one filled directly may hold such entries; the format keeps
// them.
using PropertyList = std::map<int32_t, std::vector<uint8_t>>;

// A list whose fields cannot describe any list (Read), or a list too large
// for the format's 32-bit sizes (Write). A length error, as the container
// failure such fields would otherwise cause, so that callers catching
// std::length_error see it.
class QUVUTILS_API FormatError : public std::length_error {
 public:
  using std::length_error::length_error;
};

// Appends the serialized list at the stream's current position; the handle
// shares the caller's stream and position. `header` may be null only with
// `headerLength` 0 (a null header with a length writes that many zero
// bytes, so that the list stays whole). Results of the stream's writes are
// not reported: a stream that fails part-way holds a truncated list. Throws
// FormatError, writing nothing, when the list's size would not fit 32 bits.
QUVUTILS_API void Write(const PropertyList& list, QuvUtils::Stream stream, const void* header, uint32_t headerLength);

// Reads one serialized list from the stream's current position, strictly in
// sequence and without seeking, and leaves the stream behind the last byte
// read. `header` becomes exactly the list's header bytes.
//
// Fields, positions and keys a stream that ends early does not deliver
// read as 0, and the list is built from those values. The header and the
// entries' data, whose sizes those values claim, must be there: a stream
// that ends inside them throws FormatError naming the header or the entry's
// key, and memory grows only with the bytes that arrive, so a claim of
// gigabytes on a stream of a few bytes allocates nothing large. Fields that
// describe no list at all throw FormatError too: a negative entry count, an
// offset table position below 16, an offset slot smaller than the one before
// it. `header` may have been changed by then.
//
// A key named twice in the key table keeps the data paired with its first
// occurrence there.
QUVUTILS_API PropertyList Read(QuvUtils::Stream stream, std::vector<uint8_t>& header);

QUVUTILS_API bool ExistProp(const PropertyList& list, int32_t key);

// The entry's length in bytes; 0 for a missing key.
QUVUTILS_API uint32_t GetDataSize(const PropertyList& list, int32_t key);

// The entry's first byte, writable, valid until the entry is changed or
// removed; null for a missing key and for an entry of zero bytes. `length`
// (may be null) receives the entry's length, 0 for a missing key.
QUVUTILS_API void* GetPropW(PropertyList& list, int32_t key, uint32_t* length);

// Copies min(length, capacity) bytes of the entry and returns that count;
// a longer entry is cut without any other sign. A missing key, or a null
// destination, copies nothing and returns 0.
QUVUTILS_API uint32_t CopyPropData(const PropertyList& list, int32_t key, void* destination, uint32_t capacity);

// By the first rule that applies: length 0 removes the key; null data sets
// the entry to `length` bytes, keeping the bytes it had up to that length
// and zero beyond (a missing key gets zero bytes); otherwise the entry
// becomes a copy of the given bytes, which may lie inside the list itself.
QUVUTILS_API void PutProp(PropertyList& list, int32_t key, const void* data, uint32_t length);

}  // namespace PList

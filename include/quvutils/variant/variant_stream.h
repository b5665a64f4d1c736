// QuvUtils::VariantStream: VARIANT values, strings and raw bytes written to
// and read from any IStream in a compact binary encoding of the library's
// own. All integers are little-endian, floating-point values IEEE 754, and
// nothing separates the fields.
//
// A value is its 2-byte VARTYPE, then a body:
//
//   VT_EMPTY, VT_NULL                 nothing
//   VT_I1, VT_UI1                     1 byte
//   VT_I2, VT_UI2, VT_BOOL            2 bytes (a VARIANT_BOOL as stored)
//   VT_I4, VT_UI4, VT_ERROR, VT_R4    4 bytes
//   VT_R8, VT_DATE, VT_CY, VT_I8,     8 bytes
//   VT_UI8
//   VT_INT, VT_UINT                   8 bytes: the 32-bit value sign- or
//                                     zero-extended (4 are kept on reading)
//   VT_BSTR                           4-byte length in bytes, then UTF-16LE,
//                                     no terminator; null is length 0
//   VT_UNKNOWN, VT_DISPATCH           an object: 1 byte, 1 for absent; 0 is
//                                     followed by OleSaveToStream's bytes
//                                     (class identifier, then the object's
//                                     own data)
//   VT_ARRAY | t                      2-byte dimension count n; n times a
//                                     4-byte signed lower bound and a 4-byte
//                                     element count, in the descriptor's
//                                     rgsabound order; then the elements with
//                                     the index of rgsabound[0] varying
//                                     fastest, each the body of t, or for
//                                     t = VT_VARIANT a whole value
//
// A value held by reference is written as the value it refers to. Other
// types (VT_DECIMAL, VT_RECORD, VT_VARIANT on its own, 15, 24 and up) are
// refused with DISP_E_TYPEMISMATCH.
//
// Input from a stream is not trusted. Read refuses, before allocating
// anything for it, a string or an array that the rest of the stream cannot
// deliver (E_FAIL, as for any short read), a length or an element
// count beyond what memory can hold (E_OUTOFMEMORY), a dimension count of 0
// (E_INVALIDARG), an array of a type no array has (VT_EMPTY, ...) and one
// with elements of a type the encoding has no elements of (VT_DECIMAL,
// VT_RECORD: they are carried only when empty; both DISP_E_TYPEMISMATCH,
// and Write refuses the first kind too), and arrays of variants nested
// deeper than kMaxNesting (DISP_E_TYPEMISMATCH).
//
// A stream that does not answer Seek and Stat (a pipe) cannot say what it
// still holds: long strings and arrays of more than 64 KiB are then held
// only as their bytes come, and such an array is kept only once all its
// elements have come (on a failure the variant is left as it was, where
// elsewhere it keeps the array with the elements read so far).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "quvutils/export.h"
#include "quvutils/platform/com.h"
#include "quvutils/platform/oleaut.h"
#include "quvutils/streams/read_window.h"
#include "quvutils/streams/stream.h"

namespace QuvUtils {

class QUVUTILS_API VariantStream {
 public:
  // Arrays of variants inside arrays of variants, counting the outermost.
  static constexpr unsigned kMaxNesting = 64;

  // A new, empty, growable memory stream.
  VariantStream();
  // The caller's stream, with a reference of its own; transfers start at
  // the stream's current position.
  explicit VariantStream(IStream* stream);
  // Read-only over the caller's bytes, which are not copied and must
  // outlive the variant stream.
  VariantStream(const void* data, unsigned size);
  // A file: `create` makes or empties it for reading and writing, otherwise
  // an existing file is opened read-only. When the file cannot be opened
  // there is no stream and every transfer answers E_HANDLE.
  VariantStream(LPCWSTR path, bool create);

  // Copies share the stream and its position.
  VariantStream(const VariantStream&) = default;
  VariantStream& operator=(const VariantStream&) = default;
  ~VariantStream() = default;

  operator IStream*() const noexcept { return m_stream; }  // NOLINT: implicit, as the handle is
  explicit operator bool() const noexcept { return static_cast<bool>(m_stream); }

  // When set, COM objects are written in their persistent form
  // (IPersistStreamInit, else IPersistStream); when clear, as absent.
  bool GetStreamObjects() const noexcept { return m_streamObjects; }
  void SetStreamObjects(bool stream_objects) noexcept { m_streamObjects = stream_objects; }

  HRESULT Write(const VARIANT& value);
  // Overwrites `value` without clearing it first. After a failure the
  // variant can still be cleared: it holds the type read with what could
  // be read (an array the elements stored so far, a string or object
  // null), or VT_EMPTY for a type outside the encoding.
  HRESULT Read(VARIANT& value);

  // The byte-counted form (length in bytes). The BSTR read is the caller's
  // to free; an odd length loses its last byte.
  HRESULT Write(const BSTR& text);
  HRESULT Read(BSTR& text);
  // The character-counted form (length in UTF-16 units). A failed read
  // leaves `text` unchanged.
  HRESULT Write(const std::u16string& text);
  HRESULT Read(std::u16string& text);

  // Exactly `count` raw bytes.
  HRESULT Write(const void* data, DWORD count);
  HRESULT Read(void* data, DWORD count);

  // The stream's whole size, whatever the position (which is kept); 0
  // when the position cannot be read.
  uint32_t GetBufferSize() const;
  // The stream's first bytes, from its start, up to `count`; the position
  // is kept. E_FAIL when fewer bytes came (those are in `buffer`).
  HRESULT GetBuffer(void* buffer, unsigned count) const;

 private:
  Stream m_stream;
  // The stream's in-place window, when it offers one: short values are
  // then taken from its bytes instead of a Read call per field.
  std::shared_ptr<IStreamReadWindow> m_window;
  bool m_streamObjects = false;
};

}  // namespace QuvUtils

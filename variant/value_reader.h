// Reads values of the encoding (see quvutils/variant/variant_stream.h) from
// a stream that is not trusted; the object behind VariantStream::Read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quvutils/platform/com.h"
#include "quvutils/platform/oleaut.h"
#include "quvutils/streams/read_window.h"

namespace QuvUtils::VariantCodec {

class ValueReader {
 public:
  // `window`, when given, is the stream's own in-place window: a short
  // value lying wholly in it is taken from it at once.
  explicit ValueReader(IStream* stream, IStreamReadWindow* window = nullptr) noexcept
      : m_stream(stream), m_window(window) {}

  HRESULT ReadValue(VARIANT& value);
  // A byte-counted string into a new BSTR; null after a failure.
  HRESULT ReadByteCountedString(BSTR& text);
  // A character-counted string; `text` is changed only on success.
  HRESULT ReadCharacterCountedString(std::u16string& text);

 private:
  HRESULT ReadTypedBody(VARIANT& value, VARTYPE type, unsigned depth);
  HRESULT ReadScalarBody(VARIANT& value, VARTYPE type);
  HRESULT ReadObject(IUnknown*& object);
  HRESULT ReadArray(VARIANT& value, VARTYPE element_type, unsigned depth);
  HRESULT ReadBounds(USHORT dimensions, std::vector<SAFEARRAYBOUND>& bounds);
  // The elements of `array`, which has no data yet, from a stream that does
  // not tell its size: into storage that grows as they come, then into data
  // of the array's own once all have come. On failure the array has none.
  HRESULT ReadStaged(SAFEARRAY& array, VARTYPE element_type, unsigned depth, uint32_t elements);
  HRESULT ReadElements(SAFEARRAY& array, VARTYPE element_type, unsigned depth);
  // One element of an array of `element_type` into an empty variant.
  HRESULT ReadElement(VARIANT& element, VARTYPE element_type, unsigned depth);
  enum class Delivery { Fits, Short, Unknown };
  Delivery CheckDelivery(uint64_t bytes);
  // `units` UTF-16 code units into `text`; in pieces, growing only as the
  // bytes come, when the stream's size is unknown.
  HRESULT ReadUnits(std::u16string& text, uint32_t units, Delivery delivery);

  IStream* m_stream;
  IStreamReadWindow* m_window;
};

}  // namespace QuvUtils::VariantCodec

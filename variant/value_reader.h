// Reads values of the encoding (see quvutils/variant/variant_stream.h) from
// a stream that is not trusted; the object behind VariantStream::Read.
#pragma once

#include <cstdint>
#include <string>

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
  HRESULT ReadElements(SAFEARRAY& array, VARTYPE element_type, unsigned depth);
  enum class Delivery { Fits, Short, Unknown };
  Delivery CheckDelivery(uint64_t bytes);
  // `units` UTF-16 code units into `text`; in pieces, growing only as the
  // bytes come, when the stream's size is unknown.
  HRESULT ReadUnits(std::u16string& text, uint32_t units, Delivery delivery);

  IStream* m_stream;
  IStreamReadWindow* m_window;
};

}  // namespace QuvUtils::VariantCodec

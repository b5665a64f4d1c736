// Writes values of the encoding (see quvutils/variant/variant_stream.h) to
// a stream; the object behind VariantStream::Write(const VARIANT&).
#pragma once

#include "quvutils/platform/com.h"
#include "quvutils/platform/oleaut.h"

namespace QuvUtils::VariantCodec {

class ValueWriter {
 public:
  ValueWriter(IStream* stream, bool stream_objects) noexcept : m_stream(stream), m_streamObjects(stream_objects) {}

  // A whole value: a reference is written as the value it refers to.
  HRESULT WriteValue(const VARIANT& value);

 private:
  // The type and body of a value that is not a reference at the top (an
  // element of a variant array may still hold a reference to an array).
  HRESULT WriteTypedValue(const VARIANT& value, unsigned depth);
  HRESULT WriteBody(const VARIANT& value, unsigned depth);
  HRESULT WriteScalarBody(VARTYPE type, const void* data);
  HRESULT WriteObject(IUnknown* object);
  HRESULT WriteArray(const SAFEARRAY* array, VARTYPE element_type, unsigned depth);
  HRESULT WriteElements(const SAFEARRAY& array, VARTYPE element_type, unsigned depth);

  IStream* m_stream;
  bool m_streamObjects;
};

}  // namespace QuvUtils::VariantCodec

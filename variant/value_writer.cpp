/*
 * Turns a VARIANT into the encoding's bytes on a stream. A call resolves a reference at the top,
 * then writes the type followed by the body; an array's body is its dimensions, its bounds and
 * then its elements. Elements of variant arrays go back through the typed write, so arrays nest,
 * and a depth raised by one at each array limits how far. The first failure is returned at once,
 * and nothing here takes back the bytes already written.
 */
#include "variant/value_writer.h"

#include <cstddef>
#include <cstring>

#include "quvutils/variant/scoped.h"
#include "quvutils/variant/variant_stream.h"
#include "variant/array_walk.h"
#include "variant/element_types.h"
#include "variant/wire.h"

namespace QuvUtils::VariantCodec {

namespace {

// The pointer behind an interface reference; dropped when it goes.
template <typename Interface>
class InterfaceRef {
 public:
  InterfaceRef() = default;
  ~InterfaceRef() {
    // Null when no query was made or the query gave nothing, so there is then nothing to release.
    if (m_pointer) m_pointer->Release();
  }
  InterfaceRef(const InterfaceRef&) = delete;
  InterfaceRef& operator=(const InterfaceRef&) = delete;

  // Pass this to one query per object: a second would overwrite the held pointer without releasing
  // it.
  void** Out() noexcept { return reinterpret_cast<void**>(&m_pointer); }
  Interface* Get() const noexcept { return m_pointer; }

 private:
  Interface* m_pointer = nullptr;
};

// The variant's value members share one address, so this one serves for a scalar of any size.
const void* ValueData(const VARIANT& value) noexcept { return &value.llVal; }

// Strings up to this many bytes go out with their type and length in one
// transfer.
constexpr uint32_t kShortStringBytes = 64;

}  // namespace

HRESULT ValueWriter::WriteValue(const VARIANT& value) {
  // Depth 0 means that no array has been entered yet.
  if ((value.vt & VT_BYREF) == 0) return WriteTypedValue(value, 0);
  ScopedVariant copy;
  if (const HRESULT hr = VariantCopyInd(copy.Ptr(), &value); FAILED(hr)) return hr;
  return WriteTypedValue(copy.Get(), 0);
}

HRESULT ValueWriter::WriteTypedValue(const VARIANT& value, unsigned depth) {
  // Most values are a type and a few bytes: one transfer for both.
  if (const uint32_t size = DirectBodySize(value.vt); size != 0) {
    // The largest direct body is 8 bytes, the size of llVal, so 10 bytes always suffice; a VT_I4
    // uses 6 of them.
    uint8_t record[sizeof(VARTYPE) + sizeof(value.llVal)];
    std::memcpy(record, &value.vt, sizeof(VARTYPE));
    std::memcpy(record + sizeof(VARTYPE), ValueData(value), size);
    return WriteExact(m_stream, record, sizeof(VARTYPE) + size);
  }
  if (value.vt == VT_BSTR) {
    // A null BSTR has length 0, so it goes out exactly as an empty string does.
    const uint32_t length = SysStringByteLen(value.bstrVal);
    if (length <= kShortStringBytes) {
      uint8_t record[sizeof(VARTYPE) + sizeof length + kShortStringBytes];
      std::memcpy(record, &value.vt, sizeof(VARTYPE));
      std::memcpy(record + sizeof(VARTYPE), &length, sizeof length);
      if (length) std::memcpy(record + sizeof(VARTYPE) + sizeof length, value.bstrVal, length);
      // Three characters make 2 + 4 + 6 = 12 bytes; the unused rest of the record is not sent.
      return WriteExact(m_stream, record, static_cast<ULONG>(sizeof(VARTYPE) + sizeof length + length));
    }
  }
  // What the reader refuses is not written either, even as an array
  // without elements.
  if ((value.vt & VT_ARRAY) == 0 ? !IsEncodedScalar(value.vt) : !IsArrayElementType(value.vt & VT_TYPEMASK))
    return DISP_E_TYPEMISMATCH;
  // For a reference to an array the type keeps its VT_BYREF bit; the reader masks it off.
  // References to scalars were refused by the check above.
  if (const HRESULT hr = WriteField(m_stream, value.vt); FAILED(hr)) return hr;
  return WriteBody(value, depth);
}

HRESULT ValueWriter::WriteBody(const VARIANT& value, unsigned depth) {
  const VARTYPE type = value.vt;
  if (type & VT_ARRAY) {
    // Either pointer may be null here; WriteArray then refuses the array, though its type is
    // already in the stream.
    const SAFEARRAY* array = (type & VT_BYREF) ? (value.pparray ? *value.pparray : nullptr) : value.parray;
    return WriteArray(array, static_cast<VARTYPE>(type & VT_TYPEMASK), depth + 1);
  }
  switch (type) {
    case VT_EMPTY:
    case VT_NULL:
      return S_OK;
    // Reached by strings too long for the single transfer and by elements of string arrays, which
    // have no type of their own in the stream.
    case VT_BSTR: {
      const BSTR text = value.bstrVal;
      const uint32_t length = SysStringByteLen(text);
      if (const HRESULT hr = WriteField(m_stream, length); FAILED(hr)) return hr;
      return length == 0 ? S_OK : WriteExact(m_stream, text, length);
    }
    case VT_UNKNOWN:
      return WriteObject(value.punkVal);
    case VT_DISPATCH: {
      if (!value.pdispVal) return WriteObject(nullptr);
      // Holds the queried reference until WriteObject has returned.
      InterfaceRef<IUnknown> unknown;
      if (const HRESULT hr = value.pdispVal->QueryInterface(IID_IUnknown, unknown.Out()); FAILED(hr)) return hr;
      return WriteObject(unknown.Get());
    }
    default:
      return WriteScalarBody(type, ValueData(value));
  }
}

HRESULT ValueWriter::WriteScalarBody(VARTYPE type, const void* data) {
  int64_t widened = 0;
  switch (type) {
    case VT_INT: {
      int32_t narrow = 0;
      std::memcpy(&narrow, data, sizeof narrow);
      // Sign-extended: -1 becomes eight bytes of 0xFF. The VT_UINT case extends with zeros
      // instead, and the reader keeps the low four bytes of either.
      widened = narrow;
      return WriteField(m_stream, widened);
    }
    case VT_UINT: {
      uint32_t narrow = 0;
      std::memcpy(&narrow, data, sizeof narrow);
      widened = narrow;
      return WriteField(m_stream, widened);
    }
    default: {
      const uint32_t size = ScalarBodySize(type);
      if (size == 0) return DISP_E_TYPEMISMATCH;
      return WriteExact(m_stream, data, size);
    }
  }
}

HRESULT ValueWriter::WriteObject(IUnknown* object) {
  constexpr uint8_t kPresent = 0;
  constexpr uint8_t kAbsent = 1;
  // With object streaming off, a live object is recorded as absent and the write succeeds; it
  // reads back as null.
  if (!object || !m_streamObjects) return WriteField(m_stream, kAbsent);

  // The persistence interface is sought before the marker is written, so an object that offers
  // none leaves no marker behind. The second interface is tried only after E_NOINTERFACE; other
  // failures are returned as they are.
  InterfaceRef<IPersistStreamInit> persist_init;
  InterfaceRef<IPersistStream> persist;
  HRESULT hr = object->QueryInterface(IID_IPersistStreamInit, persist_init.Out());
  if (hr == E_NOINTERFACE) hr = object->QueryInterface(IID_IPersistStream, persist.Out());
  if (FAILED(hr)) return hr;
  if (!persist_init.Get() && !persist.Get()) return E_NOINTERFACE;

  if (hr = WriteField(m_stream, kPresent); FAILED(hr)) return hr;
  if (persist.Get()) return OleSaveToStream(persist.Get(), m_stream);
  return OleSaveToStream(persist_init.Get(), m_stream);
}

HRESULT ValueWriter::WriteArray(const SAFEARRAY* array, VARTYPE element_type, unsigned depth) {
  // There is no encoding for a missing array, and one that holds itself
  // (through references) would never end.
  if (!array) return E_INVALIDARG;
  if (depth > VariantStream::kMaxNesting) return DISP_E_TYPEMISMATCH;

  const USHORT dimensions = array->cDims;
  if (HRESULT hr = WriteField(m_stream, dimensions); FAILED(hr)) return hr;
  // Eight bytes per dimension, lower bound before count, in the descriptor's own order: two
  // dimensions make a header of 2 + 16 = 18 bytes.
  for (USHORT entry = 0; entry < dimensions; ++entry) {
    const SAFEARRAYBOUND& bound = array->rgsabound[entry];
    if (HRESULT hr = WriteField(m_stream, bound.lLbound); FAILED(hr)) return hr;
    if (HRESULT hr = WriteField(m_stream, bound.cElements); FAILED(hr)) return hr;
  }
  return WriteElements(*array, element_type, depth);
}

HRESULT ValueWriter::WriteElements(const SAFEARRAY& array, VARTYPE element_type, unsigned depth) {
  ArrayWalk walk(array);
  // Leaving before the checks below lets an empty array pass without data, and with an element
  // type that has no body, such as VT_DECIMAL.
  if (walk.Empty()) return S_OK;

  // The array's features say what its elements are; the variant's type
  // must agree with them.
  const USHORT features = array.fFeatures;
  // Stays VT_EMPTY when no feature names the element type; the elements are then written as plain
  // scalars.
  VARTYPE expected = VT_EMPTY;
  if (features & FADF_BSTR) expected = VT_BSTR;
  else if (features & FADF_UNKNOWN) expected = VT_UNKNOWN;
  else if (features & FADF_DISPATCH) expected = VT_DISPATCH;
  else if (features & FADF_VARIANT) expected = VT_VARIANT;
  if (expected != VT_EMPTY) {
    if (element_type != expected) return DISP_E_TYPEMISMATCH;
    if (array.cbElements != ElementSize(expected)) return expected == VT_BSTR ? E_INVALIDARG : DISP_E_TYPEMISMATCH;
  } else {
    // Also refuses strings, objects and variants in an array whose features do not mark them as
    // such.
    if (ScalarBodySize(element_type) == 0) return DISP_E_TYPEMISMATCH;
    // Fewer bytes per element than the type has would read past each one.
    if (array.cbElements < ElementSize(element_type)) return E_INVALIDARG;
  }

  if (!array.pvData) return E_INVALIDARG;
  const auto* data = static_cast<const std::byte*>(array.pvData);
  do {
    // The step is the array's own element size, which for plain scalars may exceed the type's:
    // with cbElements 8, element 3 of a VT_I4 array starts at byte 24 and its first 4 bytes are
    // written.
    const void* element = data + walk.Element() * array.cbElements;
    HRESULT hr = S_OK;
    switch (expected) {
      case VT_VARIANT:
        // Each variant element carries its own type. The depth is passed on unchanged, since
        // WriteBody adds one if the element is itself an array.
        hr = WriteTypedValue(*static_cast<const VARIANT*>(element), depth);
        break;
      case VT_BSTR:
      case VT_UNKNOWN:
      case VT_DISPATCH: {
        // Wraps the bare pointer so that WriteBody can handle it; no type is written, as the
        // array's type covers its elements.
        VARIANT view;
        VariantInit(&view);
        view.vt = expected;
        std::memcpy(&view.llVal, element, sizeof(void*));
        hr = WriteBody(view, depth);  // borrowed: not cleared
        break;
      }
      default:
        if (element_type == VT_BOOL) {
          VARIANT_BOOL flag = 0;
          std::memcpy(&flag, element, sizeof flag);
          // Any nonzero flag goes out as VARIANT_TRUE, so a stored 1 is written as -1.
          const VARIANT_BOOL normalized = flag ? VARIANT_TRUE : VARIANT_FALSE;
          hr = WriteField(m_stream, normalized);
        } else {
          hr = WriteScalarBody(element_type, element);
        }
    }
    if (FAILED(hr)) return hr;
  } while (walk.Next());
  return S_OK;
}

}  // namespace QuvUtils::VariantCodec

namespace QuvUtils {

// Here rather than beside the other transfers, so that writing a value
// compiles into one function.
HRESULT VariantStream::Write(const VARIANT& value) {
  if (!m_stream) return VariantCodec::kNoStream;
  // The writer lives for this one call and keeps no state between values.
  return VariantCodec::ValueWriter(m_stream, m_streamObjects).WriteValue(value);
}

}  // namespace QuvUtils

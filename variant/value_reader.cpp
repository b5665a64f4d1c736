#include "variant/value_reader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "quvutils/variant/scoped.h"
#include "quvutils/variant/variant_stream.h"
#include "variant/array_walk.h"
#include "variant/element_types.h"
#include "variant/wire.h"

namespace QuvUtils::VariantCodec {

namespace {

// Strings up to this many bytes are read straight into their final block:
// asking the stream for its size would cost more than the block.
constexpr uint32_t kUncheckedStringBytes = 4096;
// Reading a long string from a stream that does not tell its size grows the
// text by at most this much per read.
constexpr uint32_t kStringPieceUnits = 32768;
// The longest character-counted string: its bytes must fit one transfer.
constexpr uint32_t kMaxStringUnits = 0x7FFFFFFFu;

void* ValueData(VARIANT& value) noexcept { return &value.llVal; }

// A byte-counted string at `at` whose bytes are all among the `available`
// ones, as a new BSTR as the reads would make it; the bytes it took, or 0
// when it is longer than a string read without asking the stream or
// memory runs out (the reads then fail the same way).
size_t TakeString(const uint8_t* at, size_t available, BSTR& text) {
  uint32_t bytes = 0;
  if (available < sizeof bytes) return 0;
  std::memcpy(&bytes, at, sizeof bytes);
  if (bytes > kUncheckedStringBytes || available - sizeof bytes < bytes) return 0;
  // An odd last byte is passed over, as the reads drop it.
  text = SysAllocStringByteLen(reinterpret_cast<const char*>(at + sizeof bytes), bytes & ~1u);
  return text ? sizeof bytes + bytes : 0;
}

// A value of a kind taken in place, wholly among the `available` bytes at
// `at`; the bytes it took, or 0.
size_t TakeValue(const uint8_t* at, size_t available, VARIANT& value) {
  VARTYPE type = VT_EMPTY;
  if (available < sizeof type) return 0;
  std::memcpy(&type, at, sizeof type);
  const uint8_t* body = at + sizeof type;
  available -= sizeof type;
  if (const uint32_t size = DirectBodySize(type); size != 0) {
    if (available < size) return 0;
    value.vt = type;
    std::memcpy(ValueData(value), body, size);
    return sizeof type + size;
  }
  if (type == VT_BSTR) {
    BSTR text = nullptr;
    const size_t used = TakeString(body, available, text);
    if (used == 0) return 0;
    value.vt = type;
    value.bstrVal = text;
    return sizeof type + used;
  }
  if (type == VT_EMPTY || type == VT_NULL) {
    value.vt = type;
    return sizeof type;
  }
  return 0;
}

// Offers the window's bytes to `take`, which answers how many it took (0:
// none). Each look at the window is closed by a ConsumeReadWindow, also
// when nothing is taken.
template <typename Take>
bool TakeFromWindow(IStreamReadWindow* window, Take take) {
  if (!window) return false;
  const uint8_t* begin = nullptr;
  const uint8_t* end = nullptr;
  window->GetReadWindow(begin, end);
  const size_t used = take(begin, static_cast<size_t>(end - begin));
  window->ConsumeReadWindow(used);
  return used != 0;
}

}  // namespace

HRESULT ValueReader::ReadValue(VARIANT& value) {
  if (TakeFromWindow(m_window, [&](const uint8_t* at, size_t available) { return TakeValue(at, available, value); }))
    return S_OK;
  VARTYPE type = VT_EMPTY;
  if (const HRESULT hr = ReadField(m_stream, type); FAILED(hr)) return hr;
  return ReadTypedBody(value, type, 0);
}

HRESULT ValueReader::ReadTypedBody(VARIANT& value, VARTYPE type, unsigned depth) {
  // A stored reference to an array was written as the array itself.
  if (const uint32_t size = DirectBodySize(type); size != 0) {
    value.vt = type;
    return ReadExact(m_stream, ValueData(value), size);
  }
  if (type & VT_ARRAY) return ReadArray(value, static_cast<VARTYPE>(type & VT_TYPEMASK), depth + 1);
  if (!IsEncodedScalar(type)) {
    value.vt = VT_EMPTY;
    return DISP_E_TYPEMISMATCH;
  }
  return ReadScalarBody(value, type);
}

HRESULT ValueReader::ReadScalarBody(VARIANT& value, VARTYPE type) {
  value.vt = type;
  switch (type) {
    case VT_EMPTY:
    case VT_NULL:
      return S_OK;
    case VT_BSTR:
      return ReadByteCountedString(value.bstrVal);
    case VT_UNKNOWN:
      return ReadObject(value.punkVal);
    case VT_DISPATCH: {
      value.pdispVal = nullptr;
      IUnknown* object = nullptr;
      HRESULT hr = ReadObject(object);
      if (FAILED(hr) || !object) return hr;
      hr = object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&value.pdispVal));
      if (FAILED(hr)) value.pdispVal = nullptr;
      object->Release();
      return hr;
    }
    case VT_INT:
    case VT_UINT: {
      uint64_t widened = 0;
      const HRESULT hr = ReadField(m_stream, widened);
      const auto low = static_cast<uint32_t>(widened);
      std::memcpy(ValueData(value), &low, sizeof low);
      return hr;
    }
    default:
      return ReadExact(m_stream, ValueData(value), ScalarBodySize(type));
  }
}

HRESULT ValueReader::ReadObject(IUnknown*& object) {
  object = nullptr;
  uint8_t absent = 1;
  if (const HRESULT hr = ReadField(m_stream, absent); FAILED(hr)) return hr;
  if (absent != 0) return S_OK;
  const HRESULT hr = OleLoadFromStream(m_stream, IID_IUnknown, reinterpret_cast<void**>(&object));
  if (FAILED(hr)) object = nullptr;
  return hr;
}

HRESULT ValueReader::ReadArray(VARIANT& value, VARTYPE element_type, unsigned depth) {
  // A type without an in-memory size has no elements to store, and would
  // let a few bytes claim billions of them.
  const uint32_t element_size = ElementSize(element_type);
  if (element_size == 0 || depth > VariantStream::kMaxNesting) return DISP_E_TYPEMISMATCH;

  USHORT dimensions = 0;
  if (HRESULT hr = ReadField(m_stream, dimensions); FAILED(hr)) return hr;
  if (dimensions == 0) return E_INVALIDARG;
  const uint64_t bound_bytes = uint64_t{dimensions} * sizeof(SAFEARRAYBOUND);
  if (!CanDeliver(m_stream, bound_bytes)) return E_FAIL;

  // Read before anything is allocated for them; lower bound first, then
  // the count, as the stream holds them.
  std::vector<uint8_t> fields(bound_bytes);
  if (HRESULT hr = ReadExact(m_stream, fields.data(), static_cast<ULONG>(bound_bytes)); FAILED(hr)) return hr;
  std::vector<SAFEARRAYBOUND> bounds(dimensions);
  for (USHORT entry = 0; entry < dimensions; ++entry) {
    std::memcpy(&bounds[entry].lLbound, &fields[entry * 8u], 4);
    std::memcpy(&bounds[entry].cElements, &fields[entry * 8u + 4], 4);
  }
  uint32_t elements = 0;
  if (!CountElements(bounds.data(), dimensions, elements)) return E_OUTOFMEMORY;
  if (!CanDeliver(m_stream, uint64_t{elements} * SmallestElementBody(element_type))) return E_FAIL;

  SAFEARRAY* array = nullptr;
  if (HRESULT hr = SafeArrayAllocDescriptor(dimensions, &array); FAILED(hr)) return hr;
  std::copy(bounds.begin(), bounds.end(), array->rgsabound);
  array->cbElements = element_size;
  switch (element_type) {
    case VT_BSTR: array->fFeatures = FADF_BSTR; break;
    case VT_DISPATCH: array->fFeatures = FADF_DISPATCH; break;
    case VT_VARIANT: array->fFeatures = FADF_VARIANT; break;
    case VT_UNKNOWN: array->fFeatures = FADF_UNKNOWN; break;
    default: break;
  }
  if (HRESULT hr = SafeArrayAllocData(array); FAILED(hr)) {
    SafeArrayDestroyDescriptor(array);
    return hr;
  }
  value.vt = static_cast<VARTYPE>(VT_ARRAY | element_type);
  value.parray = array;
  return elements == 0 ? S_OK : ReadElements(*array, element_type, depth);
}

HRESULT ValueReader::ReadElements(SAFEARRAY& array, VARTYPE element_type, unsigned depth) {
  ArrayWalk walk(array);
  ScopedVariant element;
  HRESULT first_store_failure = S_OK;
  do {
    VARIANT& scratch = element.Get();
    HRESULT hr = S_OK;
    if (element_type == VT_VARIANT) {
      VARTYPE type = VT_EMPTY;
      hr = ReadField(m_stream, type);
      if (SUCCEEDED(hr)) hr = ReadTypedBody(scratch, type, depth);
    } else {
      hr = ReadTypedBody(scratch, element_type, depth);
    }
    if (FAILED(hr)) return hr;

    void* stored = ValueData(scratch);
    if (element_type == VT_VARIANT) stored = &scratch;
    else if (element_type == VT_BSTR) stored = scratch.bstrVal;
    else if (IsObject(element_type)) stored = scratch.punkVal;
    // A store that fails leaves the element empty; the stream is still in
    // step, so the reading goes on.
    hr = SafeArrayPutElement(&array, walk.Indices(), stored);
    if (FAILED(hr) && SUCCEEDED(first_store_failure)) first_store_failure = hr;
    element.Reset();
  } while (walk.Next());
  return first_store_failure;
}

// Whether `bytes` more may come: short strings are not asked about, and a
// stream that does not tell its size is read piece by piece.
ValueReader::Delivery ValueReader::CheckDelivery(uint64_t bytes) {
  if (bytes <= kUncheckedStringBytes) return Delivery::Fits;
  const std::optional<uint64_t> remaining = RemainingBytes(m_stream);
  if (!remaining) return Delivery::Unknown;
  return *remaining >= bytes ? Delivery::Fits : Delivery::Short;
}

HRESULT ValueReader::ReadByteCountedString(BSTR& text) {
  if (TakeFromWindow(m_window, [&](const uint8_t* at, size_t available) { return TakeString(at, available, text); }))
    return S_OK;
  text = nullptr;
  uint32_t bytes = 0;
  if (HRESULT hr = ReadField(m_stream, bytes); FAILED(hr)) return hr;
  const uint32_t units = bytes / sizeof(OLECHAR);

  const Delivery delivery = CheckDelivery(bytes);
  if (delivery == Delivery::Short) return E_FAIL;
  if (delivery == Delivery::Unknown) {
    std::u16string read;
    if (HRESULT hr = ReadUnits(read, units, delivery); FAILED(hr)) return hr;
    text = SysAllocStringLen(read.data(), units);
    if (!text) return E_OUTOFMEMORY;
  } else {
    text = SysAllocStringLen(nullptr, units);
    if (!text) return E_OUTOFMEMORY;
    if (HRESULT hr = ReadExact(m_stream, text, units * sizeof(OLECHAR)); FAILED(hr)) {
      SysFreeString(text);
      text = nullptr;
      return hr;
    }
  }
  if (bytes % sizeof(OLECHAR) == 0) return S_OK;
  uint8_t last_byte = 0;
  const HRESULT hr = ReadField(m_stream, last_byte);
  if (FAILED(hr)) {
    SysFreeString(text);
    text = nullptr;
  }
  return hr;
}

HRESULT ValueReader::ReadCharacterCountedString(std::u16string& text) {
  uint32_t units = 0;
  if (HRESULT hr = ReadField(m_stream, units); FAILED(hr)) return hr;
  if (units > kMaxStringUnits) return E_OUTOFMEMORY;
  const Delivery delivery = CheckDelivery(uint64_t{units} * sizeof(char16_t));
  if (delivery == Delivery::Short) return E_FAIL;
  std::u16string read;
  if (HRESULT hr = ReadUnits(read, units, delivery); FAILED(hr)) return hr;
  text = std::move(read);
  return S_OK;
}

HRESULT ValueReader::ReadUnits(std::u16string& text, uint32_t units, Delivery delivery) {
  const uint32_t piece = delivery == Delivery::Fits ? units : kStringPieceUnits;
  text.clear();
  while (text.size() < units) {
    const auto done = static_cast<uint32_t>(text.size());
    const uint32_t now = std::min(piece, units - done);
    text.resize(done + size_t{now});
    if (HRESULT hr = ReadExact(m_stream, text.data() + done, now * ULONG{sizeof(char16_t)}); FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace QuvUtils::VariantCodec

namespace QuvUtils {

// Here rather than beside the other transfers, so that reading a value
// compiles into one function.
HRESULT VariantStream::Read(VARIANT& value) {
  if (!m_stream) return VariantCodec::kNoStream;
  return VariantCodec::ValueReader(m_stream, m_window.get()).ReadValue(value);
}

HRESULT VariantStream::Read(BSTR& text) {
  if (!m_stream) return VariantCodec::kNoStream;
  return VariantCodec::ValueReader(m_stream, m_window.get()).ReadByteCountedString(text);
}

HRESULT VariantStream::Read(std::u16string& text) {
  if (!m_stream) return VariantCodec::kNoStream;
  return VariantCodec::ValueReader(m_stream).ReadCharacterCountedString(text);
}

}  // namespace QuvUtils

#include "variant/value_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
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
// Arrays of up to this many bytes of elements are allocated before their
// elements are read even when the stream does not tell its size; larger
// ones are then read into storage that grows as the elements come.
constexpr uint64_t kUnstagedArrayBytes = 65536;
// Bound entries read in one transfer.
constexpr USHORT kBoundsPerRead = 128;

struct ArrayDestroyer {
  void operator()(SAFEARRAY* array) const noexcept { SafeArrayDestroy(array); }
};
using OwnedArray = std::unique_ptr<SAFEARRAY, ArrayDestroyer>;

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

// A descriptor, without data, for an array of `element_type` with these
// bounds, marked as the reader marks its arrays.
HRESULT NewDescriptor(VARTYPE element_type, const std::vector<SAFEARRAYBOUND>& bounds, SAFEARRAY*& array) noexcept {
  const auto dimensions = static_cast<UINT>(bounds.size());
  if (const uint32_t element_size = ElementSize(element_type); element_size == 0) {
    // No element comes, but the array is described as the platform
    // describes one of its type: an element size of 0 could not be copied.
    if (HRESULT hr = SafeArrayAllocDescriptorEx(element_type, dimensions, &array); FAILED(hr)) return hr;
  } else {
    if (HRESULT hr = SafeArrayAllocDescriptor(dimensions, &array); FAILED(hr)) return hr;
    array->cbElements = element_size;
    switch (element_type) {
      case VT_BSTR: array->fFeatures = FADF_BSTR; break;
      case VT_DISPATCH: array->fFeatures = FADF_DISPATCH; break;
      case VT_VARIANT: array->fFeatures = FADF_VARIANT; break;
      case VT_UNKNOWN: array->fFeatures = FADF_UNKNOWN; break;
      default: break;
    }
  }
  std::copy(bounds.begin(), bounds.end(), array->rgsabound);
  return S_OK;
}

// Hands what `element` holds to a zeroed slot of an array the reader made,
// as storing it would copy it there: the whole value for variant arrays,
// the pointer for string and object arrays, the bytes otherwise. The
// element no longer owns it.
void MoveInto(void* slot, VARIANT& element, VARTYPE element_type, ULONG size) noexcept {
  std::memcpy(slot, element_type == VT_VARIANT ? static_cast<void*>(&element) : ValueData(element), size);
  element.vt = VT_EMPTY;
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
  if (!IsArrayElementType(element_type) || depth > VariantStream::kMaxNesting) return DISP_E_TYPEMISMATCH;
  const uint32_t element_size = ElementSize(element_type);

  USHORT dimensions = 0;
  if (HRESULT hr = ReadField(m_stream, dimensions); FAILED(hr)) return hr;
  if (dimensions == 0) return E_INVALIDARG;
  if (!CanDeliver(m_stream, uint64_t{dimensions} * sizeof(SAFEARRAYBOUND))) return E_FAIL;
  std::vector<SAFEARRAYBOUND> bounds;
  if (HRESULT hr = ReadBounds(dimensions, bounds); FAILED(hr)) return hr;
  uint32_t elements = 0;
  if (!CountElements(bounds.data(), dimensions, elements)) return E_OUTOFMEMORY;
  // A type without an in-memory size has no elements to store, and would
  // let a few bytes claim billions of them.
  if (element_size == 0 && elements != 0) return DISP_E_TYPEMISMATCH;
  const std::optional<uint64_t> remaining = RemainingBytes(m_stream);
  if (remaining && uint64_t{elements} * SmallestElementBody(element_type) > *remaining) return E_FAIL;

  SAFEARRAY* array = nullptr;
  if (HRESULT hr = NewDescriptor(element_type, bounds, array); FAILED(hr)) return hr;
  if (!remaining && uint64_t{elements} * element_size > kUnstagedArrayBytes) {
    // Nothing says that the elements will come: they are held only as
    // they do.
    if (HRESULT hr = ReadStaged(*array, element_type, depth, elements); FAILED(hr)) {
      SafeArrayDestroyDescriptor(array);
      return hr;
    }
    value.vt = static_cast<VARTYPE>(VT_ARRAY | element_type);
    value.parray = array;
    return S_OK;
  }
  if (HRESULT hr = SafeArrayAllocData(array); FAILED(hr)) {
    SafeArrayDestroyDescriptor(array);
    return hr;
  }
  value.vt = static_cast<VARTYPE>(VT_ARRAY | element_type);
  value.parray = array;
  return elements == 0 ? S_OK : ReadElements(*array, element_type, depth);
}

HRESULT ValueReader::ReadBounds(USHORT dimensions, std::vector<SAFEARRAYBOUND>& bounds) {
  // In pieces, so that what is held grows only as the bytes come; lower
  // bound first, then the count, as the stream holds them.
  std::vector<uint8_t> fields(std::min(dimensions, kBoundsPerRead) * size_t{8});
  while (bounds.size() < dimensions) {
    const size_t now = std::min<size_t>(kBoundsPerRead, dimensions - bounds.size());
    if (HRESULT hr = ReadExact(m_stream, fields.data(), static_cast<ULONG>(now * 8)); FAILED(hr)) return hr;
    for (size_t entry = 0; entry < now; ++entry) {
      SAFEARRAYBOUND bound{};
      std::memcpy(&bound.lLbound, &fields[entry * 8], 4);
      std::memcpy(&bound.cElements, &fields[entry * 8 + 4], 4);
      bounds.push_back(bound);
    }
  }
  return S_OK;
}

HRESULT ValueReader::ReadStaged(SAFEARRAY& array, VARTYPE element_type, unsigned depth, uint32_t elements) {
  const ULONG size = array.cbElements;
  SAFEARRAY* raw = nullptr;
  if (HRESULT hr = SafeArrayAllocDescriptor(1, &raw); FAILED(hr)) return hr;
  const OwnedArray staging(raw);
  staging->cbElements = size;
  staging->fFeatures = array.fFeatures;
  staging->rgsabound[0] = {static_cast<ULONG>(std::min<uint64_t>(elements, kUnstagedArrayBytes / size)), 0};
  if (HRESULT hr = SafeArrayAllocData(staging.get()); FAILED(hr)) return hr;
  for (uint32_t read = 0; read < elements; ++read) {
    if (read == staging->rgsabound[0].cElements) {
      // At most twice what has come is held.
      const SAFEARRAYBOUND grown{static_cast<ULONG>(std::min<uint64_t>(uint64_t{read} * 2, elements)), 0};
      if (HRESULT hr = SafeArrayRedim(staging.get(), &grown); FAILED(hr)) return hr;
    }
    ScopedVariant element;
    if (HRESULT hr = ReadElement(element.Get(), element_type, depth); FAILED(hr)) return hr;
    MoveInto(static_cast<std::byte*>(staging->pvData) + uint64_t{read} * size, element.Get(), element_type, size);
  }

  if (HRESULT hr = SafeArrayAllocData(&array); FAILED(hr)) return hr;
  // They came in the encoding's order, not the data's.
  ArrayWalk walk(array);
  const auto* from = static_cast<const std::byte*>(staging->pvData);
  auto* data = static_cast<std::byte*>(array.pvData);
  do {
    std::memcpy(data + walk.Element() * size, from, size);
    from += size;
  } while (walk.Next());
  // The elements are the array's now, not the staging's to clear.
  std::memset(staging->pvData, 0, uint64_t{elements} * size);
  return S_OK;
}

HRESULT ValueReader::ReadElements(SAFEARRAY& array, VARTYPE element_type, unsigned depth) {
  ArrayWalk walk(array);
  auto* data = static_cast<std::byte*>(array.pvData);
  do {
    ScopedVariant element;
    if (HRESULT hr = ReadElement(element.Get(), element_type, depth); FAILED(hr)) return hr;
    MoveInto(data + walk.Element() * array.cbElements, element.Get(), element_type, array.cbElements);
  } while (walk.Next());
  return S_OK;
}

HRESULT ValueReader::ReadElement(VARIANT& element, VARTYPE element_type, unsigned depth) {
  if (element_type != VT_VARIANT) return ReadTypedBody(element, element_type, depth);
  VARTYPE type = VT_EMPTY;
  if (HRESULT hr = ReadField(m_stream, type); FAILED(hr)) return hr;
  return ReadTypedBody(element, type, depth);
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

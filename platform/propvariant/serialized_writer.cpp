/*
 * Turns a PROPVARIANT into the bytes of a serialized property value: a 16-bit tag, 16 zero bits,
 * then the value, padded with zeros to four bytes. The same Writer code walks the value twice,
 * first into a ByteOut without a buffer to learn the size, then into one over the caller's buffer.
 * The tag's flag bits choose scalar, vector or array, and a variant inside a vector or array goes
 * through Writer::Value again with a header of its own. A false from a step means the value cannot
 * be written, and it ends the walk.
 */
#include <bit>
#include <cstring>
#include <new>
#include <string>

#include "quvutils/platform/propvariant.h"
#include "string_conversion.h"
#include "value_kinds.h"

static_assert(std::endian::native == std::endian::little, "values are copied as they lie in memory");

namespace {

using QuvUtils::PropVariant::Kind;
using QuvUtils::PropVariant::KindOf;

// Counts the bytes, and writes them when it has a buffer; the same walk
// over the value serves the size query and the writing.
class ByteOut {
 public:
  // A null out makes a pure counter, whose capacity is then never looked at.
  ByteOut(BYTE* out, uint64_t capacity) noexcept : m_out(out), m_capacity(capacity) {}

  void Bytes(const void* data, size_t n) noexcept {
    // A piece that does not fit is left out whole, yet the position still moves on, so Position()
    // tells the size needed rather than the bytes stored.
    if (m_out != nullptr && n > 0 && m_position + n <= m_capacity) std::memcpy(m_out + m_position, data, n);
    m_position += n;
  }
  void Zeros(size_t n) noexcept {
    if (m_out != nullptr && n > 0 && m_position + n <= m_capacity) std::memset(m_out + m_position, 0, n);
    m_position += n;
  }
  void U16(uint16_t v) noexcept { Bytes(&v, sizeof v); }
  void U32(uint32_t v) noexcept { Bytes(&v, sizeof v); }
  // Positions count from the start of the tag, so a header and one byte give 5, Pad4 makes it 8,
  // and three zeros follow.
  void PadTo4() noexcept { Zeros(static_cast<size_t>(QuvUtils::PropVariant::Pad4(m_position) - m_position)); }
  uint64_t Position() const noexcept { return m_position; }

 private:
  BYTE* m_out;
  uint64_t m_capacity;
  uint64_t m_position = 0;
};

// Whether an array's features mark its elements as what the tag says they
// are: slots are read as the tag says, so strings and variants must be
// marked as such, and plain values must not be pointers.
constexpr bool FeaturesAgree(USHORT features, VARTYPE base) noexcept {
  // Other feature bits, such as those telling how the array was allocated, are masked away and do
  // not matter. A VT_I4 array with FADF_UNKNOWN set is refused, because its slots would be written
  // out as raw pointers.
  constexpr USHORT kPointerFeatures = FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT | FADF_RECORD | FADF_HAVEIID;
  const USHORT marked = features & kPointerFeatures;
  if (base == VT_BSTR) return marked == FADF_BSTR;
  if (base == VT_VARIANT) return marked == FADF_VARIANT;
  return marked == 0;
}

// One Writer serves one walk. Its bool methods return false for a value the format cannot hold,
// possibly after part of it has gone to the output.
class Writer {
 public:
  Writer(ByteOut& out, UINT code_page) : m_out(out), m_codePage(code_page) {}

  bool Value(const PROPVARIANT& value) {
    const VARTYPE base = value.vt & QuvUtils::PropVariant::kTypeMask;
    m_out.U16(value.vt);
    m_out.U16(0);
    // A tag of VT_VECTOR | VT_I4 splits into the flag VT_VECTOR and the base VT_I4. VT_BYREF and
    // combined flags match no case and are refused.
    switch (value.vt & ~QuvUtils::PropVariant::kTypeMask) {
      case 0: return QuvUtils::PropVariant::IsPropertyScalar(base) && Scalar(value, base);
      case VT_VECTOR: return QuvUtils::PropVariant::IsPropertyVectorElement(base) && Vector(value, base);
      case VT_ARRAY: return QuvUtils::PropVariant::IsPropertyArrayElement(base) && Array(value.parray, base);
      default: return false;
    }
  }

 private:
  bool Scalar(const PROPVARIANT& value, VARTYPE base) {
    switch (KindOf(base)) {
      case Kind::kNone: return true;
      case Kind::kFixed:
        if (base == VT_BOOL) return Booleans(&value.boolVal, 1);
        // The fixed-size members share one place in the union, so the address of cVal serves them
        // all and FixedSize says how many bytes count.
        m_out.Bytes(&value.cVal, QuvUtils::PropVariant::FixedSize(base));
        m_out.PadTo4();
        return true;
      case Kind::kDecimal: Decimal(value.decVal); return true;
      case Kind::kClsid:
        if (value.puuid == nullptr) return false;
        m_out.Bytes(value.puuid, sizeof(CLSID));
        return true;
      case Kind::kBstr: return Bstr(value.bstrVal);
      case Kind::kLpstr: return Lpstr(value.pszVal);
      case Kind::kLpwstr: Lpwstr(value.pwszVal); return true;
      case Kind::kBlob:
        // A null pointer is accepted with a size of 0 and gives a blob of just its zero count.
        if (value.blob.pBlobData == nullptr && value.blob.cbSize > 0) return false;
        m_out.U32(value.blob.cbSize);
        m_out.Bytes(value.blob.pBlobData, value.blob.cbSize);
        m_out.PadTo4();
        return true;
      case Kind::kClipData: return value.pclipdata != nullptr && ClipData(*value.pclipdata);
      default: return false;  // the indirect types: no storage to put them in
    }
  }

  bool Vector(const PROPVARIANT& value, VARTYPE base) {
    // The counted vectors share one layout, so the count and pointer read through cac hold for the
    // typed members used below.
    const ULONG count = value.cac.cElems;
    if (count > 0 && value.cac.pElems == nullptr) return false;
    m_out.U32(count);
    switch (KindOf(base)) {
      case Kind::kBstr: return Each(value.cabstr, [this](BSTR s) { return Bstr(s); });
      case Kind::kLpstr: return Each(value.calpstr, [this](LPSTR s) { return Lpstr(s); });
      case Kind::kLpwstr: return Each(value.calpwstr, [this](LPWSTR s) { Lpwstr(s); return true; });
      case Kind::kClipData: return Each(value.caclipdata, [this](const CLIPDATA& c) { return ClipData(c); });
      case Kind::kVariant:
        return Each(value.capropvar, [this](const PROPVARIANT& v) {
          // An element may be neither a vector, an array nor a variant itself, so the recursion
          // into Value goes one level deep at most.
          return (v.vt & ~QuvUtils::PropVariant::kTypeMask) == 0 && QuvUtils::PropVariant::IsVectorVariantElement(v.vt) &&
                 Value(v);
        });
      default:
        if (base == VT_BOOL) return Booleans(value.cabool.pElems, count);
        // Elements are packed and only the end is padded: three VT_UI1 take the count, three bytes
        // and one zero. CLSID elements lie inline here, 16 bytes each.
        m_out.Bytes(value.cac.pElems, size_t{count} * QuvUtils::PropVariant::FixedSize(base));
        m_out.PadTo4();
        return true;
    }
  }

  bool Array(SAFEARRAY* array, VARTYPE base) {
    if (array == nullptr || array->cDims < 1 || array->cDims > 31) return false;
    const size_t element_size = base == VT_BSTR      ? sizeof(BSTR)
                                : base == VT_VARIANT ? sizeof(VARIANT)
                                                     : QuvUtils::PropVariant::FixedSize(base);
    // The code below steps through the data by the tag's element size, so a descriptor that states
    // another size would make it read the wrong places.
    if (array->cbElements != element_size || !FeaturesAgree(array->fFeatures, base)) return false;
    m_out.U32(base);
    m_out.U32(array->cDims);
    uint64_t count = 1;
    // The descriptor's bounds in their stored order: the first is the
    // slowest-varying index, as the format's dimension 0 is.
    for (USHORT d = 0; d < array->cDims; ++d) {
      m_out.U32(array->rgsabound[d].cElements);
      m_out.U32(static_cast<uint32_t>(array->rgsabound[d].lLbound));
      // Three dimensions of 65536 give 65536, then 2^32, then the cap of 2^40, which the check
      // after the loop refuses. A dimension of 0 gives an empty array, written as bounds alone.
      count = QuvUtils::PropVariant::WithDimension(count, array->rgsabound[d].cElements);
    }
    if (count > 0xFFFFFFFFu) return false;
    if (count > 0 && array->pvData == nullptr) return false;
    const auto n = static_cast<size_t>(count);
    switch (base) {
      case VT_BSTR: {
        const auto* strings = static_cast<const BSTR*>(array->pvData);
        for (size_t i = 0; i < n; ++i)
          if (!Bstr(strings[i])) return false;
        return true;
      }
      case VT_VARIANT: {
        const auto* variants = static_cast<const VARIANT*>(array->pvData);
        for (size_t i = 0; i < n; ++i) {
          // The types an array of variants may hold sit where a
          // PROPVARIANT keeps them.
          PROPVARIANT element;
          static_assert(sizeof element == sizeof variants[i]);
          // A bitwise copy that is never cleared, so the strings in it still belong to the array.
          std::memcpy(&element, &variants[i], sizeof element);
          if ((element.vt & ~QuvUtils::PropVariant::kTypeMask) != 0 ||
              !QuvUtils::PropVariant::IsArrayVariantElement(element.vt) || !Value(element))
            return false;
        }
        return true;
      }
      case VT_DECIMAL: {
        const auto* decimals = static_cast<const DECIMAL*>(array->pvData);
        // Decimals go one by one, not as a block, so that the reserved bytes of each are zeroed.
        for (size_t i = 0; i < n; ++i) Decimal(decimals[i]);
        return true;
      }
      case VT_BOOL: return Booleans(static_cast<const VARIANT_BOOL*>(array->pvData), n);
      default:
        m_out.Bytes(array->pvData, n * element_size);
        m_out.PadTo4();
        return true;
    }
  }

  template <typename Element, typename WriteOne>
  bool Each(const PropVariantVector<Element>& vector, WriteOne write_one) {
    for (ULONG i = 0; i < vector.cElems; ++i)
      if (!write_one(vector.pElems[i])) return false;
    return true;
  }

  // Only 0 and 0xFFFF are booleans in the format: any other true value
  // is written as 0xFFFF.
  bool Booleans(const VARIANT_BOOL* values, size_t count) {
    // The padding comes once, after the last value: three booleans take six bytes and two zeros.
    for (size_t i = 0; i < count; ++i) m_out.U16(values[i] != 0 ? 0xFFFF : 0);
    m_out.PadTo4();
    return true;
  }

  void Decimal(const DECIMAL& value) {
    BYTE bytes[sizeof(DECIMAL)];
    std::memcpy(bytes, &value, sizeof bytes);
    bytes[0] = bytes[1] = 0;  // wReserved, which a scalar shares with the tag
    m_out.Bytes(bytes, sizeof bytes);
  }

  // A CodePageString: the byte count with its terminator, the characters,
  // the terminator, padding.
  void CodePageString(std::u16string_view units) {
    // Two units give a count of 6, six bytes with the terminator, and two of padding. The callers
    // bound the length so that this count fits 32 bits.
    m_out.U32(static_cast<uint32_t>((units.size() + 1) * sizeof(char16_t)));
    m_out.Bytes(units.data(), units.size() * sizeof(char16_t));
    m_out.U16(0);
    m_out.PadTo4();
  }
  void CodePageString(std::string_view bytes) {
    m_out.U32(static_cast<uint32_t>(bytes.size() + 1));
    m_out.Bytes(bytes.data(), bytes.size());
    m_out.Zeros(1);
    m_out.PadTo4();
  }

  bool Bstr(BSTR text) {
    // The length comes from the BSTR's own count, so embedded zeros are kept. A null BSTR is
    // written as an empty string.
    const UINT bytes = text != nullptr ? SysStringByteLen(text) : 0;
    if (bytes % 2 != 0) return false;  // a UTF-16 count cannot hold the odd byte
    // With 0x7FFFFFFF units, the terminator would bring the byte count to 2^32, which wraps to 0.
    if (bytes / 2 >= 0x7FFFFFFFu) return false;
    const std::u16string_view units(text != nullptr ? text : u"", bytes / 2);
    if (m_codePage == CP_WINUNICODE) {
      CodePageString(units);
      return true;
    }
    // The converted length was counted in an int, so adding the terminator cannot overflow the
    // 32-bit count.
    return QuvUtils::PropVariant::WideToCodePage(units, m_codePage, m_scratch) && (CodePageString(m_scratch), true);
  }

  bool Lpstr(LPCSTR text) {
    // The text ends at its first zero and is taken to be in the ANSI code page, from which it is
    // converted to the property set's.
    const std::string_view bytes(text != nullptr ? text : "");
    if (m_codePage == CP_WINUNICODE) {
      if (!QuvUtils::PropVariant::CodePageToWide(bytes, CP_ACP, m_wideScratch)) return false;
      if (m_wideScratch.size() >= 0x7FFFFFFFu) return false;
      CodePageString(m_wideScratch);
      return true;
    }
    if (!QuvUtils::PropVariant::RecodeMultiByte(bytes, GetACP(), m_codePage, m_scratch)) return false;
    // Only the copy between equal code pages can grow this long, as converted text is counted in
    // an int.
    if (m_scratch.size() >= 0xFFFFFFFFu) return false;
    CodePageString(m_scratch);
    return true;
  }

  // A UnicodeString: the count of units with the terminator, whatever the
  // code page.
  void Lpwstr(LPCWSTR text) {
    const std::u16string_view units(text != nullptr ? text : u"");
    // Units are counted here, not bytes: two units give 3, where CodePageString would write 6.
    m_out.U32(static_cast<uint32_t>(units.size() + 1));
    m_out.Bytes(units.data(), units.size() * sizeof(char16_t));
    m_out.U16(0);
    m_out.PadTo4();
  }

  bool ClipData(const CLIPDATA& clip) {
    // cbSize includes the format field, so a smaller value would make the subtraction wrap. A
    // cbSize of 10 leaves six data bytes.
    if (clip.cbSize < sizeof(clip.ulClipFmt)) return false;
    const size_t data = clip.cbSize - sizeof(clip.ulClipFmt);
    if (data > 0 && clip.pClipData == nullptr) return false;
    m_out.U32(clip.cbSize);
    m_out.U32(static_cast<uint32_t>(clip.ulClipFmt));
    m_out.Bytes(clip.pClipData, data);
    m_out.PadTo4();
    return true;
  }

  ByteOut& m_out;
  UINT m_codePage;
  // Both scratch strings are overwritten by the next conversion, so their text must be written out
  // before another string is handled.
  std::string m_scratch;
  std::u16string m_wideScratch;
};

bool Walk(const PROPVARIANT& value, UINT code_page, ByteOut& out) {
  Writer writer(out, code_page);
  return writer.Value(value);
}

}  // namespace

// On entry *size is the room in the buffer, on return the bytes needed. A null result with a
// nonzero *size means that the buffer was absent or too small; with 0, that the conversion failed.
SERIALIZEDPROPERTYVALUE* StgConvertVariantToProperty(const PROPVARIANT* value, USHORT code_page,
                                                     SERIALIZEDPROPERTYVALUE* buffer, ULONG* size,
                                                     [[maybe_unused]] PROPID pid, BOOLEAN reserved,
                                                     [[maybe_unused]] ULONG* indirect_count) noexcept {
  if (size == nullptr) return nullptr;
  const ULONG room = *size;
  *size = 0;
  if (value == nullptr || reserved) return nullptr;
  // UTF-16 needs no conversion table, so it is accepted without asking the system.
  if (code_page != CP_WINUNICODE && !IsValidCodePage(code_page)) return nullptr;
  try {
    ByteOut counter(nullptr, 0);
    if (!Walk(*value, code_page, counter) || counter.Position() > 0xFFFFFFFFu) return nullptr;
    const auto needed = static_cast<ULONG>(counter.Position());
    *size = needed;
    if (buffer == nullptr || room < needed) return nullptr;
    // The capacity is the counted size, not the caller's room, so bytes past the value stay
    // untouched.
    ByteOut out(reinterpret_cast<BYTE*>(buffer), needed);
    // String conversions run again in this pass and can still fail, in which case the buffer may
    // hold part of a value.
    if (!Walk(*value, code_page, out)) {
      *size = 0;
      return nullptr;
    }
    return buffer;
  } catch (const std::bad_alloc&) {
    *size = 0;
    return nullptr;
  }
}

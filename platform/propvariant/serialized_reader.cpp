/*
 * Turns a serialized property, a type word followed by little-endian data, into a PROPVARIANT.
 * ByteIn hands out fields within the given size and remembers where the last one began; Reader
 * chooses by type and builds the value in place, calling Value again for the elements of variant
 * vectors and arrays. Blocks come from the caller's allocator, BSTRs and safe arrays from their
 * system functions. Tags and counts are set as storage is made, so that Discard can free a
 * half-read value. StgConvertPropertyToVariantBounded drives this and passes the result on only
 * when the whole read succeeded.
 */
#include <bit>
#include <cstring>
#include <new>
#include <string>

#include "quvutils/platform/propvariant.h"
#include "string_conversion.h"
#include "value_kinds.h"
#include "value_release.h"

namespace {

using QuvUtils::PropVariant::Kind;
using QuvUtils::PropVariant::KindOf;

// Reads little-endian fields, never at or beyond the end it was given.
class ByteIn {
 public:
  ByteIn(const BYTE* data, uint64_t size) noexcept : m_data(data), m_size(size) {}

  // The position never passes the size, so this cannot wrap. Comparing a length with the remainder
  // also avoids adding it to the position, which could overflow.
  uint64_t Remaining() const noexcept { return m_size - m_position; }
  uint64_t Position() const noexcept { return m_position; }
  // Where the last field asked for starts: where a fault lies.
  uint64_t FieldStart() const noexcept { return m_fieldStart; }
  const BYTE* Here() const noexcept { return m_data + m_position; }

  bool Bytes(void* out, uint64_t n) noexcept {
    m_fieldStart = m_position;
    if (Remaining() < n) return false;
    // An empty read may come with a null target, which memcpy does not allow even for zero bytes.
    if (n > 0) std::memcpy(out, m_data + m_position, static_cast<size_t>(n));
    m_position += n;
    return true;
  }
  bool Skip(uint64_t n) noexcept {
    m_fieldStart = m_position;
    if (Remaining() < n) return false;
    m_position += n;
    return true;
  }
  bool U32(uint32_t& v) noexcept { return Bytes(&v, sizeof v); }
  // The zeros after a value, as far as the input holds them: a last value
  // may come without its padding.
  void SkipPadding() noexcept {
    // Padding is counted from the start of the property: a VT_I2 at offset 4 ends at 6 and the
    // skip goes on to 8, or to 7 if the input ends there.
    const uint64_t padded = QuvUtils::PropVariant::Pad4(m_position);
    m_position = padded < m_size ? padded : m_size;
  }

 private:
  const BYTE* m_data;
  uint64_t m_size;
  uint64_t m_position = 0;
  uint64_t m_fieldStart = 0;
};

// Which types a value may have where it stands.
enum class Place { kProperty, kVectorElement, kArrayElement };

class Reader {
 public:
  Reader(ByteIn& in, UINT code_page, PMemoryAllocator& allocator) : m_in(in), m_codePage(code_page), m_allocator(allocator) {}

  // On failure the value holds what was read so far, which Discard frees.
  bool Value(PROPVARIANT& value, Place place) {
    // The type and its padding word as one field, so that a fault in
    // either is placed at the type.
    uint32_t type_word = 0;
    // The low half is the type and the high half must be zero: 0x00000003 is VT_I4, while
    // 0x00010003 is refused.
    if (!m_in.U32(type_word) || (type_word >> 16) != 0) return false;
    const auto vt = static_cast<VARTYPE>(type_word);
    const VARTYPE base = vt & QuvUtils::PropVariant::kTypeMask;
    const VARTYPE flags = vt & ~QuvUtils::PropVariant::kTypeMask;
    // Elements may not carry flags, so an element is a scalar and Value re-enters itself at most
    // once, however the input is made up.
    switch (place) {
      case Place::kVectorElement:
        if (flags != 0 || !QuvUtils::PropVariant::IsVectorVariantElement(base)) return false;
        break;
      case Place::kArrayElement:
        if (flags != 0 || !QuvUtils::PropVariant::IsArrayVariantElement(base)) return false;
        break;
      case Place::kProperty: break;
    }
    // Only a single flag is accepted; VT_VECTOR and VT_ARRAY together match no case.
    switch (flags) {
      case 0: return QuvUtils::PropVariant::IsPropertyScalar(base) && Scalar(value, vt);
      case VT_VECTOR: return QuvUtils::PropVariant::IsPropertyVectorElement(base) && Vector(value, vt);
      case VT_ARRAY: return QuvUtils::PropVariant::IsPropertyArrayElement(base) && Array(value, vt);
      default: return false;
    }
  }

  void Discard(PROPVARIANT& value) noexcept {
    // Blocks go back to the allocator that made them, which need not be the task allocator
    // PropVariantClear uses.
    auto free_block = [this](void* block) { m_allocator.Free(block); };
    if (QuvUtils::PropVariant::IsValidInMemory(value.vt)) QuvUtils::PropVariant::ReleaseValue(value, free_block);
    PropVariantInit(&value);
  }

 private:
  void* Allocate(uint64_t bytes) {
    // The allocator takes a 32-bit size. Without this check 0x20000000 elements of 8 bytes,
    // 0x100000000 in all, would be cast to 0 and the block would be far too small.
    if (bytes > 0xFFFFFFFFu) return nullptr;
    return m_allocator.Allocate(static_cast<ULONG>(bytes > 0 ? bytes : 1));
  }

  bool Scalar(PROPVARIANT& value, VARTYPE vt) {
    switch (KindOf(vt)) {
      case Kind::kNone: value.vt = vt; return true;
      case Kind::kFixed:
        value.vt = vt;
        // cVal stands for the start of the union, where the fixed-size members lie, so one read
        // serves them whatever their width.
        if (!m_in.Bytes(&value.cVal, QuvUtils::PropVariant::FixedSize(vt))) return false;
        if (vt == VT_BOOL && !AreBooleans(&value.boolVal, 1)) return false;
        m_in.SkipPadding();
        return true;
      case Kind::kDecimal:
        // The record's first word is the tag, which the DECIMAL's reserved
        // word gives way to.
        if (!m_in.Bytes(&value.decVal, sizeof(DECIMAL))) return false;
        // The tag is set after the read, which would overwrite it. A read that fails copies
        // nothing and leaves the value empty, with nothing to free.
        value.vt = vt;
        return true;
      case Kind::kClsid:
        value.vt = vt;
        // The length is checked before allocating, so a truncated input costs no allocation.
        // Sixteen bytes need no padding after them.
        if (m_in.Remaining() < sizeof(CLSID)) return false;
        value.puuid = static_cast<CLSID*>(Allocate(sizeof(CLSID)));
        return value.puuid != nullptr && m_in.Bytes(value.puuid, sizeof(CLSID));
      case Kind::kBstr: value.vt = vt; return Bstr(value.bstrVal);
      case Kind::kLpstr: value.vt = vt; return Lpstr(value.pszVal);
      case Kind::kLpwstr: value.vt = vt; return Lpwstr(value.pwszVal);
      case Kind::kBlob: {
        value.vt = vt;
        uint32_t size = 0;
        if (!m_in.U32(size) || m_in.Remaining() < size) return false;
        // A size of 0 leaves the data pointer null, and no block is allocated.
        value.blob.cbSize = size;
        if (size > 0) {
          value.blob.pBlobData = static_cast<BYTE*>(Allocate(size));
          if (value.blob.pBlobData == nullptr || !m_in.Bytes(value.blob.pBlobData, size)) return false;
        }
        m_in.SkipPadding();
        return true;
      }
      case Kind::kClipData:
        value.vt = vt;
        // Eight bytes are the size and format words that ClipData reads first.
        if (m_in.Remaining() < 8) return false;
        value.pclipdata = static_cast<CLIPDATA*>(Allocate(sizeof(CLIPDATA)));
        if (value.pclipdata == nullptr) return false;
        *value.pclipdata = CLIPDATA{};
        return ClipData(*value.pclipdata);
      default: return false;  // the indirect types need a storage
    }
  }

  // Elements one after the other into a zeroed array; cElems counts those
  // read, so that a failure frees exactly what was made.
  template <typename Element, typename ReadOne>
  bool Elements(PropVariantVector<Element>& vector, uint32_t count, ReadOne read_one) {
    vector.pElems = static_cast<Element*>(Allocate(uint64_t{count} * sizeof(Element)));
    if (vector.pElems == nullptr) return false;
    std::memset(static_cast<void*>(vector.pElems), 0, size_t{count} * sizeof(Element));
    for (uint32_t i = 0; i < count; ++i) {
      // The count is raised before the element is read, so one that fails halfway is released too;
      // the slots were zeroed, so its unread parts are null.
      vector.cElems = i + 1;
      if (!read_one(vector.pElems[i])) return false;
    }
    return true;
  }

  // The fewest bytes one serialized element of the type takes, to refuse
  // a count the input cannot hold before allocating for it.
  static uint32_t SmallestElement(VARTYPE base) noexcept {
    // Strings begin with a 4-byte count and variants with a 4-byte type word, hence the default;
    // clipboard data begins with two such words.
    switch (KindOf(base)) {
      case Kind::kFixed:
      case Kind::kDecimal:
      case Kind::kClsid: return QuvUtils::PropVariant::FixedSize(base);
      case Kind::kClipData: return 8;
      default: return 4;
    }
  }

  bool Vector(PROPVARIANT& value, VARTYPE vt) {
    const VARTYPE base = vt & QuvUtils::PropVariant::kTypeMask;
    uint32_t count = 0;
    if (!m_in.U32(count)) return false;
    // A count of 0x40000000 strings would need at least 4 GB of input and is turned down here. The
    // product of two 32-bit numbers fits 64 bits.
    if (uint64_t{count} * SmallestElement(base) > m_in.Remaining()) return false;
    value.vt = vt;
    // An empty vector keeps a null element pointer and a zero count.
    if (count == 0) {
      m_in.SkipPadding();
      return true;
    }
    switch (KindOf(base)) {
      case Kind::kBstr: return Elements(value.cabstr, count, [this](BSTR& s) { return Bstr(s); });
      case Kind::kLpstr: return Elements(value.calpstr, count, [this](LPSTR& s) { return Lpstr(s); });
      case Kind::kLpwstr: return Elements(value.calpwstr, count, [this](LPWSTR& s) { return Lpwstr(s); });
      case Kind::kClipData: return Elements(value.caclipdata, count, [this](CLIPDATA& c) { return ClipData(c); });
      case Kind::kVariant:
        return Elements(value.capropvar, count,
                        [this](PROPVARIANT& v) { return Value(v, Place::kVectorElement); });
      default: {
        // Fixed-size elements lie packed and are read at once, with padding only after the last:
        // three VT_I2 are 6 bytes and then 2 of padding.
        const uint64_t bytes = uint64_t{count} * QuvUtils::PropVariant::FixedSize(base);
        value.cac.pElems = static_cast<CHAR*>(Allocate(bytes));
        if (value.cac.pElems == nullptr) return false;
        value.cac.cElems = count;
        if (!m_in.Bytes(value.cac.pElems, bytes)) return false;
        if (base == VT_BOOL && !AreBooleans(value.cabool.pElems, count)) return false;
        m_in.SkipPadding();
        return true;
      }
    }
  }

  bool Array(PROPVARIANT& value, VARTYPE vt) {
    const VARTYPE base = vt & QuvUtils::PropVariant::kTypeMask;
    uint32_t type = 0;
    uint32_t dimensions = 0;
    // The element type is stored a second time and has to agree with the tag. The upper limit on
    // dimensions is the room in the bounds array below.
    if (!m_in.U32(type) || type != base || !m_in.U32(dimensions) || dimensions < 1 || dimensions > 31) return false;
    SAFEARRAYBOUND bounds[31];
    uint64_t count = 1;
    // SafeArrayCreate keeps the bounds in the reverse of the order it is
    // given them; given reversed, they are stored in the format's order.
    for (uint32_t d = 0; d < dimensions; ++d) {
      uint32_t size = 0;
      uint32_t offset = 0;
      if (!m_in.U32(size) || !m_in.U32(offset)) return false;
      // With two dimensions the first pair read lands in bounds[1] and the second in bounds[0].
      // The offset is taken as signed, so 0xFFFFFFFF is a lower bound of -1.
      bounds[dimensions - 1 - d] = SAFEARRAYBOUND{size, static_cast<LONG>(offset)};
      count = QuvUtils::PropVariant::WithDimension(count, size);
    }
    // The count is held against the input before SafeArrayCreate allocates for it.
    if (count * SmallestElement(base) > m_in.Remaining()) return false;
    value.vt = vt;
    // From here the array belongs to the value. Elements are written straight into its slots, so a
    // later failure leaves them to be released with it.
    value.parray = SafeArrayCreate(base, dimensions, bounds);
    if (value.parray == nullptr) return false;
    const auto n = static_cast<size_t>(count);
    void* data = value.parray->pvData;
    switch (base) {
      case VT_BSTR: {
        auto* strings = static_cast<BSTR*>(data);
        for (size_t i = 0; i < n; ++i)
          if (!Bstr(strings[i])) return false;
        return true;
      }
      case VT_VARIANT: {
        auto* variants = static_cast<VARIANT*>(data);
        for (size_t i = 0; i < n; ++i) {
          PROPVARIANT element;
          PropVariantInit(&element);
          const bool ok = Value(element, Place::kArrayElement);
          // The types an array of variants may hold sit where a VARIANT
          // keeps them; a BSTR read so far goes with the array either way.
          static_assert(sizeof element == sizeof variants[i]);
          std::memcpy(&variants[i], &element, sizeof element);
          if (!ok) return false;
        }
        return true;
      }
      case VT_DECIMAL: {
        // A DECIMAL in an array has no tag over its first word, so that word is cleared instead.
        auto* decimals = static_cast<DECIMAL*>(data);
        for (size_t i = 0; i < n; ++i) {
          if (!m_in.Bytes(&decimals[i], sizeof(DECIMAL))) return false;
          decimals[i].wReserved = 0;
        }
        return true;
      }
      default:
        if (!m_in.Bytes(data, uint64_t{n} * QuvUtils::PropVariant::FixedSize(base))) return false;
        if (base == VT_BOOL && !AreBooleans(static_cast<const VARIANT_BOOL*>(data), n)) return false;
        m_in.SkipPadding();
        return true;
    }
  }

  // The format has two booleans, 0 and 0xFFFF.
  static bool AreBooleans(const VARIANT_BOOL* values, size_t count) noexcept {
    for (size_t i = 0; i < count; ++i)
      if (values[i] != VARIANT_FALSE && values[i] != VARIANT_TRUE) return false;
    return true;
  }

  // A CodePageString's characters: (pointer, byte count), padding skipped.
  bool CodePageBytes(std::string_view& bytes) {
    // The size counts bytes for either encoding, terminator included: two UTF-16 letters give 6,
    // followed by 2 bytes of padding. The view handed out points into the input and copies
    // nothing.
    uint32_t size = 0;
    if (!m_in.U32(size) || m_in.Remaining() < size) return false;
    bytes = std::string_view(reinterpret_cast<const char*>(m_in.Here()), size);
    if (m_codePage == CP_WINUNICODE) {
      // Whole UTF-16 units, the last one the terminator.
      if (size % 2 != 0 || (size > 0 && (bytes[size - 1] != '\0' || bytes[size - 2] != '\0'))) return false;
    } else if (size > 0 && bytes.back() != '\0') {
      return false;
    }
    // The size was checked above, so this cannot fail. It also moves the field start to the
    // characters, where a later conversion failure is then reported.
    m_in.Skip(size);
    m_in.SkipPadding();
    return true;
  }

  // UTF-16 units as they lie in the input (not aligned for char16_t).
  static std::u16string Units(std::string_view bytes) {
    std::u16string units(bytes.size() / 2, u'\0');
    if (!units.empty()) std::memcpy(units.data(), bytes.data(), units.size() * sizeof(char16_t));
    return units;
  }

  static void DropTerminator(std::u16string& units) {
    if (!units.empty() && units.back() == u'\0') units.pop_back();
  }
  static void CutAtNul(std::u16string& units) {
    const size_t nul = units.find(u'\0');
    if (nul != std::u16string::npos) units.resize(nul);
  }

  // A BSTR keeps embedded NULs; only the terminator goes.
  bool Bstr(BSTR& out) {
    std::string_view bytes;
    if (!CodePageBytes(bytes)) return false;
    std::u16string units;
    if (m_codePage == CP_WINUNICODE) {
      units = Units(bytes);
    } else {
      if (!bytes.empty() && bytes.back() == '\0') bytes.remove_suffix(1);
      if (!QuvUtils::PropVariant::CodePageToWide(bytes, m_codePage, units)) return false;
    }
    DropTerminator(units);
    // The explicit length carries embedded NULs over. Empty text gives an allocated empty BSTR, so
    // null means only that memory ran out.
    out = SysAllocStringLen(units.data(), static_cast<UINT>(units.size()));
    return out != nullptr;
  }

  // An 8-bit string stops at its first NUL, and is held in the ANSI code
  // page.
  bool Lpstr(LPSTR& out) {
    std::string_view bytes;
    if (!CodePageBytes(bytes)) return false;
    std::string ansi;
    if (m_codePage == CP_WINUNICODE) {
      std::u16string units = Units(bytes);
      CutAtNul(units);
      if (!QuvUtils::PropVariant::WideToCodePage(units, CP_ACP, ansi)) return false;
    } else {
      // Without a NUL, find answers npos and substr keeps the whole text.
      bytes = bytes.substr(0, bytes.find('\0'));
      if (!QuvUtils::PropVariant::RecodeMultiByte(bytes, m_codePage, GetACP(), ansi)) return false;
    }
    out = static_cast<LPSTR>(Allocate(uint64_t{ansi.size()} + 1));
    if (out == nullptr) return false;
    std::memcpy(out, ansi.c_str(), ansi.size() + 1);
    return true;
  }

  bool Lpwstr(LPWSTR& out) {
    uint32_t length = 0;
    // This length counts UTF-16 units, not bytes as in CodePageBytes. It is widened before
    // doubling, since 0x80000000 * 2 would wrap to 0 in 32 bits.
    if (!m_in.U32(length) || m_in.Remaining() < uint64_t{length} * 2) return false;
    std::u16string units = Units(std::string_view(reinterpret_cast<const char*>(m_in.Here()), size_t{length} * 2));
    // The last counted unit must be NUL, yet the string ends at the first one: a, NUL, b, NUL
    // gives just a. A length of 0 gives an allocated empty string.
    if (!units.empty() && units.back() != u'\0') return false;
    m_in.Skip(uint64_t{length} * 2);
    m_in.SkipPadding();
    CutAtNul(units);
    out = static_cast<LPWSTR>(Allocate((uint64_t{units.size()} + 1) * sizeof(char16_t)));
    if (out == nullptr) return false;
    std::memcpy(out, units.c_str(), (units.size() + 1) * sizeof(char16_t));
    return true;
  }

  bool ClipData(CLIPDATA& clip) {
    uint32_t size = 0;
    uint32_t format = 0;
    // The size covers the format word and the data, so it is compared with the input before the
    // format is read. Being at least 4, it cannot wrap below: 20 leaves 16 bytes of data, and 4
    // leaves none and a null pointer.
    if (!m_in.U32(size) || size < sizeof(format) || m_in.Remaining() < size || !m_in.U32(format)) return false;
    clip.cbSize = size;
    clip.ulClipFmt = static_cast<LONG>(format);
    const uint32_t data = size - sizeof(format);
    if (data > 0) {
      clip.pClipData = static_cast<BYTE*>(Allocate(data));
      if (clip.pClipData == nullptr || !m_in.Bytes(clip.pClipData, data)) return false;
    }
    m_in.SkipPadding();
    return true;
  }

  ByteIn& m_in;
  UINT m_codePage;
  PMemoryAllocator& m_allocator;
};

}  // namespace

BOOL StgConvertPropertyToVariantBounded(const SERIALIZEDPROPERTYVALUE* property, ULONG size, USHORT code_page,
                                        PROPVARIANT* value, PMemoryAllocator* allocator, ULONG* consumed) noexcept {
  if (value == nullptr) return FALSE;
  // The output is emptied before the other arguments are checked, so every later FALSE leaves it
  // empty. A refused argument leaves consumed unwritten.
  PropVariantInit(value);
  if (property == nullptr || allocator == nullptr) return FALSE;
  if (code_page != CP_WINUNICODE && !IsValidCodePage(code_page)) return FALSE;
  ByteIn in(reinterpret_cast<const BYTE*>(property), size);
  Reader reader(in, code_page, *allocator);
  PROPVARIANT result;
  PropVariantInit(&result);
  bool ok = false;
  // The string buffers used in conversion can throw, and an exception leaving this noexcept
  // function would end the process. What was read before the throw is still attached to result and
  // is discarded below.
  try {
    ok = reader.Value(result, Place::kProperty);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (!ok) {
    reader.Discard(result);
    // On failure this is where the last requested field starts, not how far reading got.
    if (consumed != nullptr) *consumed = static_cast<ULONG>(in.FieldStart());
    return FALSE;
  }
  std::memcpy(value, &result, sizeof result);
  if (consumed != nullptr) *consumed = static_cast<ULONG>(in.Position());
  return TRUE;
}

BOOLEAN StgConvertPropertyToVariant(const SERIALIZEDPROPERTYVALUE* property, USHORT code_page, PROPVARIANT* value,
                                    PMemoryAllocator* allocator) noexcept {
  // The platform's form trusts its input to be complete.
  StgConvertPropertyToVariantBounded(property, 0xFFFFFFFFu, code_page, value, allocator, nullptr);
  // FALSE comes back for success and failure alike; the outcome shows only in the value, which
  // stays empty after a failure.
  return FALSE;
}

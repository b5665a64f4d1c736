// How quv shows a property value: its type, then its value, or a count and
// one line per element.
#include <charconv>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "propvar_values.h"

#include "json.h"
#include "quvutils/platform/codepage.h"
#include "quvutils/systemio/guid.h"

namespace quv {
namespace {

// The low 12 bits of a VARTYPE name the base type; the bits above are flags such as VT_VECTOR.
// 0x101F is VT_VECTOR (0x1000) with VT_LPWSTR (0x1F).
constexpr VARTYPE kBase = 0x0FFF;

// Expects the flags masked off already. It returns null for a number not in the list, and the
// callers then show the number instead.
const char* BaseName(VARTYPE base) {
  switch (base) {
    case VT_EMPTY: return "VT_EMPTY";
    case VT_NULL: return "VT_NULL";
    case VT_I2: return "VT_I2";
    case VT_I4: return "VT_I4";
    case VT_R4: return "VT_R4";
    case VT_R8: return "VT_R8";
    case VT_CY: return "VT_CY";
    case VT_DATE: return "VT_DATE";
    case VT_BSTR: return "VT_BSTR";
    case VT_ERROR: return "VT_ERROR";
    case VT_BOOL: return "VT_BOOL";
    case VT_VARIANT: return "VT_VARIANT";
    case VT_DECIMAL: return "VT_DECIMAL";
    case VT_I1: return "VT_I1";
    case VT_UI1: return "VT_UI1";
    case VT_UI2: return "VT_UI2";
    case VT_UI4: return "VT_UI4";
    case VT_I8: return "VT_I8";
    case VT_UI8: return "VT_UI8";
    case VT_INT: return "VT_INT";
    case VT_UINT: return "VT_UINT";
    case VT_LPSTR: return "VT_LPSTR";
    case VT_LPWSTR: return "VT_LPWSTR";
    case VT_FILETIME: return "VT_FILETIME";
    case VT_BLOB: return "VT_BLOB";
    case VT_BLOB_OBJECT: return "VT_BLOB_OBJECT";
    case VT_CF: return "VT_CF";
    case VT_CLSID: return "VT_CLSID";
    default: return nullptr;
  }
}

// For short, bounded texts: anything beyond 95 characters is cut. The arguments go straight to
// snprintf, so their types must match the format exactly.
std::string Format(const char* format, auto... args) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

// The shortest digits that read back as the same double, whatever the locale: 0.1 shows as "0.1".
// The longest such text has 24 characters, so the buffer of 32 is enough and the error code need
// not be checked.
std::string Shortest(double value) {
  char buffer[32];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, r.ptr);
}

// UTF-8 in double quotes, control characters and quotes escaped.
std::string Quoted(std::u16string_view text) {
  std::string out = "\"";
  for (char c : ToUtf8(text)) {
    // Without the cast, the bytes of a multi-byte UTF-8 character would be negative where char is
    // signed, fall below 0x20 and be escaped. A line feed becomes \x0a.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') out += {'\\', c};
    else if (byte < 0x20) out += Format("\\x%02x", byte);
    else out += c;
  }
  return out + "\"";
}

// "YYYY-MM-DD hh:mm:ss" of a number of seconds since 1970 (UTC), with the
// given fraction digits.
std::string CalendarTime(int64_t seconds, const std::string& fraction) {
  using namespace std::chrono;
  // Rounds down rather than towards zero, which keeps the time of day positive before 1970. For -1
  // second the day is 1969-12-31 and `in_day` is -1 + 86400 = 86399, shown as 23:59:59.
  const auto day = floor<days>(sys_seconds{std::chrono::seconds{seconds}});
  const year_month_day date{day};
  const int64_t in_day = seconds - duration_cast<std::chrono::seconds>(day.time_since_epoch()).count();
  return Format("%04d-%02u-%02u %02lld:%02lld:%02lld", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<long long>(in_day / 3600),
                static_cast<long long>(in_day / 60 % 60), static_cast<long long>(in_day % 60)) +
         fraction;
}

std::string FileTime(const FILETIME& ft) {
  const uint64_t ticks = uint64_t{ft.dwHighDateTime} << 32 | ft.dwLowDateTime;
  constexpr int64_t kTicksTo1970 = 116444736000000000;  // 1601-01-01 to 1970-01-01 in 100 ns
  const auto since_1970 = static_cast<int64_t>(ticks) - kTicksTo1970;
  int64_t seconds = since_1970 / 10000000;
  int64_t rest = since_1970 % 10000000;
  // Division rounds towards zero, so before 1970 the remainder is negative and one second is
  // borrowed. One tick before 1970 gives 0 and -1, which becomes -1 second and .9999999.
  if (rest < 0) {
    rest += 10000000;
    --seconds;
  }
  return Format("0x%016" PRIx64 " (", ticks) + CalendarTime(seconds, Format(".%07lld", static_cast<long long>(rest))) +
         " UTC)";
}

std::string AutomationDate(double days) {
  // 2958465 is 9999-12-31. Infinities, NaN and numbers farther out are shown as plain numbers,
  // which also keeps them away from the integer conversions below, where they could be undefined.
  if (!std::isfinite(days) || std::fabs(days) > 2958465.0) return Shortest(days);
  // Days since 1899-12-30; the fraction is the time of day, also for dates
  // before that day.
  const double whole = std::trunc(days);
  // The sign applies to the day alone: -1.25 is day -1 plus a quarter day, 1899-12-29 06:00:00,
  // not 18 hours before it.
  const double fraction = std::fabs(days - whole);
  // 25569 days lie between 1899-12-30 and 1970-01-01. Rounding is to whole seconds, and since the
  // result is added to the total, a time that rounds up to 86400 moves to midnight of the next
  // day.
  const auto seconds = static_cast<int64_t>(whole) * 86400 - int64_t{25569} * 86400 +
                       static_cast<int64_t>(std::llround(fraction * 86400.0));
  return Shortest(days) + " (" + CalendarTime(seconds, "") + ")";
}

std::string Currency(int64_t amount) {
  const bool negative = amount < 0;
  // Negated as unsigned, because the most negative 64-bit number has no positive signed
  // counterpart.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(amount) : static_cast<uint64_t>(amount);
  // The amount counts ten-thousandths: 12500 is "1.2500" and, with the trailing zeros removed,
  // "1.25". The point stops that removal, so 100000 goes from "10.0000" to "10." and then to "10",
  // keeping the zero of the whole part.
  std::string text = Format("%s%" PRIu64 ".%04" PRIu64, negative ? "-" : "", magnitude / 10000, magnitude % 10000);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

std::string Decimal(const DECIMAL& d) {
  // The magnitude has 96 bits, more than a 64-bit integer can hold.
  __extension__ using Wide = unsigned __int128;
  Wide magnitude = static_cast<Wide>(d.Hi32) << 64 | d.Lo64;
  std::string digits;
  // The loop body runs at least once, so that zero gives "0" and not an empty text.
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude != 0);
  if (d.scale > 0) {
    const size_t scale = d.scale;
    // Pads until one digit stands before the point: 5 with scale 2 becomes "005" and then "0.05".
    // Trailing zeros are kept, so 150 with scale 2 shows as "1.50".
    if (digits.size() <= scale) digits = std::string(scale - digits.size() + 1, '0') + digits;
    digits = digits.substr(0, digits.size() - scale) + '.' + digits.substr(digits.size() - scale);
  }
  if (d.sign & 0x80) digits.insert(digits.begin(), '-');
  return digits;
}

std::string Ansi(const char* text) {
  if (text == nullptr) return "(null)";
  const int length = static_cast<int>(std::strlen(text));
  // MultiByteToWideChar rejects a length of 0, so the empty text is answered here.
  if (length == 0) return "\"\"";
  std::u16string wide(static_cast<size_t>(length) * 2, u'\0');
  // The explicit length leaves the terminator out of the result. A return of 0 means failure, and
  // the text then shows as empty quotes.
  const int units = MultiByteToWideChar(CP_ACP, 0, text, length, wide.data(), static_cast<int>(wide.size()));
  wide.resize(units > 0 ? static_cast<size_t>(units) : 0);
  return Quoted(wide);
}

// The count is that of the whole data, while the hex that follows is a preview limited to 64
// bytes.
std::string Bytes(const void* data, size_t size) {
  return std::to_string(size) + (size == 1 ? " byte" : " bytes") + (size > 0 ? ": " + HexPreview(data, size, 64) : "");
}

// Declared ahead because Variant and Element call each other.
std::string Element(VARTYPE base, const void* slot, bool in_vector);

// Shows a variant that is itself an element, as its type name and value on one line. One with
// flags, such as a nested array, shows just its type, so its contents are not followed.
std::string Variant(const PROPVARIANT& v) {
  if (v.vt & ~kBase) return PropTypeName(v.vt);
  const char* name = BaseName(v.vt);
  const std::string shown = name != nullptr ? name : PropTypeName(v.vt);
  if (v.vt == VT_EMPTY || v.vt == VT_NULL) return shown;
  // A DECIMAL lies over the whole structure, including the bytes of vt, so it is taken from
  // decVal. Other values start at the union, which cVal gives the address of.
  return shown + " " + (v.vt == VT_DECIMAL ? Decimal(v.decVal) : Element(v.vt, &v.cVal, false));
}

// Shows one value stored at `slot`. The base type decides how the bytes are read, so a type that
// does not match the storage reads wrong memory. `in_vector` matters for the types that a single
// PROPVARIANT holds by pointer but an array of elements holds in place.
std::string Element(VARTYPE base, const void* slot, bool in_vector) {
  switch (base) {
    case VT_I1: return std::to_string(*static_cast<const int8_t*>(slot));
    case VT_UI1: return std::to_string(*static_cast<const uint8_t*>(slot));
    case VT_I2: return std::to_string(*static_cast<const int16_t*>(slot));
    case VT_UI2: return std::to_string(*static_cast<const uint16_t*>(slot));
    case VT_I4:
    case VT_INT: return std::to_string(*static_cast<const int32_t*>(slot));
    case VT_UI4:
    case VT_UINT: return std::to_string(*static_cast<const uint32_t*>(slot));
    case VT_I8: return std::to_string(*static_cast<const int64_t*>(slot));
    case VT_UI8: return std::to_string(*static_cast<const uint64_t*>(slot));
    case VT_ERROR: return Format("0x%08" PRIX32, *static_cast<const uint32_t*>(slot));
    case VT_BOOL: {
      const VARIANT_BOOL b = *static_cast<const VARIANT_BOOL*>(slot);
      // VARIANT_TRUE is -1. A stored 1 is neither of the two defined values and shows as 0x0001
      // instead of passing for true.
      return b == VARIANT_TRUE ? "true" : b == VARIANT_FALSE ? "false" : Format("0x%04x", static_cast<uint16_t>(b));
    }
    case VT_R4: return Shortest(*static_cast<const float*>(slot));
    case VT_R8: return Shortest(*static_cast<const double*>(slot));
    case VT_DATE: return AutomationDate(*static_cast<const double*>(slot));
    case VT_CY: return Currency(*static_cast<const int64_t*>(slot));
    case VT_DECIMAL: return Decimal(*static_cast<const DECIMAL*>(slot));
    case VT_FILETIME: return FileTime(*static_cast<const FILETIME*>(slot));
    case VT_CLSID: {
      // A single value holds a pointer to the CLSID, which may be null; in a vector the 16 bytes
      // lie in the slot itself.
      const CLSID* id = in_vector ? static_cast<const CLSID*>(slot) : *static_cast<CLSID* const*>(slot);
      return id == nullptr ? "(null)" : ToUtf8(QuvUtils::Guid(*id).ToString());
    }
    case VT_BSTR: {
      const BSTR s = *static_cast<const BSTR*>(slot);
      // A BSTR carries its length, so zeros inside the text are kept, unlike VT_LPWSTR below,
      // which ends at its first zero.
      return s == nullptr ? "(null)" : Quoted(std::u16string_view(s, SysStringLen(s)));
    }
    case VT_LPSTR: return Ansi(*static_cast<char* const*>(slot));
    case VT_LPWSTR: {
      const char16_t* s = *static_cast<char16_t* const*>(slot);
      return s == nullptr ? "(null)" : Quoted(s);
    }
    case VT_BLOB:
    case VT_BLOB_OBJECT: {
      const auto* blob = static_cast<const BLOB*>(slot);
      return Bytes(blob->pBlobData, blob->pBlobData != nullptr ? blob->cbSize : 0);
    }
    case VT_CF: {
      const CLIPDATA* clip = in_vector ? static_cast<const CLIPDATA*>(slot) : *static_cast<CLIPDATA* const*>(slot);
      if (clip == nullptr) return "(null)";
      // cbSize counts the four bytes of the format as well as the data, so 12 means 8 bytes of
      // data. The test for at least 4 keeps the subtraction from wrapping.
      return "format " + std::to_string(clip->ulClipFmt) + ", " +
             Bytes(clip->pClipData, clip->pClipData != nullptr && clip->cbSize >= 4 ? clip->cbSize - 4 : 0);
    }
    case VT_VARIANT: return Variant(*static_cast<const PROPVARIANT*>(slot));
    default: return "?";
  }
}

// The distance between neighbouring elements of a vector; a wrong size would shift all elements
// after the first. Types that contain pointers use sizeof, as their size depends on the platform.
// The default of 8 serves the 64-bit numbers, VT_R8, VT_CY, VT_DATE and VT_FILETIME.
size_t SlotSize(VARTYPE base) {
  switch (base) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    case VT_CLSID: case VT_DECIMAL: return 16;
    case VT_BSTR: case VT_LPSTR: case VT_LPWSTR: return sizeof(void*);
    case VT_CF: return sizeof(CLIPDATA);
    case VT_VARIANT: return sizeof(PROPVARIANT);
    default: return 8;
  }
}

std::string Index(size_t i) {
  std::string label(1, '[');
  label += std::to_string(i);
  label += ']';
  // Pads to the eight columns of labels such as "value   ". A label that already fills them, such
  // as "[123456]", gets one space so that it does not touch the value.
  label.resize(label.size() < 8 ? 8 : label.size() + 1, ' ');
  return label;
}

}  // namespace

// Puts the flags before the base type: 0x101F gives "VT_VECTOR|VT_LPWSTR". A base type without a
// name shows as its decimal number, for example "type 200".
std::string PropTypeName(VARTYPE vt) {
  std::string name;
  if (vt & VT_RESERVED) name += "VT_RESERVED|";
  if (vt & VT_BYREF) name += "VT_BYREF|";
  if (vt & VT_ARRAY) name += "VT_ARRAY|";
  if (vt & VT_VECTOR) name += "VT_VECTOR|";
  const char* base = BaseName(vt & kBase);
  name += base != nullptr ? base : Format("type %u", static_cast<unsigned>(vt & kBase));
  return name;
}

// Turns a value into display texts that the text and JSON outputs share. Arrays fill `bounds` and
// `elements`, vectors fill `elements`, single values fill `value`; what stays unset does not
// apply. The texts are copies, so the description does not depend on the value afterwards.
PropDescription DescribePropValue(const PROPVARIANT& value) {
  PropDescription d;
  d.vt = value.vt;
  d.type = PropTypeName(value.vt);
  const VARTYPE base = value.vt & kBase;
  if (value.vt & VT_ARRAY) {
    const SAFEARRAY* array = value.parray;
    // A null array leaves bounds and elements unset, which differs from an array with no elements,
    // where both are set.
    if (array == nullptr) return d;
    d.bounds.emplace(array->rgsabound, array->rgsabound + array->cDims);
    size_t count = 1;
    // The element count is the product over the dimensions, so 2 by 3 gives 6, and a dimension of
    // 0 leaves nothing to show.
    for (const SAFEARRAYBOUND& b : *d.bounds) count *= b.cElements;
    d.elements.emplace();
    const auto* data = static_cast<const uint8_t*>(array->pvData);
    for (size_t i = 0; i < count; ++i) {
      if (base == VT_VARIANT) {
        PROPVARIANT element;
        // A bitwise copy that takes over no ownership: the array still owns what the element
        // points to, so `element` must not be cleared.
        std::memcpy(&element, data + i * sizeof(VARIANT), sizeof element);
        d.elements->push_back(Variant(element));
      } else {
        // The array states its own element size, so SlotSize is not needed. Passing true means
        // that elements are read in place.
        d.elements->push_back(Element(base, data + i * array->cbElements, true));
      }
    }
    return d;
  }
  if (value.vt & VT_VECTOR) {
    d.elements.emplace();
    // The counted vectors in the union share one layout, a count and a pointer, so reading through
    // cac serves whatever the element type is.
    const auto* data = reinterpret_cast<const uint8_t*>(value.cac.pElems);
    // A null pointer gives an empty list even if the count is not 0.
    for (ULONG i = 0; data != nullptr && i < value.cac.cElems; ++i)
      d.elements->push_back(Element(base, data + i * SlotSize(base), true));
    return d;
  }
  // VT_EMPTY and VT_NULL have no value to show, and a VT_BYREF value holds an address that is not
  // followed; the type alone is reported.
  if (base == VT_EMPTY || base == VT_NULL || (value.vt & VT_BYREF)) return d;
  d.value = base == VT_DECIMAL ? Decimal(value.decVal) : Element(base, &value.cVal, false);
  return d;
}

std::vector<std::string> RenderPropValue(const PropDescription& d) {
  std::vector<std::string> lines = {"type    " + d.type + Format(" (0x%04x)", static_cast<unsigned>(d.vt))};
  if (d.bounds) {
    std::string bounds;
    // Each dimension shows as its first and last index: lower bound 0 with 3 elements gives
    // [0..2]. The sum is done in 64 bits, since it can exceed a 32-bit LONG. No elements give
    // [0..-1].
    for (const SAFEARRAYBOUND& b : *d.bounds)
      bounds += Format("[%lld..%lld]", static_cast<long long>(b.lLbound),
                       static_cast<long long>(int64_t{b.lLbound} + b.cElements - 1));
    lines.push_back("bounds  " + bounds);
  } else if (d.elements) {
    lines.push_back("count   " + std::to_string(d.elements->size()));
  }
  if (d.elements)
    for (size_t i = 0; i < d.elements->size(); ++i) lines.push_back(Index(i) + (*d.elements)[i]);
  if (d.value) lines.push_back("value   " + *d.value);
  return lines;
}

// Writes its keys into an object that the caller has opened and must close, so the caller can add
// keys of its own. The same five keys appear for any value, with null where one does not apply.
void WritePropDescription(Json& out, const PropDescription& d) {
  out.Field("vt", uint32_t{d.vt}).Field("type", d.type);
  if (d.value) out.Field("value", *d.value);
  else out.Field("value", nullptr);
  out.Key("elements");
  if (d.elements) {
    out.BeginArray();
    // Elements are the same display texts as in the text output, so numbers appear as JSON
    // strings.
    for (const std::string& e : *d.elements) out.String(e);
    out.EndArray();
  } else {
    out.Null();
  }
  out.Key("bounds");
  if (d.bounds) {
    out.BeginArray();
    for (const SAFEARRAYBOUND& b : *d.bounds)
      out.BeginObject().Field("lower", int32_t{b.lLbound}).Field("count", uint32_t{b.cElements}).EndObject();
    out.EndArray();
  } else {
    out.Null();
  }
}

}  // namespace quv

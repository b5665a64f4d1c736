/*
 * Turns command-line texts into a PROPVARIANT. BuildPropValue looks the type name up in the kTypes
 * table, whose rows pair a VARTYPE with an element size and a parser that writes straight into the
 * memory it is given: the value's union for a scalar, one array element for a vector. The parsers
 * reject a text by throwing UsageError through Unfit. Strings, blobs and arrays come from the
 * allocators PropVariantClear frees with, so the filled value owns them. Type and count are set in
 * an order that keeps the value clearable when a parser throws midway.
 */
#include "propvar_values.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "quvutils/platform/codepage.h"
#include "quvutils/systemio/guid.h"

namespace quv {
namespace {

[[noreturn]] void Unfit(const std::string& text, const char* what) {
  throw UsageError("'" + text + "' is not " + what);
}

// Parses the whole text as an Int or throws. Negative texts go through int64_t and the others
// through uint64_t, so both the lowest int64_t and the highest uint64_t can be read; the limits of
// Int are checked before narrowing. For int8_t, "-128" passes and "-129" does not; for unsigned
// types "-1" is below the minimum of 0.
template <typename Int>
Int ParseInteger(const std::string& text) {
  int64_t signed_value = 0;
  uint64_t unsigned_value = 0;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  if (!text.empty() && text[0] == '-') {
    const auto r = std::from_chars(begin, end, signed_value);
    if (r.ec != std::errc() || r.ptr != end || signed_value < static_cast<int64_t>(std::numeric_limits<Int>::min()))
      Unfit(text, "a number of that type");
    return static_cast<Int>(signed_value);
  }
  int base = 10;
  // Hex digits give a magnitude, not a bit pattern: "0xff" is 255, which int8_t refuses. A bare
  // "0x" stays decimal and fails at the x, and so does hex after a minus sign.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    begin += 2;
    base = 16;
  }
  const auto r = std::from_chars(begin, end, unsigned_value, base);
  if (r.ec != std::errc() || r.ptr != end || begin == end ||
      unsigned_value > static_cast<uint64_t>(std::numeric_limits<Int>::max()))
    Unfit(text, "a number of that type");
  return static_cast<Int>(unsigned_value);
}

double ParseReal(const std::string& text) {
  double value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end pointer must reach the end of the text, or "1.5abc" would pass as 1.5. Empty text
  // already fails with an error code.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) Unfit(text, "a number");
  return value;
}

// A currency amount: up to four decimals, kept as the amount times 10,000.
int64_t ParseCurrency(const std::string& text) {
  const size_t point = text.find('.');
  const std::string whole = text.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
  if (fraction.size() > 4 || fraction.find_first_not_of("0123456789") != std::string::npos)
    Unfit(text, "an amount with at most four decimals");
  // Padding on the right gives the digits their place value: "5" becomes "5000", so "1.5" ends as
  // 1 * 10000 + 5000 = 15000.
  fraction.resize(4, '0');
  // The sign is taken from the text because the whole part can lose it: in "-0.5" the units are 0,
  // and only this flag makes the result -5000.
  const bool negative = !whole.empty() && whole[0] == '-';
  const auto units = ParseInteger<int64_t>(negative ? whole.substr(1) : whole.empty() ? "0" : whole);
  const int64_t parts = std::stoll(fraction);
  // Tests the limit by division, since the product itself could overflow. 922337203685477.5807
  // just fits; with .5808 the quotient drops to 922337203685476 and the amount is refused.
  if (units > (std::numeric_limits<int64_t>::max() - parts) / 10000) Unfit(text, "an amount the type holds");
  const int64_t amount = units * 10000 + parts;
  return negative ? -amount : amount;
}

bool ParseBool(const std::string& text) {
  if (text == "true" || text == "1" || text == "-1") return true;
  if (text == "false" || text == "0") return false;
  Unfit(text, "true or false");
}

std::vector<uint8_t> ParseHex(const std::string& text) {
  std::string digits;
  // Spaces are dropped before pairing, so they need not fall between bytes: "0a ff" and "0 aff"
  // both give 0a, ff.
  for (char c : text)
    if (c != ' ') digits += c;
  if (digits.size() % 2 != 0) Unfit(text, "hexadecimal bytes");
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < digits.size(); i += 2) {
    uint8_t byte = 0;
    const auto r = std::from_chars(digits.data() + i, digits.data() + i + 2, byte, 16);
    // A pair such as "1g" parses without an error code but stops after one digit; the pointer
    // check catches it.
    if (r.ec != std::errc() || r.ptr != digits.data() + i + 2) Unfit(text, "hexadecimal bytes");
    bytes.push_back(byte);
  }
  return bytes;
}

// Copies `bytes` bytes (not elements) into a CoTaskMemAlloc block, which PropVariantClear can
// free. The caller owns the result until it is stored in a value.
template <typename T>
T* TaskCopy(const void* data, size_t bytes) {
  auto* block = static_cast<T*>(CoTaskMemAlloc(bytes > 0 ? bytes : 1));
  if (block == nullptr) throw std::bad_alloc();
  if (bytes > 0) std::memcpy(block, data, bytes);
  return block;
}

GUID ParseGuid(const std::string& text) {
  QuvUtils::Guid guid;
  if (!guid.FromString(ToUtf16(text).c_str())) Unfit(text, "a GUID");
  return guid.Value();
}

std::string AnsiBytes(const std::u16string& text) {
  if (text.empty()) return {};
  // The first call only measures. With an explicit length the count includes no terminator, so
  // callers needing one add it. A failed conversion yields an empty string.
  const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// One row per type name. `parse` writes a value of the row's type at `slot`; a null `parse` marks
// a type that carries no value. `in_vector` matters to clsid alone.
struct TypeSpec {
  const char* name;
  VARTYPE vt;
  size_t size;  // of a vector element in memory; 0: no vector
  void (*parse)(const std::string& text, void* slot, bool in_vector);
};

template <typename Int>
void Store(const std::string& text, void* slot, bool) {
  const Int value = ParseInteger<Int>(text);
  std::memcpy(slot, &value, sizeof value);
}

// The names users type and the order in which PropTypeNames lists them. "error" is read as
// unsigned so that codes such as 0x80004005 fit, and "date" takes the number behind a DATE, not a
// calendar text.
const TypeSpec kTypes[] = {
    {"i1", VT_I1, 1, Store<int8_t>},
    {"ui1", VT_UI1, 1, Store<uint8_t>},
    {"i2", VT_I2, 2, Store<int16_t>},
    {"ui2", VT_UI2, 2, Store<uint16_t>},
    {"i4", VT_I4, 4, Store<int32_t>},
    {"ui4", VT_UI4, 4, Store<uint32_t>},
    {"int", VT_INT, 4, Store<int32_t>},
    {"uint", VT_UINT, 4, Store<uint32_t>},
    {"i8", VT_I8, 8, Store<int64_t>},
    {"ui8", VT_UI8, 8, Store<uint64_t>},
    {"error", VT_ERROR, 4, Store<uint32_t>},
    {"bool", VT_BOOL, 2,
     [](const std::string& t, void* slot, bool) { *static_cast<VARIANT_BOOL*>(slot) = ParseBool(t) ? VARIANT_TRUE : VARIANT_FALSE; }},
    {"r4", VT_R4, 4, [](const std::string& t, void* slot, bool) { *static_cast<float*>(slot) = static_cast<float>(ParseReal(t)); }},
    {"r8", VT_R8, 8, [](const std::string& t, void* slot, bool) { *static_cast<double*>(slot) = ParseReal(t); }},
    {"date", VT_DATE, 8, [](const std::string& t, void* slot, bool) { *static_cast<double*>(slot) = ParseReal(t); }},
    {"cy", VT_CY, 8, [](const std::string& t, void* slot, bool) { *static_cast<int64_t*>(slot) = ParseCurrency(t); }},
    {"filetime", VT_FILETIME, 8, Store<uint64_t>},
    {"clsid", VT_CLSID, 16,
     [](const std::string& t, void* slot, bool in_vector) {
       // A scalar VT_CLSID holds a pointer to a GUID, while a vector holds the GUIDs themselves,
       // 16 bytes apart.
       const GUID guid = ParseGuid(t);
       if (in_vector) std::memcpy(slot, &guid, sizeof guid);
       else *static_cast<CLSID**>(slot) = TaskCopy<CLSID>(&guid, sizeof guid);
     }},
    {"bstr", VT_BSTR, sizeof(BSTR),
     [](const std::string& t, void* slot, bool) {
       const std::u16string text = ToUtf16(t);
       *static_cast<BSTR*>(slot) = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
     }},
    {"lpstr", VT_LPSTR, sizeof(LPSTR),
     [](const std::string& t, void* slot, bool) {
       const std::string ansi = AnsiBytes(ToUtf16(t));
       *static_cast<LPSTR*>(slot) = TaskCopy<char>(ansi.c_str(), ansi.size() + 1);
     }},
    {"lpwstr", VT_LPWSTR, sizeof(LPWSTR),
     [](const std::string& t, void* slot, bool) {
       const std::u16string text = ToUtf16(t);
       *static_cast<LPWSTR*>(slot) = TaskCopy<char16_t>(text.c_str(), (text.size() + 1) * sizeof(char16_t));
     }},
    {"blob", VT_BLOB, 0,
     [](const std::string& t, void* slot, bool) {
       const std::vector<uint8_t> bytes = ParseHex(t);
       auto* blob = static_cast<BLOB*>(slot);
       blob->cbSize = static_cast<ULONG>(bytes.size());
       blob->pBlobData = bytes.empty() ? nullptr : TaskCopy<BYTE>(bytes.data(), bytes.size());
     }},
    {"empty", VT_EMPTY, 0, nullptr},
    {"null", VT_NULL, 0, nullptr},
};

}  // namespace

std::string PropTypeNames() {
  std::string names;
  for (const TypeSpec& type : kTypes) {
    if (!names.empty()) names += ", ";
    names += type.name;
  }
  return names;
}

// `value` must come in initialised and empty, as PropValue makes it: old contents are not freed,
// and a vector of no texts relies on the element count already being zero.
void BuildPropValue(const std::string& type_name, const std::vector<std::string>& texts, bool vector,
                    PROPVARIANT& value) {
  const TypeSpec* type = nullptr;
  for (const TypeSpec& candidate : kTypes)
    if (type_name == candidate.name) type = &candidate;
  if (type == nullptr) throw UsageError("unknown type '" + type_name + "' (types: " + PropTypeNames() + ")");
  if (type->parse == nullptr) {
    if (!texts.empty() || vector) throw UsageError("'" + type_name + "' takes no value");
    value.vt = type->vt;
    return;
  }
  if (!vector) {
    if (texts.size() != 1) throw UsageError("one VALUE expected (or --vector)");
    // The union's members share one address, so &value.cVal serves as the slot for every type. The
    // type is set only after parsing: if that throws, the value is still empty and clearing it
    // follows no half-written pointer.
    type->parse(texts[0], &value.cVal, false);
    value.vt = type->vt;
    return;
  }
  if (type->size == 0) throw UsageError("'" + type_name + "' has no vector form");
  // The extra byte keeps the request above zero for an empty vector. Three ui2 texts take 7 bytes,
  // with elements at 0, 2 and 4.
  auto* elements = static_cast<uint8_t*>(CoTaskMemAlloc(texts.size() * type->size + 1));
  if (elements == nullptr) throw std::bad_alloc();
  std::memset(elements, 0, texts.size() * type->size);
  // Handed to the value before any text is parsed, so a throw below leaves the block for
  // PropVariantClear to free.
  value.vt = static_cast<VARTYPE>(type->vt | VT_VECTOR);
  value.cac.pElems = reinterpret_cast<CHAR*>(elements);
  for (size_t i = 0; i < texts.size(); ++i) {
    type->parse(texts[i], elements + i * type->size, true);
    // Counted only once parsed, so clearing after a failure at the third text releases the first
    // two elements and never touches the third.
    value.cac.cElems = static_cast<ULONG>(i + 1);
  }
}

}  // namespace quv

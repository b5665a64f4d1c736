#include "support/value_notation.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "support/byte_hex.h"

namespace QuvTest {
namespace {

constexpr VARTYPE kBase = 0x0FFF;

[[noreturn]] void Fail(const std::string& why) { throw std::invalid_argument("notation: " + why); }

std::string_view After(std::string_view text, std::string_view prefix) {
  if (text.substr(0, prefix.size()) != prefix) Fail("expected " + std::string(prefix) + " in " + std::string(text));
  return text.substr(prefix.size());
}

// Splits at the separator outside braces.
std::vector<std::string> SplitTop(std::string_view text, char separator) {
  std::vector<std::string> parts;
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{') ++depth;
    if (text[i] == '}') --depth;
    if (text[i] == separator && depth == 0) {
      parts.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  parts.emplace_back(text.substr(start));
  return parts;
}

std::u16string Units(std::string_view text) {
  std::u16string units;
  for (const std::string& unit : SplitTop(text, ' '))
    if (!unit.empty()) units.push_back(static_cast<char16_t>(std::stoul(unit, nullptr, 16)));
  return units;
}

std::string PrintUnits(const char16_t* units, size_t count) {
  std::string text;
  char buffer[8];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(buffer, sizeof buffer, "%s%04x", i > 0 ? " " : "", units[i]);
    text += buffer;
  }
  return text;
}

std::string Hex(const void* data, size_t size) { return HexFromBytes(static_cast<const uint8_t*>(data), size); }

template <typename T>
T* TaskCopy(const void* data, size_t bytes) {
  auto* block = static_cast<T*>(CoTaskMemAlloc(bytes > 0 ? bytes : 1));
  if (bytes > 0) std::memcpy(block, data, bytes);
  return block;
}

BSTR ParseBstr(std::string_view text) {
  text = After(text, "bstr[");
  const size_t close = text.find("]:");
  const auto byte_length = static_cast<UINT>(std::stoul(std::string(text.substr(0, close))));
  std::u16string units = Units(text.substr(close + 2));
  units.resize((byte_length + 1) / 2);
  return SysAllocStringByteLen(reinterpret_cast<const char*>(units.data()), byte_length);
}

void ParseClipData(std::string_view text, CLIPDATA& clip) {
  text = After(text, "cf[");
  const size_t close = text.find("]:");
  clip.cbSize = static_cast<ULONG>(std::stoul(std::string(text.substr(0, close))));
  text = text.substr(close + 2);
  const size_t colon = text.find(':');
  clip.ulClipFmt = static_cast<LONG>(std::stol(std::string(text.substr(0, colon))));
  const std::vector<uint8_t> data = BytesFromHex(text.substr(colon + 1));
  clip.pClipData = data.empty() ? nullptr : TaskCopy<BYTE>(data.data(), data.size());
}

// One element of the base type into the bytes at `slot` (the value member
// for a scalar, a vector or array slot otherwise).
void ParseElement(VARTYPE base, std::string_view text, void* slot, bool in_vector) {
  const std::string s(text);
  switch (base) {
    case VT_I1: *static_cast<int8_t*>(slot) = static_cast<int8_t>(std::stoi(s)); return;
    case VT_UI1: *static_cast<uint8_t*>(slot) = static_cast<uint8_t>(std::stoul(s)); return;
    case VT_I2:
    case VT_BOOL: *static_cast<int16_t*>(slot) = static_cast<int16_t>(std::stoi(s)); return;
    case VT_UI2: *static_cast<uint16_t*>(slot) = static_cast<uint16_t>(std::stoul(s)); return;
    case VT_I4:
    case VT_INT: *static_cast<int32_t*>(slot) = static_cast<int32_t>(std::stol(s)); return;
    case VT_UI4:
    case VT_UINT: *static_cast<uint32_t*>(slot) = static_cast<uint32_t>(std::stoul(s)); return;
    case VT_ERROR: *static_cast<uint32_t*>(slot) = static_cast<uint32_t>(std::stoul(s, nullptr, 16)); return;
    case VT_I8: *static_cast<int64_t*>(slot) = std::stoll(s); return;
    case VT_UI8: *static_cast<uint64_t*>(slot) = std::stoull(s); return;
    // strtod, which keeps subnormal values where stod throws.
    case VT_R4: *static_cast<float*>(slot) = std::strtof(s.c_str(), nullptr); return;
    case VT_R8:
    case VT_DATE: *static_cast<double*>(slot) = std::strtod(s.c_str(), nullptr); return;
    case VT_CY: *static_cast<int64_t*>(slot) = std::stoll(std::string(After(text, "cy:"))); return;
    case VT_FILETIME: {
      const std::string_view rest = After(text, "ft:");
      auto* ft = static_cast<FILETIME*>(slot);
      ft->dwHighDateTime = static_cast<DWORD>(std::stoul(std::string(rest.substr(0, 8)), nullptr, 16));
      ft->dwLowDateTime = static_cast<DWORD>(std::stoul(std::string(rest.substr(9)), nullptr, 16));
      return;
    }
    case VT_DECIMAL: {
      const std::vector<std::string> f = SplitTop(After(text, "dec:"), ':');
      DECIMAL d{};
      d.scale = static_cast<BYTE>(std::stoul(f.at(0)));
      d.sign = static_cast<BYTE>(std::stoul(f.at(1)));
      d.Hi32 = static_cast<ULONG>(std::stoul(f.at(2)));
      d.Lo64 = std::stoull(f.at(3));
      std::memcpy(slot, &d, sizeof d);
      return;
    }
    case VT_CLSID: {
      const std::vector<uint8_t> bytes = BytesFromHex(After(text, "clsid:"));
      if (in_vector) std::memcpy(slot, bytes.data(), sizeof(CLSID));
      else *static_cast<CLSID**>(slot) = TaskCopy<CLSID>(bytes.data(), sizeof(CLSID));
      return;
    }
    case VT_BSTR: *static_cast<BSTR*>(slot) = ParseBstr(text); return;
    case VT_LPSTR: {
      std::vector<uint8_t> bytes = BytesFromHex(After(text, "lpstr:"));
      bytes.push_back(0);
      *static_cast<LPSTR*>(slot) = TaskCopy<char>(bytes.data(), bytes.size());
      return;
    }
    case VT_LPWSTR: {
      const std::u16string units = Units(After(text, "lpwstr:"));
      *static_cast<LPWSTR*>(slot) = TaskCopy<char16_t>(units.c_str(), (units.size() + 1) * sizeof(char16_t));
      return;
    }
    case VT_CF: {
      if (in_vector) {
        ParseClipData(text, *static_cast<CLIPDATA*>(slot));
      } else {
        auto* clip = static_cast<CLIPDATA*>(CoTaskMemAlloc(sizeof(CLIPDATA)));
        ParseClipData(text, *clip);
        *static_cast<CLIPDATA**>(slot) = clip;
      }
      return;
    }
    case VT_BLOB:
    case VT_BLOB_OBJECT: {
      text = After(text, "blob[");
      const size_t close = text.find("]:");
      const std::vector<uint8_t> bytes = BytesFromHex(text.substr(close + 2));
      auto* blob = static_cast<BLOB*>(slot);
      blob->cbSize = static_cast<ULONG>(std::stoul(std::string(text.substr(0, close))));
      blob->pBlobData = bytes.empty() ? nullptr : TaskCopy<BYTE>(bytes.data(), bytes.size());
      return;
    }
    case VT_VARIANT: {
      if (text.size() < 2 || text.front() != '{' || text.back() != '}') Fail("variant element " + s);
      ParseNotation(std::string(text.substr(1, text.size() - 2)), *static_cast<PROPVARIANT*>(slot));
      return;
    }
    default: Fail("type of " + s);
  }
}

size_t MemorySize(VARTYPE base) {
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

void ParseArray(VARTYPE base, std::string_view text, PROPVARIANT& value) {
  text = After(text, "dims=");
  const size_t colon = text.find(':');
  const std::string head(text.substr(0, colon));
  std::vector<SAFEARRAYBOUND> stored;
  for (size_t open = head.find('['); open != std::string::npos; open = head.find('[', open + 1)) {
    const size_t comma = head.find(',', open);
    stored.push_back(SAFEARRAYBOUND{static_cast<ULONG>(std::stoul(head.substr(comma + 1))),
                                    static_cast<LONG>(std::stol(head.substr(open + 1)))});
  }
  const std::vector<SAFEARRAYBOUND> given(stored.rbegin(), stored.rend());
  value.parray = SafeArrayCreate(base, static_cast<UINT>(given.size()), given.data());
  if (value.parray == nullptr) Fail("array " + std::string(text));
  if (colon == std::string_view::npos) return;
  const std::vector<std::string> elements = SplitTop(text.substr(colon + 1), ',');
  auto* data = static_cast<uint8_t*>(value.parray->pvData);
  for (size_t i = 0; i < elements.size(); ++i) {
    if (base == VT_VARIANT) {
      PROPVARIANT element;
      PropVariantInit(&element);
      ParseElement(VT_VARIANT, elements[i], &element, true);
      std::memcpy(data + i * sizeof(VARIANT), &element, sizeof(VARIANT));
    } else {
      ParseElement(base, elements[i], data + i * value.parray->cbElements, true);
    }
  }
}

}  // namespace

void ParseNotation(const std::string& notation, PROPVARIANT& value) {
  const std::string_view text(notation);
  const auto vt = static_cast<VARTYPE>(std::stoul(std::string(text.substr(0, 4)), nullptr, 16));
  const std::string_view body = text.size() > 5 ? text.substr(5) : std::string_view();
  const VARTYPE base = vt & kBase;
  PropVariantInit(&value);
  if (body == "null" || body == "(no value)") {
    // A null pointer, or a tag without a value.
  } else if (vt & VT_ARRAY) {
    ParseArray(base, body, value);
  } else if (vt & VT_VECTOR) {
    std::string_view rest = After(body, "n=");
    const size_t colon = rest.find(':');
    const auto count = static_cast<ULONG>(std::stoul(std::string(rest.substr(0, colon))));
    value.cac.cElems = count;
    value.cac.pElems = static_cast<CHAR*>(CoTaskMemAlloc(count * MemorySize(base) + 1));
    std::memset(value.cac.pElems, 0, count * MemorySize(base));
    if (count > 0) {
      const std::vector<std::string> elements = SplitTop(rest.substr(colon + 1), ',');
      if (elements.size() != count) Fail("element count of " + notation);
      for (ULONG i = 0; i < count; ++i) ParseElement(base, elements[i], value.cac.pElems + i * MemorySize(base), true);
    }
  } else if (base == VT_DECIMAL) {
    ParseElement(base, body, &value.decVal, false);
  } else if (base != VT_EMPTY && base != VT_NULL) {
    ParseElement(base, body, &value.cVal, false);
  }
  value.vt = vt;
}

namespace {

std::string Braced(const std::string& text) {
  std::string braced(1, '{');
  braced += text;
  braced += '}';
  return braced;
}

std::string PrintElement(VARTYPE base, const void* slot, bool in_vector) {
  char buffer[64];
  switch (base) {
    case VT_I1: return std::to_string(*static_cast<const int8_t*>(slot));
    case VT_UI1: return std::to_string(*static_cast<const uint8_t*>(slot));
    case VT_I2:
    case VT_BOOL: return std::to_string(*static_cast<const int16_t*>(slot));
    case VT_UI2: return std::to_string(*static_cast<const uint16_t*>(slot));
    case VT_I4:
    case VT_INT: return std::to_string(*static_cast<const int32_t*>(slot));
    case VT_UI4:
    case VT_UINT: return std::to_string(*static_cast<const uint32_t*>(slot));
    case VT_ERROR: std::snprintf(buffer, sizeof buffer, "%08" PRIx32, *static_cast<const uint32_t*>(slot)); return buffer;
    case VT_I8: return std::to_string(*static_cast<const int64_t*>(slot));
    case VT_UI8: return std::to_string(*static_cast<const uint64_t*>(slot));
    case VT_R4: std::snprintf(buffer, sizeof buffer, "%.9g", *static_cast<const float*>(slot)); return buffer;
    case VT_R8:
    case VT_DATE: std::snprintf(buffer, sizeof buffer, "%.17g", *static_cast<const double*>(slot)); return buffer;
    case VT_CY: return "cy:" + std::to_string(*static_cast<const int64_t*>(slot));
    case VT_FILETIME: {
      const auto* ft = static_cast<const FILETIME*>(slot);
      std::snprintf(buffer, sizeof buffer, "ft:%08" PRIx32 ":%08" PRIx32, ft->dwHighDateTime, ft->dwLowDateTime);
      return buffer;
    }
    case VT_DECIMAL: {
      DECIMAL d;
      std::memcpy(&d, slot, sizeof d);
      return "dec:" + std::to_string(d.scale) + ":" + std::to_string(d.sign) + ":" + std::to_string(d.Hi32) + ":" +
             std::to_string(d.Lo64);
    }
    case VT_CLSID: {
      const void* guid = in_vector ? slot : *static_cast<CLSID* const*>(slot);
      return guid == nullptr ? "clsid:null" : "clsid:" + Hex(guid, sizeof(CLSID));
    }
    case VT_BSTR: {
      const BSTR s = *static_cast<const BSTR*>(slot);
      if (s == nullptr) return "bstr:null";
      return "bstr[" + std::to_string(SysStringByteLen(s)) + "]:" + PrintUnits(s, SysStringLen(s));
    }
    case VT_LPSTR: {
      const char* s = *static_cast<char* const*>(slot);
      return s == nullptr ? "lpstr:null" : "lpstr:" + Hex(s, std::strlen(s));
    }
    case VT_LPWSTR: {
      const char16_t* s = *static_cast<char16_t* const*>(slot);
      return s == nullptr ? "lpwstr:null" : "lpwstr:" + PrintUnits(s, std::u16string_view(s).size());
    }
    case VT_CF: {
      const CLIPDATA* clip = in_vector ? static_cast<const CLIPDATA*>(slot) : *static_cast<CLIPDATA* const*>(slot);
      if (clip == nullptr) return "cf:null";
      return "cf[" + std::to_string(clip->cbSize) + "]:" + std::to_string(clip->ulClipFmt) + ":" +
             (clip->pClipData != nullptr && clip->cbSize >= 4 ? Hex(clip->pClipData, clip->cbSize - 4) : "");
    }
    case VT_BLOB:
    case VT_BLOB_OBJECT: {
      const auto* blob = static_cast<const BLOB*>(slot);
      return "blob[" + std::to_string(blob->cbSize) + "]:" +
             (blob->pBlobData != nullptr ? Hex(blob->pBlobData, blob->cbSize) : "");
    }
    case VT_VARIANT: return Braced(PrintNotation(*static_cast<const PROPVARIANT*>(slot)));
    default: return "?";
  }
}

}  // namespace

std::string PrintNotation(const PROPVARIANT& value) {
  char tag[8];
  std::snprintf(tag, sizeof tag, "%04x", value.vt);
  const VARTYPE base = value.vt & kBase;
  std::string text = tag;
  if (value.vt & VT_ARRAY) {
    const SAFEARRAY* array = value.parray;
    if (array == nullptr) return text + " null";
    text += " dims=" + std::to_string(array->cDims);
    size_t count = 1;
    for (USHORT d = 0; d < array->cDims; ++d) {
      text += " [" + std::to_string(array->rgsabound[d].lLbound) + "," + std::to_string(array->rgsabound[d].cElements) + "]";
      count *= array->rgsabound[d].cElements;
    }
    const auto* data = static_cast<const uint8_t*>(array->pvData);
    for (size_t i = 0; i < count; ++i) {
      text += i == 0 ? ':' : ',';
      if (base == VT_VARIANT) {
        PROPVARIANT element;
        std::memcpy(&element, data + i * sizeof(VARIANT), sizeof element);
        text += Braced(PrintNotation(element));
      } else {
        text += PrintElement(base, data + i * array->cbElements, true);
      }
    }
    return text;
  }
  if (value.vt & VT_VECTOR) {
    text += " n=" + std::to_string(value.cac.cElems);
    for (ULONG i = 0; i < value.cac.cElems; ++i)
    {
      text += i == 0 ? ':' : ',';
      text += PrintElement(base, value.cac.pElems + i * MemorySize(base), true);
    }
    return text;
  }
  if (base == VT_EMPTY || base == VT_NULL) return text;
  if (base == VT_DECIMAL) return text + " " + PrintElement(base, &value.decVal, false);
  return text + " " + PrintElement(base, &value.cVal, false);
}

}  // namespace QuvTest

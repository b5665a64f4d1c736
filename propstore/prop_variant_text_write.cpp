/*
 * Turns a PROPVARIANT into a type name, a vector flag and a text. SerializePropVariant looks the
 * type up in the type table; a type found there is written element by element, and other values go
 * whole through WriteBinaryText as base64. Elements are read from the raw bytes of their slot, so
 * a single value and an array share one routine. The three outputs are what DeserializePropVariant
 * takes back.
 */
#include <cstring>
#include <string>
#include <string_view>

#include "propstore/binary_text.h"
#include "propstore/number_text.h"
#include "propstore/type_table.h"
#include "quvutils/platform/codepage.h"
#include "quvutils/propstore/prop_variant_text.h"

namespace QuvUtils {
namespace {

using PropText::AppendDouble;
using PropText::AppendInteger;
using PropText::AppendUnsigned;

// VT_VECTOR, 0x1000, is in neither mask, so it neither forces the binary route nor hides the
// element type: 0x101F gives base 0x1F, VT_LPWSTR.
constexpr VARTYPE kNonTextFlags = 0xE000;  // VT_ARRAY, VT_BYREF, VT_RESERVED
constexpr VARTYPE kBaseMask = 0x0FFF;

// Appends the characters, with the escapes of a vector element when asked.
void AppendText(std::u16string& out, std::u16string_view text, bool escape) {
  if (!escape) {
    out += text;
    return;
  }
  // Runs without a character to escape go in one piece.
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\\' && text[i] != u';') continue;
    out.append(text.data() + run, i - run);
    out += u'\\';
    // The next run starts at the escaped character itself, which is thus copied after its
    // backslash: a;b becomes a\;b.
    run = i;
  }
  out.append(text.data() + run, text.size() - run);
}

void AppendAnsi(std::u16string& out, const char* text, bool escape) {
  if (text == nullptr || *text == '\0') return;
  const size_t length = std::strlen(text);
  if (length > 0x7FFFFFFF) return;
  // The explicit length leaves the terminating zero out of the count, so wide holds just the
  // characters.
  const int units = MultiByteToWideChar(CP_THREAD_ACP, 0, text, static_cast<int>(length), nullptr, 0);
  if (units <= 0) return;
  std::u16string wide(static_cast<size_t>(units), u'\0');
  MultiByteToWideChar(CP_THREAD_ACP, 0, text, static_cast<int>(length), wide.data(), units);
  AppendText(out, wide, escape);
}

std::u16string_view UpToNul(const char16_t* text) {
  return text != nullptr ? std::u16string_view(text) : std::u16string_view();
}

// One element, read from the bytes of its slot.
void AppendElement(std::u16string& out, VARTYPE base, const void* slot, bool escape) {
  switch (base) {
    case VT_I1: AppendInteger(out, *static_cast<const int8_t*>(slot)); break;
    case VT_UI1: AppendInteger(out, *static_cast<const uint8_t*>(slot)); break;
    case VT_I2: AppendInteger(out, *static_cast<const int16_t*>(slot)); break;
    case VT_UI2: AppendInteger(out, *static_cast<const uint16_t*>(slot)); break;
    case VT_I4:
    case VT_INT: AppendInteger(out, *static_cast<const int32_t*>(slot)); break;
    case VT_UI4:
    case VT_UINT: AppendUnsigned(out, *static_cast<const uint32_t*>(slot)); break;
    case VT_I8:
    // Unsigned values from 2^63 up are written as negative numbers; the reader parses a signed
    // number into the same 64 bits, which restores them.
    case VT_UI8: AppendInteger(out, *static_cast<const int64_t*>(slot)); break;
    case VT_BOOL: out += *static_cast<const VARIANT_BOOL*>(slot) != 0 ? u"true" : u"false"; break;
    // Widened first, so the text has the digits of the double: 0.1f gives 0.10000000149011612.
    case VT_R4: AppendDouble(out, static_cast<double>(*static_cast<const float*>(slot))); break;
    case VT_R8: AppendDouble(out, *static_cast<const double*>(slot)); break;
    case VT_BSTR:
    case VT_LPWSTR: AppendText(out, UpToNul(*static_cast<const char16_t* const*>(slot)), escape); break;
    case VT_LPSTR: AppendAnsi(out, *static_cast<const char* const*>(slot), escape); break;
    default: break;
  }
}

}  // namespace

bool SerializePropVariant(const PROPVARIANT& value, std::u16string& type_name, bool& vector,
                          std::u16string& value_text) {
  const PropText::TextType* type =
      (value.vt & kNonTextFlags) == 0 ? PropText::TypeForTag(value.vt & kBaseMask) : nullptr;
  if (type == nullptr) {
    std::u16string text;
    // The local text keeps the outputs untouched when this fails.
    if (!PropText::WriteBinaryText(value, text)) return false;
    type_name = PropText::kBinaryName;
    vector = false;
    value_text = std::move(text);
    return true;
  }
  const VARTYPE base = value.vt & kBaseMask;
  type_name = type->name;
  vector = (value.vt & VT_VECTOR) != 0;
  value_text.clear();
  if (!vector) {
    // A single value is not split on reading, so semicolons in it stay bare.
    AppendElement(value_text, base, &value.cVal, false);
    return true;
  }
  const auto* elements = reinterpret_cast<const uint8_t*>(value.cac.pElems);
  if (elements == nullptr) return true;
  const size_t size = type->element_size;
  for (ULONG i = 0; i < value.cac.cElems; ++i) {
    // Bare, while semicolons inside an element carry a backslash; that tells the two apart.
    if (i > 0) value_text += u';';
    AppendElement(value_text, base, elements + i * size, true);
  }
  return true;
}

}  // namespace QuvUtils

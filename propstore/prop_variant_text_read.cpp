#include <cstring>
#include <string>
#include <string_view>

#include "propstore/binary_text.h"
#include "propstore/number_text.h"
#include "propstore/type_table.h"
#include "propstore/vector_text.h"
#include "quvutils/platform/codepage.h"
#include "quvutils/propstore/prop_variant_text.h"

namespace QuvUtils {
namespace {

using PropText::ReadDouble;
using PropText::ReadInteger32;
using PropText::ReadInteger64;

// Null when the task allocator has no room, as the format leaves it.
char16_t* WideCopy(std::u16string_view text) noexcept {
  auto* copy = static_cast<char16_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(char16_t)));
  if (copy == nullptr) return nullptr;
  if (!text.empty()) std::memcpy(copy, text.data(), text.size() * sizeof(char16_t));
  copy[text.size()] = u'\0';
  return copy;
}

// The text in the thread's ANSI code page, in a block as long as the
// conversion needs (not cut to the text's length in characters, which
// would break every character that takes more than one byte).
char* AnsiCopy(std::u16string_view text) noexcept {
  int bytes = 0;
  if (!text.empty() && text.size() <= 0x7FFFFFFF) {
    bytes = WideCharToMultiByte(CP_THREAD_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                nullptr);
    if (bytes < 0) bytes = 0;
  }
  auto* copy = static_cast<char*>(CoTaskMemAlloc(static_cast<size_t>(bytes) + 1));
  if (copy == nullptr) return nullptr;
  if (bytes > 0)
    bytes = WideCharToMultiByte(CP_THREAD_ACP, 0, text.data(), static_cast<int>(text.size()), copy, bytes, nullptr,
                                nullptr);
  copy[bytes > 0 ? bytes : 0] = '\0';
  return copy;
}

// Reads one element text into the bytes of its slot.
void ReadElement(VARTYPE tag, std::u16string_view text, void* slot) {
  switch (tag) {
    case VT_I1:
    case VT_UI1: *static_cast<uint8_t*>(slot) = static_cast<uint8_t>(ReadInteger32(text)); break;
    case VT_I2:
    case VT_UI2: *static_cast<uint16_t*>(slot) = static_cast<uint16_t>(ReadInteger32(text)); break;
    case VT_I4: *static_cast<int32_t*>(slot) = ReadInteger32(text); break;
    case VT_UI4: {
      const auto wide = static_cast<uint64_t>(ReadInteger64(text));
      *static_cast<uint32_t*>(slot) = wide > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(wide);
      break;
    }
    case VT_I8:
    case VT_UI8: *static_cast<int64_t*>(slot) = ReadInteger64(text); break;
    case VT_BOOL: *static_cast<VARIANT_BOOL*>(slot) = text == u"true" ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_R4: *static_cast<float*>(slot) = static_cast<float>(ReadDouble(text)); break;
    case VT_R8: *static_cast<double*>(slot) = ReadDouble(text); break;
    case VT_BSTR: {
      // Up to the first zero character, as SysAllocString takes it.
      const std::u16string_view upto = text.substr(0, text.find(u'\0'));
      *static_cast<BSTR*>(slot) = SysAllocStringLen(upto.data(), static_cast<UINT>(upto.size()));
      break;
    }
    case VT_LPSTR: *static_cast<char**>(slot) = AnsiCopy(text); break;
    case VT_LPWSTR: *static_cast<char16_t**>(slot) = WideCopy(text); break;
    default: break;
  }
}

}  // namespace

bool DeserializePropVariant(const std::u16string& type_name, bool vector, const std::u16string& value_text,
                            PROPVARIANT& value) {
  if (type_name == PropText::kBinaryName) return PropText::ReadBinaryText(value_text, value);
  const PropText::TextType* type = PropText::TypeForName(type_name);
  if (type == nullptr) return false;
  if (!vector) {
    ReadElement(type->tag, value_text, &value.cVal);
    value.vt = type->tag;
    return true;
  }
  PropText::ElementTexts elements(value_text);
  const size_t count = elements.Count();
  if (count > 0xFFFFFFFFu) return false;
  // Allocated also for no elements, so that the vector always has an array.
  auto* array = static_cast<uint8_t*>(CoTaskMemAlloc(count * type->element_size));
  if (array == nullptr) return false;
  std::memset(array, 0, count * type->element_size);
  std::u16string scratch;
  std::u16string_view element;
  for (size_t i = 0; elements.Next(element, scratch); ++i) ReadElement(type->tag, element, array + i * type->element_size);
  value.cac.cElems = static_cast<ULONG>(count);
  value.cac.pElems = reinterpret_cast<CHAR*>(array);
  value.vt = static_cast<VARTYPE>(type->tag | VT_VECTOR);
  return true;
}

}  // namespace QuvUtils

// The type table of the text encoding: names, tags and element sizes.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "quvutils/platform/propvariant.h"

namespace QuvUtils::PropText {

struct TextType {
  std::u16string_view name;
  VARTYPE tag;           // the tag the reader produces
  size_t element_size;   // bytes of one vector element in memory
};

inline constexpr TextType kTextTypes[] = {
    {u"char", VT_I1, 1},      {u"byte", VT_UI1, 1},      {u"short", VT_I2, 2},    {u"ushort", VT_UI2, 2},
    {u"int", VT_I4, 4},       {u"uint", VT_UI4, 4},      {u"int64", VT_I8, 8},    {u"uint64", VT_UI8, 8},
    {u"bool", VT_BOOL, 2},    {u"float", VT_R4, 4},      {u"double", VT_R8, 8},   {u"bstr", VT_BSTR, sizeof(BSTR)},
    {u"cstr", VT_LPSTR, sizeof(LPSTR)}, {u"string", VT_LPWSTR, sizeof(LPWSTR)},
};

inline constexpr std::u16string_view kBinaryName = u"binary";

// The entry a tag's low 12 bits are written under (VT_INT as "int", VT_UINT
// as "uint"); none for the tags that go the "binary" way.
constexpr const TextType* TypeForTag(VARTYPE base) noexcept {
  if (base == VT_INT) base = VT_I4;
  if (base == VT_UINT) base = VT_UI4;
  for (const TextType& type : kTextTypes)
    if (type.tag == base) return &type;
  return nullptr;
}

constexpr const TextType* TypeForName(std::u16string_view name) noexcept {
  for (const TextType& type : kTextTypes)
    if (type.name == name) return &type;
  return nullptr;
}

}  // namespace QuvUtils::PropText

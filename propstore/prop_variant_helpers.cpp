/*
 * Fills PROPVARIANTs from plain C++ values and reads one back as text. The setters overwrite the
 * value without clearing it, so one that owns memory must be cleared first; afterwards the caller
 * owns any string or array and frees it with PropVariantClear. Lists take one of two shapes, a
 * vector of strings or a single joined string, and the VARTYPE argument picks which. Reading goes
 * through SerializePropVariant.
 */
#include "quvutils/propstore/prop_variant_helpers.h"

#include <string_view>

#include "propstore/text_space.h"
#include "quvutils/propstore/prop_variant_text.h"

namespace QuvUtils {
namespace {

constexpr VARTYPE kStringVector = VT_VECTOR | VT_LPWSTR;
// The semicolon is also a default separator, so a and b joined as "a; b" are cut apart again.
constexpr std::u16string_view kJoinSeparator = u"; ";
constexpr const char16_t* kDefaultSeparators = u",;";

// The tokens between runs of separator characters, trimmed; no token is
// empty before trimming.
std::vector<std::u16string> CutTokens(std::u16string_view text, std::u16string_view separators) {
  std::vector<std::u16string> tokens;
  size_t position = 0;
  while (true) {
    // Skips a whole run of separators, so a;;b gives two tokens. A token of spaces alone is kept
    // as an empty string after trimming.
    position = text.find_first_not_of(separators, position);
    if (position == std::u16string_view::npos) break;
    const size_t end = text.find_first_of(separators, position);
    const std::u16string_view token =
        text.substr(position, end == std::u16string_view::npos ? std::u16string_view::npos : end - position);
    tokens.emplace_back(PropText::Trim(token));
    if (end == std::u16string_view::npos) break;
    position = end + 1;
  }
  return tokens;
}

}  // namespace

HRESULT SetBoolProp(PROPVARIANT& value, bool flag) noexcept {
  value.vt = VT_BOOL;
  value.boolVal = flag ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT SetIntProp(PROPVARIANT& value, int32_t number) noexcept {
  value.vt = VT_I4;
  value.lVal = number;
  return S_OK;
}

HRESULT SetUIntProp(PROPVARIANT& value, uint32_t number) noexcept {
  value.vt = VT_UI4;
  value.ulVal = number;
  return S_OK;
}

HRESULT SetShortProp(PROPVARIANT& value, int16_t number) noexcept {
  value.vt = VT_I2;
  value.iVal = number;
  return S_OK;
}

HRESULT SetDoubleProp(PROPVARIANT& value, double number) noexcept {
  value.vt = VT_R8;
  value.dblVal = number;
  return S_OK;
}

HRESULT SetStringProp(PROPVARIANT& value, const char16_t* text) noexcept {
  value.vt = VT_LPWSTR;
  // Null before the copy, so that a failed copy leaves no stray pointer for PropVariantClear to
  // free.
  value.pwszVal = nullptr;
  return SHStrDupW(text, &value.pwszVal);
}

HRESULT SetEmptyProp(PROPVARIANT& value) noexcept {
  value.vt = VT_EMPTY;
  // S_FALSE is still a success code, so a FAILED test lets the empty value through to the store.
  return S_FALSE;
}

HRESULT SetStringVectorProp(PROPVARIANT& value, const std::vector<std::u16string>& items) {
  value.vt = kStringVector;
  value.calpwstr.cElems = static_cast<ULONG>(items.size());
  value.calpwstr.pElems =
      items.empty() ? nullptr : static_cast<LPWSTR*>(CoTaskMemAlloc(items.size() * sizeof(LPWSTR)));
  if (value.calpwstr.pElems == nullptr) return E_OUTOFMEMORY;
  for (size_t i = 0; i < items.size(); ++i) {
    const HRESULT hr = SHStrDupW(items[i].c_str(), &value.calpwstr.pElems[i]);
    if (FAILED(hr)) {
      // Only the strings before i exist; they go before the array that holds their pointers.
      for (size_t made = 0; made < i; ++made) CoTaskMemFree(value.calpwstr.pElems[made]);
      CoTaskMemFree(value.calpwstr.pElems);
      // Not left pointing at what was just freed.
      PropVariantInit(&value);
      return hr;
    }
  }
  return S_OK;
}

HRESULT SetListStringProp(PROPVARIANT& value, const std::vector<std::u16string>& items, VARTYPE type) {
  if (type == kStringVector) return SetStringVectorProp(value, items);
  if (type != VT_LPWSTR) return E_INVALIDARG;
  std::u16string joined;
  for (const std::u16string& item : items) {
    // Tests the text so far and not the index, so empty items at the front add no separator.
    if (!joined.empty()) joined += kJoinSeparator;
    joined += item;
  }
  return SetStringProp(value, joined.c_str());
}

HRESULT SetListStringProp(PROPVARIANT& value, const char16_t* text, VARTYPE type, const char16_t* separators) {
  if (type == VT_LPWSTR) return SetStringProp(value, text);
  if (type != kStringVector) return E_INVALIDARG;
  // Each character of the set separates by itself; null or an empty set means comma and semicolon.
  const std::u16string_view set =
      separators != nullptr && *separators != u'\0' ? separators : kDefaultSeparators;
  return SetStringVectorProp(value, CutTokens(text != nullptr ? text : u"", set));
}

std::u16string GetStringProp(const PROPVARIANT& value) {
  if (value.vt == VT_EMPTY || value.vt == VT_NULL) return {};
  std::u16string type_name;
  bool vector = false;
  std::u16string text;
  // Base64 of a type without a text form is not passed off as a string. A vector gives its
  // elements joined by semicolons, with escapes.
  if (!SerializePropVariant(value, type_name, vector, text) || type_name == u"binary") return {};
  return text;
}

}  // namespace QuvUtils

// Filling a PROPVARIANT with the few types applications keep as document
// properties, and reading any value back as text.
//
// The setters overwrite the tag and the value and free nothing the value
// held before: pass an empty or cleared value, and clear it with
// PropVariantClear when done. Every block they attach comes from the task
// allocator.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quvutils/export.h"
#include "quvutils/platform/propvariant.h"

namespace QuvUtils {

// VT_BOOL: -1 (all bits set) for true, 0 for false. S_OK.
QUVUTILS_API HRESULT SetBoolProp(PROPVARIANT& value, bool flag) noexcept;
// VT_I4, VT_UI4, VT_I2, VT_R8. S_OK.
QUVUTILS_API HRESULT SetIntProp(PROPVARIANT& value, int32_t number) noexcept;
QUVUTILS_API HRESULT SetUIntProp(PROPVARIANT& value, uint32_t number) noexcept;
QUVUTILS_API HRESULT SetShortProp(PROPVARIANT& value, int16_t number) noexcept;
QUVUTILS_API HRESULT SetDoubleProp(PROPVARIANT& value, double number) noexcept;

// VT_LPWSTR with a task-memory copy of the text; the tag is written first,
// so a failed copy leaves VT_LPWSTR with a null pointer and its failure
// code: E_OUTOFMEMORY, or E_INVALIDARG for a null text.
QUVUTILS_API HRESULT SetStringProp(PROPVARIANT& value, const char16_t* text) noexcept;

// VT_EMPTY. Returns S_FALSE, a success code that is not S_OK.
QUVUTILS_API HRESULT SetEmptyProp(PROPVARIANT& value) noexcept;

// VT_VECTOR | VT_LPWSTR holding a copy of every item. No items give a
// vector of count 0 with no array and E_OUTOFMEMORY, as the original
// library answers. If an item cannot be copied, the copies made so far and
// the array are freed, the value is reset to VT_EMPTY and the copy's
// failure code returned.
QUVUTILS_API HRESULT SetStringVectorProp(PROPVARIANT& value, const std::vector<std::u16string>& items);

// By `type`: VT_LPWSTR joins the items with "; " between an item and the
// text built so far when that is not empty (so empty items at the head
// leave no trace, later ones leave their separator); VT_VECTOR | VT_LPWSTR
// is SetStringVectorProp. Any other type: E_INVALIDARG, value untouched.
QUVUTILS_API HRESULT SetListStringProp(PROPVARIANT& value, const std::vector<std::u16string>& items, VARTYPE type);

// By `type`: VT_LPWSTR copies the text as it is (a null text gives
// E_INVALIDARG and a null pointer, as SetStringProp); VT_VECTOR | VT_LPWSTR
// cuts it at every character of `separators` (",;" when null or empty),
// runs of separators counting as one and giving no empty token, trims each
// token of white space (the set the text encoding skips) and stores them
// with SetStringVectorProp; a null text counts as empty. Any other type:
// E_INVALIDARG, value untouched.
QUVUTILS_API HRESULT SetListStringProp(PROPVARIANT& value, const char16_t* text, VARTYPE type,
                                       const char16_t* separators);

// The value text of the text encoding for the types it writes as text
// (numbers, booleans, strings and their vectors); the empty string for
// VT_EMPTY, VT_NULL and every type it writes as "binary".
QUVUTILS_API std::u16string GetStringProp(const PROPVARIANT& value);

}  // namespace QuvUtils

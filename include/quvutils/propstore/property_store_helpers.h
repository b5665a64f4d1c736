// One-call reading and writing of single properties on any IPropertyStore,
// and the merging of one store into another. Each setter builds the value
// with the PROPVARIANT helper of the same name and hands it to SetValue:
// false when the value cannot be built (the store is then not touched),
// otherwise whether SetValue succeeded. A null store gives false (nothing
// for the getters and MergePropertyStore).
#pragma once

#include <string>
#include <vector>

#include "quvutils/export.h"
#include "quvutils/platform/propvariant.h"

namespace QuvUtils {

// VT_LPWSTR, a copy of the text; false for a null text.
QUVUTILS_API bool SetStringProp(IPropertyStore* store, REFPROPERTYKEY key, const char16_t* text);
// VT_I4.
QUVUTILS_API bool SetIntProp(IPropertyStore* store, REFPROPERTYKEY key, LONG number);
// VT_VECTOR | VT_LPWSTR holding a copy of every item; false for no items.
QUVUTILS_API bool SetStringVectorProp(IPropertyStore* store, REFPROPERTYKEY key,
                                      const std::vector<std::u16string>& items);
// The text cut at ',' and ';' into trimmed items, stored as
// VT_VECTOR | VT_LPWSTR: "a; b ,c" stores "a", "b", "c". False when the
// text holds no item.
QUVUTILS_API bool SetListStringProp(IPropertyStore* store, REFPROPERTYKEY key, const char16_t* text);
// Stores VT_EMPTY, which removes the key from a MemoryPropertyStore.
QUVUTILS_API bool DeleteProp(IPropertyStore* store, REFPROPERTYKEY key);
// SetStringProp, or DeleteProp for a null or empty text.
QUVUTILS_API bool SetStringPropRemoveIfEmpty(IPropertyStore* store, REFPROPERTYKEY key, const char16_t* text);
// SetListStringProp, or DeleteProp for a null or empty text.
QUVUTILS_API bool SetListStringPropRemoveIfEmpty(IPropertyStore* store, REFPROPERTYKEY key, const char16_t* text);

// The stored value as GetStringProp renders it; empty when the store cannot
// give the value or the value has no text form.
QUVUTILS_API std::u16string GetString(IPropertyStore* store, REFPROPERTYKEY key);

// Writes every property of `source` into `target` in the source's key
// order; the target's other keys stay, and with a MemoryPropertyStore target
// a VT_EMPTY value removes its key. Results of the stores' calls are not
// looked at. Nothing happens when either store is null.
QUVUTILS_API void MergePropertyStore(IPropertyStore* target, IPropertyStore* source);

}  // namespace QuvUtils

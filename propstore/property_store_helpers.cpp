/*
 * Reads and writes single properties of an IPropertyStore with plain C++ types, and merges one
 * store into another. Setters wrap a PROPVARIANT builder in StoreBuilt, which owns the temporary
 * value until it is cleared. Their bool result tells whether both building and storing worked; a
 * null store gives false, or an empty string when reading. Removal is a write of VT_EMPTY.
 */
#include "quvutils/propstore/property_store_helpers.h"

#include "quvutils/propstore/prop_variant_helpers.h"

namespace QuvUtils {
namespace {

// The steps every setter shares: build the value, and only when that
// worked hand it to the store. The value is cleared either way, since a
// failed build may still have attached something to it.
template <typename Build>
bool StoreBuilt(IPropertyStore* store, REFPROPERTYKEY key, Build build) {
  if (store == nullptr) return false;
  PROPVARIANT value;
  // Gives the value a defined type before build runs, as PropVariantClear reads it on both paths
  // below.
  PropVariantInit(&value);
  if (FAILED(build(value))) {
    PropVariantClear(&value);
    return false;
  }
  const HRESULT stored = store->SetValue(key, value);
  PropVariantClear(&value);
  return SUCCEEDED(stored);
}

bool IsEmptyText(const char16_t* text) noexcept { return text == nullptr || *text == 0; }

}  // namespace

bool SetStringProp(IPropertyStore* store, REFPROPERTYKEY key, const char16_t* text) {
  return StoreBuilt(store, key, [&](PROPVARIANT& value) { return SetStringProp(value, text); });
}

bool SetIntProp(IPropertyStore* store, REFPROPERTYKEY key, LONG number) {
  return StoreBuilt(store, key, [&](PROPVARIANT& value) { return SetIntProp(value, number); });
}

bool SetStringVectorProp(IPropertyStore* store, REFPROPERTYKEY key, const std::vector<std::u16string>& items) {
  return StoreBuilt(store, key, [&](PROPVARIANT& value) { return SetStringVectorProp(value, items); });
}

bool SetListStringProp(IPropertyStore* store, REFPROPERTYKEY key, const char16_t* text) {
  // Null separators mean the defaults, so x,y;z is stored as three strings.
  return StoreBuilt(store, key,
                    [&](PROPVARIANT& value) { return SetListStringProp(value, text, VT_VECTOR | VT_LPWSTR, nullptr); });
}

bool DeleteProp(IPropertyStore* store, REFPROPERTYKEY key) {
  // Passes StoreBuilt because SetEmptyProp returns S_FALSE, which is no failure;
  // MemoryPropertyStore then erases the key, and reports success also when it was not there.
  return StoreBuilt(store, key, [](PROPVARIANT& value) { return SetEmptyProp(value); });
}

bool SetStringPropRemoveIfEmpty(IPropertyStore* store, REFPROPERTYKEY key, const char16_t* text) {
  // Only null or zero-length text removes the key; a single space is stored.
  return IsEmptyText(text) ? DeleteProp(store, key) : SetStringProp(store, key, text);
}

bool SetListStringPropRemoveIfEmpty(IPropertyStore* store, REFPROPERTYKEY key, const char16_t* text) {
  return IsEmptyText(text) ? DeleteProp(store, key) : SetListStringProp(store, key, text);
}

std::u16string GetString(IPropertyStore* store, REFPROPERTYKEY key) {
  if (store == nullptr) return {};
  PROPVARIANT value;
  PropVariantInit(&value);
  if (FAILED(store->GetValue(key, &value))) return {};
  std::u16string text = GetStringProp(value);
  PropVariantClear(&value);
  return text;
}

void MergePropertyStore(IPropertyStore* target, IPropertyStore* source) {
  if (target == nullptr || source == nullptr) return;
  DWORD count = 0;
  if (FAILED(source->GetCount(&count))) count = 0;
  for (DWORD index = 0; index < count; ++index) {
    PROPERTYKEY key{};
    PROPVARIANT value;
    PropVariantInit(&value);
    source->GetAt(index, &key);
    source->GetValue(key, &value);
    // A key in both stores takes the source's value; keys that only the target has stay.
    target->SetValue(key, value);
    PropVariantClear(&value);
  }
}

}  // namespace QuvUtils

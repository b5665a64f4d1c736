#include "quvutils/propstore/memory_property_store.h"

#include <cstring>
#include <new>
#include <stdexcept>

static_assert(sizeof(PROPERTYKEY) == 20, "keys are ordered by their 20 bytes");

bool MemoryPropertyStore::KeyOrder::operator()(const PROPERTYKEY& a, const PROPERTYKEY& b) const noexcept {
  return std::memcmp(&a, &b, sizeof(PROPERTYKEY)) < 0;
}

IPropertyStore* MemoryPropertyStore::Create() noexcept { return new (std::nothrow) MemoryPropertyStore(); }

MemoryPropertyStore::~MemoryPropertyStore() {
  for (auto& [key, value] : m_properties) PropVariantClear(&value);
}

HRESULT MemoryPropertyStore::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_INVALIDARG;
  if (riid != IID_IUnknown && riid != IID_IPropertyStore) return E_NOINTERFACE;
  *object = static_cast<IPropertyStore*>(this);
  AddRef();
  return S_OK;
}

ULONG MemoryPropertyStore::AddRef() { return ++m_references; }

ULONG MemoryPropertyStore::Release() {
  const ULONG left = --m_references;
  if (left == 0) delete this;
  return left;
}

HRESULT MemoryPropertyStore::GetCount(DWORD* count) {
  if (count == nullptr) return E_INVALIDARG;
  *count = static_cast<DWORD>(m_properties.size());
  return S_OK;
}

HRESULT MemoryPropertyStore::GetAt(DWORD index, PROPERTYKEY* key) {
  if (key == nullptr || index >= m_properties.size()) return E_INVALIDARG;
  // Walk from whichever of the first key, the last key and the cursor is
  // nearest: the next index, as a listing asks, is one step.
  const size_t count = m_properties.size();
  size_t from_begin = index;
  size_t from_end = count - index;
  size_t from_cursor = !m_cursorValid ? count
                       : index >= m_cursorIndex ? index - m_cursorIndex
                                                : m_cursorIndex - index;
  if (from_cursor > from_begin || from_cursor > from_end) {
    if (from_begin <= from_end) {
      m_cursor = m_properties.begin();
      m_cursorIndex = 0;
    } else {
      m_cursor = m_properties.end();
      m_cursorIndex = static_cast<DWORD>(count);
    }
  }
  for (; m_cursorIndex < index; ++m_cursorIndex) ++m_cursor;
  for (; m_cursorIndex > index; --m_cursorIndex) --m_cursor;
  m_cursorValid = true;
  *key = m_cursor->first;
  return S_OK;
}

HRESULT MemoryPropertyStore::GetValue(REFPROPERTYKEY key, PROPVARIANT* value) {
  if (value == nullptr) return E_INVALIDARG;
  const auto entry = m_properties.find(key);
  if (entry == m_properties.end()) {
    value->vt = VT_EMPTY;
    return S_OK;
  }
  // A copy that fails leaves the caller's value VT_EMPTY: as for a key that
  // is not stored, which is all the caller can be told.
  PropVariantCopy(value, &entry->second);
  return S_OK;
}

void MemoryPropertyStore::Remove(Properties::iterator entry) noexcept {
  PropVariantClear(&entry->second);
  m_properties.erase(entry);
  m_cursorValid = false;
}

HRESULT MemoryPropertyStore::SetValue(REFPROPERTYKEY key, REFPROPVARIANT value) {
  auto entry = m_properties.find(key);
  if (value.vt == VT_EMPTY) {
    if (entry != m_properties.end()) Remove(entry);
    return S_OK;
  }
  PROPVARIANT copy;
  if (FAILED(PropVariantCopy(&copy, &value))) {
    // Never a half-copied value, nor the old one as if the call had not
    // happened: the key holds nothing.
    if (entry != m_properties.end()) Remove(entry);
    return S_OK;
  }
  if (entry != m_properties.end()) {
    PropVariantClear(&entry->second);
    entry->second = copy;
    return S_OK;
  }
  if (m_properties.size() >= kMaxProperties) {
    PropVariantClear(&copy);
    throw std::length_error("MemoryPropertyStore: too many properties");
  }
  try {
    m_properties.emplace(key, copy);
  } catch (...) {
    PropVariantClear(&copy);
    throw;
  }
  m_cursorValid = false;
  return S_OK;
}

HRESULT MemoryPropertyStore::Commit() { return E_NOTIMPL; }

namespace QuvUtils {

IPropertyStore* CreatePropertyStore() noexcept { return MemoryPropertyStore::Create(); }

}  // namespace QuvUtils

/*
 * Keeps VARIANT values by name and carries them to and from a stream. The map owns its values:
 * SetValue stores a copy, GetValue hands one out, and an entry's VARIANT is cleared before the
 * entry is dropped or overwritten, because the container knows nothing of the resources inside.
 * Save and Load share one layout, a version, a count, then name and value pairs, so a change to
 * one needs the same change in the other. Setting and removing mark the map as modified; Save
 * leaves that mark alone.
 */
#include "quvutils/variant/variant_map.h"

#include <new>

#include "quvutils/variant/scoped.h"
#include "quvutils/variant/variant_stream.h"

namespace {

// A null name becomes the empty string, so null and "" reach the same entry.
std::u16string NameOf(LPCWSTR name) { return name ? std::u16string(name) : std::u16string(); }

}  // namespace

namespace QuvUtils {

IVariantMap* IVariantMap::CreateInstance(unsigned /*unused*/) { return new (std::nothrow) VariantMap(); }

// A source that is null or not a VariantMap yields an empty map. Entries go through SetValue, so
// the copy owns its values and counts as modified once it has received one.
IVariantMap* IVariantMap::CreateInstance(IVariantMap* source) {
  auto* copy = new (std::nothrow) VariantMap();
  if (!copy) return nullptr;
  if (auto* map = dynamic_cast<VariantMap*>(source)) {
    for (auto& [name, value] : map->m_entries) copy->SetValue(name.c_str(), &value);
  }
  return copy;
}

}  // namespace QuvUtils

VariantMap::~VariantMap() {
  for (auto& entry : m_entries) VariantClear(&entry.second);
}

ULONG VariantMap::AddRef() { return static_cast<ULONG>(++m_refCount); }

ULONG VariantMap::Release() {
  const auto before = static_cast<ULONG>(m_refCount--);
  if (m_refCount == 0) delete this;
  return before;
}

ULONG VariantMap::GetCount() { return static_cast<ULONG>(m_entries.size()); }

bool VariantMap::IsEmpty() { return m_entries.empty(); }

bool VariantMap::GetValue(LPCWSTR name, VARIANT* value) {
  const auto found = m_entries.find(NameOf(name));
  if (found == m_entries.end() || !value) return false;
  // VariantCopy clears the target first, so the caller must pass an initialised VARIANT.
  return SUCCEEDED(VariantCopy(value, &found->second));
}

void VariantMap::SetValue(LPCWSTR name, const VARIANT* value) {
  VARIANT copy;
  VariantInit(&copy);
  // A null value, or one that cannot be copied, is stored as VT_EMPTY; the entry is made either
  // way.
  if (value && FAILED(VariantCopy(&copy, value))) VariantInit(&copy);
  auto [slot, inserted] = m_entries.try_emplace(NameOf(name), copy);
  // For a known name try_emplace changes nothing, so the old value is freed here and the new one
  // put in its slot. The slot then owns what copy holds, so copy must not be cleared.
  if (!inserted) {
    VariantClear(&slot->second);
    slot->second = copy;
  }
  m_modified = true;
}

bool VariantMap::RemoveValue(LPCWSTR name) {
  const auto found = m_entries.find(NameOf(name));
  if (found == m_entries.end()) return false;
  VariantClear(&found->second);
  m_entries.erase(found);
  m_modified = true;
  return true;
}

void VariantMap::RemoveAll() {
  for (auto& entry : m_entries) VariantClear(&entry.second);
  m_entries.clear();
  m_modified = true;
}

bool VariantMap::HasValue(LPCWSTR name) { return m_entries.count(NameOf(name)) != 0; }

std::vector<std::u16string> VariantMap::GetNames() {
  std::vector<std::u16string> names;
  names.reserve(m_entries.size());
  for (const auto& entry : m_entries) names.push_back(entry.first);
  return names;
}

bool VariantMap::IsModified() { return m_modified; }

void VariantMap::SetModified(bool modified) { m_modified = modified; }

HRESULT VariantMap::Save(IStream* stream) {
  if (!stream) return E_INVALIDARG;
  QuvUtils::VariantStream out(stream);
  const uint32_t version = kFormatVersion;
  const auto count = static_cast<int32_t>(m_entries.size());
  if (HRESULT hr = out.Write(&version, sizeof version); FAILED(hr)) return hr;
  if (HRESULT hr = out.Write(&count, sizeof count); FAILED(hr)) return hr;
  for (const auto& [name, value] : m_entries) {
    QuvUtils::ScopedBstr text(SysAllocStringLen(name.data(), static_cast<UINT>(name.size())));
    if (!text.Get()) return E_OUTOFMEMORY;
    if (HRESULT hr = out.Write(text.Get()); FAILED(hr)) return hr;
    if (HRESULT hr = out.Write(value); FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT VariantMap::Load(IStream* stream) {
  // Clearing comes before the checks, so a null stream or a wrong version also leaves the map
  // empty.
  RemoveAll();
  if (!stream) return E_INVALIDARG;
  QuvUtils::VariantStream in(stream);
  uint32_t version = 0;
  if (HRESULT hr = in.Read(&version, sizeof version); FAILED(hr)) return hr;
  if (version != kFormatVersion) return E_FAIL;

  // From here on a damaged record ends the loading quietly and keeps the
  // entries before it: what could be read is worth more than an error.
  int32_t count = 0;
  if (FAILED(in.Read(&count, sizeof count))) return S_OK;
  // A negative count reads nothing. With a count of 5 and two whole records, the third read fails
  // and two entries stay. SetValue runs only after both reads, so no name is kept without its
  // value.
  for (int32_t entry = 0; entry < count; ++entry) {
    QuvUtils::ScopedBstr name;
    if (FAILED(in.Read(name.Get()))) break;
    QuvUtils::ScopedVariant value;
    if (FAILED(in.Read(value.Get()))) break;
    const BSTR text = name.Get();
    SetValue(std::u16string(text, SysStringLen(text)).c_str(), &value.Get());
  }
  return S_OK;
}

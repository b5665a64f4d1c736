// IVariantMap: a reference-counted dictionary from names to VARIANT values,
// ordered by the names' UTF-16 code units (case-sensitive), with a modified
// flag and a persistent form of its own. VariantMap is the library's one
// implementation, made by the two IVariantMap::CreateInstance factories.
//
// Persistent form, at the stream's position, little-endian:
//   4 bytes   version, 1
//   4 bytes   entry count N, signed
//   N times   the name (4-byte length in bytes, then UTF-16LE), then the
//             value as VariantStream writes it, with objects as absent
// in ascending name order.
//
// Load is lenient: after a good version, a damaged or truncated entry ends
// the loading with S_OK and keeps the entries before it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "quvutils/export.h"
#include "quvutils/platform/com.h"
#include "quvutils/platform/oleaut.h"

namespace QuvUtils {

class QUVUTILS_API IVariantMap {
 public:
  // Both give a map with one reference and the modified flag clear, or
  // null without memory. The argument of the first is not used. The second
  // deep-copies the entries of a VariantMap (setting the modified flag when
  // there is one); any other map, or null, gives an empty map.
  static IVariantMap* CreateInstance(unsigned unused = 0);
  static IVariantMap* CreateInstance(IVariantMap* source);

  // The count after the increment; Release answers the count it had before
  // and deletes the map at 0.
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT Load(IStream* stream) = 0;
  virtual HRESULT Save(IStream* stream) = 0;
  virtual ULONG GetCount() = 0;
  virtual bool IsEmpty() = 0;
  // VariantCopy into `value`, which must be initialized; false, the
  // variant untouched, for an absent name.
  virtual bool GetValue(LPCWSTR name, VARIANT* value) = 0;
  // Stores a deep copy (VT_EMPTY when the copy fails) and sets the
  // modified flag.
  virtual void SetValue(LPCWSTR name, const VARIANT* value) = 0;
  virtual bool RemoveValue(LPCWSTR name) = 0;
  virtual void RemoveAll() = 0;
  virtual bool HasValue(LPCWSTR name) = 0;
  virtual std::vector<std::u16string> GetNames() = 0;
  virtual bool IsModified() = 0;
  virtual void SetModified(bool modified) = 0;

 protected:
  IVariantMap() = default;
  IVariantMap(const IVariantMap&) = default;
  IVariantMap& operator=(const IVariantMap&) = default;
  virtual ~IVariantMap() = default;
};

// Holds the caller's reference to a map and releases it.
struct VariantMapReleaser {
  void operator()(IVariantMap* map) const noexcept { map->Release(); }
};
using VariantMapPtr = std::unique_ptr<IVariantMap, VariantMapReleaser>;

}  // namespace QuvUtils

// Not copyable: a map lives on the heap from CreateInstance to its last
// Release. A null name is the empty name.
class QUVUTILS_API VariantMap final : public QuvUtils::IVariantMap {
 public:
  static constexpr uint32_t kFormatVersion = 1;

  VariantMap(const VariantMap&) = delete;
  VariantMap& operator=(const VariantMap&) = delete;

  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT Load(IStream* stream) override;
  HRESULT Save(IStream* stream) override;
  ULONG GetCount() override;
  bool IsEmpty() override;
  bool GetValue(LPCWSTR name, VARIANT* value) override;
  void SetValue(LPCWSTR name, const VARIANT* value) override;
  bool RemoveValue(LPCWSTR name) override;
  void RemoveAll() override;
  bool HasValue(LPCWSTR name) override;
  std::vector<std::u16string> GetNames() override;
  bool IsModified() override;
  void SetModified(bool modified) override;

 private:
  friend class QuvUtils::IVariantMap;

  VariantMap() = default;
  ~VariantMap() override;

  int32_t m_refCount = 1;
  // std::u16string compares its code units as unsigned 16-bit numbers,
  // which is the ordinal order.
  std::map<std::u16string, VARIANT> m_entries;
  bool m_modified = false;
};

// Helpers shared by the OLE Automation tests: byte and status renderings as
// the reference tables write them, and small COM objects that count what is
// done to them.
#pragma once

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "quvutils/platform/oleaut.h"
#include "support/reference_table.h"

namespace QuvTest {

inline std::vector<ReferenceTable::Row> OleAutTable(const std::string& name) {
  return ReferenceTable("data/" + name + ".tsv").Rows();
}

inline std::string HexOf(HRESULT value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

inline std::string VtHex(VARTYPE vt) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(vt));
  return text;
}

inline std::string BytesHex(const void* data, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

inline std::vector<unsigned char> HexBytes(std::string_view hex) {
  std::vector<unsigned char> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<unsigned char>(std::stoul(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

// True when `actual` has the bytes the table cell gives, where '<ptr>'
// stands for 8 bytes of an address that is no data.
inline bool BytesMatch(std::string_view expected, const void* actual, size_t size) {
  const std::string hex = BytesHex(actual, size);
  size_t at = 0;
  for (size_t i = 0; i < expected.size();) {
    if (expected.substr(i, 5) == "<ptr>") {
      i += 5;
      at += 16;
      continue;
    }
    if (at + 2 > hex.size() || expected.substr(i, 2) != std::string_view(hex).substr(at, 2)) return false;
    i += 2;
    at += 2;
  }
  return at == hex.size();
}

// A COM object that answers IUnknown and IDispatch and counts references.
class CountedObject final : public IDispatch {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
      *ppv = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override { return --m_refs; }
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

  ULONG refs() const { return m_refs; }

 private:
  std::atomic<ULONG> m_refs{1};
};

// Describes records of a fixed size that hold plain bytes, and logs the
// calls made on it.
class LoggingRecordInfo final : public IRecordInfo {
 public:
  explicit LoggingRecordInfo(ULONG size) : m_size(size) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IRecordInfo) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override {
    Log("AddRef");
    return ++m_refs;
  }
  ULONG Release() override {
    Log("Release");
    return --m_refs;
  }
  HRESULT RecordInit(PVOID record) override {
    std::memset(record, 0, m_size);
    return S_OK;
  }
  HRESULT RecordClear(PVOID record) override {
    Log("RecordClear");
    std::memset(record, 0, m_size);
    return S_OK;
  }
  HRESULT RecordCopy(PVOID existing, PVOID fresh) override {
    Log("RecordCopy");
    std::memcpy(fresh, existing, m_size);
    return S_OK;
  }
  HRESULT GetGuid(GUID* guid) override {
    *guid = GUID_NULL;
    return S_OK;
  }
  HRESULT GetName(BSTR*) override { return E_NOTIMPL; }
  HRESULT GetSize(ULONG* size) override {
    Log("GetSize");
    *size = m_size;
    return S_OK;
  }
  HRESULT GetTypeInfo(ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetField(PVOID, LPCOLESTR, VARIANT*) override { return E_NOTIMPL; }
  HRESULT GetFieldNoCopy(PVOID, LPCOLESTR, VARIANT*, PVOID*) override { return E_NOTIMPL; }
  HRESULT PutField(ULONG, PVOID, LPCOLESTR, VARIANT*) override { return E_NOTIMPL; }
  HRESULT PutFieldNoCopy(ULONG, PVOID, LPCOLESTR, VARIANT*) override { return E_NOTIMPL; }
  HRESULT GetFieldNames(ULONG*, BSTR*) override { return E_NOTIMPL; }
  BOOL IsMatchingType(IRecordInfo* other) override { return other == this; }
  PVOID RecordCreate() override { return nullptr; }
  HRESULT RecordCreateCopy(PVOID, PVOID*) override { return E_NOTIMPL; }
  HRESULT RecordDestroy(PVOID) override { return E_NOTIMPL; }

  ULONG refs() const { return m_refs; }
  // The calls since the last look, as "rec.A; rec.B".
  std::string TakeCalls() {
    std::string calls;
    calls.swap(m_calls);
    return calls;
  }

 private:
  void Log(const char* call) {
    if (!m_calls.empty()) m_calls += "; ";
    m_calls += "rec.";
    m_calls += call;
  }

  ULONG m_size;
  ULONG m_refs = 1;
  std::string m_calls;
};

// A variant whose 24 bytes are all `fill`, then given a type.
inline VARIANT FilledVariant(unsigned char fill, VARTYPE vt) {
  VARIANT v;
  std::memset(&v, fill, sizeof v);
  v.vt = vt;
  return v;
}

}  // namespace QuvTest

// The process's table of class objects. There is no system registry here:
// classes exist while the application keeps them registered.
#include <mutex>
#include <vector>

#include "quvutils/platform/oleaut.h"

namespace {

struct Registration {
  DWORD cookie;
  CLSID clsid;
  IUnknown* class_object;  // one reference, held until revoked
  DWORD context;
  DWORD flags;
  bool used = false;
};

class ClassTable {
 public:
  static ClassTable& Instance() {
    static ClassTable table;
    return table;
  }

  DWORD Add(REFCLSID clsid, IUnknown* class_object, DWORD context, DWORD flags) {
    // A local server that serves many clients serves its own process too.
    if ((context & CLSCTX_LOCAL_SERVER) != 0 && (flags & REGCLS_MULTIPLEUSE) != 0) context |= CLSCTX_INPROC_SERVER;
    std::lock_guard lock(m_mutex);
    const DWORD cookie = m_nextCookie++;
    if (m_nextCookie == 0) m_nextCookie = 1;  // 0 is never a valid cookie
    m_registrations.push_back({cookie, clsid, class_object, context, flags});
    return cookie;
  }

  // The class object, without the table's reference; null if unknown.
  IUnknown* Remove(DWORD cookie) {
    std::lock_guard lock(m_mutex);
    for (auto it = m_registrations.begin(); it != m_registrations.end(); ++it) {
      if (it->cookie != cookie) continue;
      IUnknown* class_object = it->class_object;
      m_registrations.erase(it);
      return class_object;
    }
    return nullptr;
  }

  // A new reference to the class object of the earliest registration still
  // on view for the context; null if none.
  IUnknown* Find(REFCLSID clsid, DWORD context) {
    std::lock_guard lock(m_mutex);
    for (Registration& r : m_registrations) {
      if (r.clsid != clsid || (r.context & context) == 0) continue;
      if ((r.flags & REGCLS_SUSPENDED) != 0) continue;
      if ((r.flags & (REGCLS_MULTIPLEUSE | REGCLS_MULTI_SEPARATE)) == 0) {
        // One connection, then off public view (still to be revoked).
        if (r.used) continue;
        r.used = true;
      }
      r.class_object->AddRef();
      return r.class_object;
    }
    return nullptr;
  }

  void Resume() {
    std::lock_guard lock(m_mutex);
    for (Registration& r : m_registrations) r.flags &= ~DWORD{REGCLS_SUSPENDED};
  }

 private:
  std::mutex m_mutex;
  std::vector<Registration> m_registrations;
  DWORD m_nextCookie = 1;
};

}  // namespace

HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD dwClsContext, DWORD flags,
                              LPDWORD lpdwRegister) noexcept {
  if (pUnk == nullptr || lpdwRegister == nullptr) return E_INVALIDARG;
  pUnk->AddRef();
  try {
    *lpdwRegister = ClassTable::Instance().Add(rclsid, pUnk, dwClsContext, flags);
  } catch (...) {
    pUnk->Release();
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD dwRegister) noexcept {
  IUnknown* class_object = ClassTable::Instance().Remove(dwRegister);
  if (class_object == nullptr) return E_INVALIDARG;
  // Released outside the table's lock: the object may go away and call in.
  class_object->Release();
  return S_OK;
}

HRESULT CoResumeClassObjects() noexcept {
  ClassTable::Instance().Resume();
  return S_OK;
}

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, COSERVERINFO* /*pServerInfo*/, REFIID riid,
                         LPVOID* ppv) noexcept {
  if (ppv == nullptr) return E_INVALIDARG;
  *ppv = nullptr;
  IUnknown* class_object = ClassTable::Instance().Find(rclsid, dwClsContext);
  if (class_object == nullptr) return REGDB_E_CLASSNOTREG;
  const HRESULT hr = class_object->QueryInterface(riid, ppv);
  class_object->Release();
  return hr;
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) noexcept {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(pUnkOuter, riid, ppv);
  factory->Release();
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}

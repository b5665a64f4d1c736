// A small persistable COM object for the tests and the fuzz targets: it
// holds one 32-bit number, saves it as 4 bytes, offers the persistence
// interfaces a test chooses, and logs the interfaces it was asked for. Its
// class can be registered with the layer's class registry for as long as a
// RegisteredClass lives.
#pragma once

#include <cstdint>
#include <vector>

#include "quvutils/platform/oleaut.h"

namespace QuvTest {

// In a stream the first three fields are little-endian and the last eight bytes stay in order, so
// 0x11223344 becomes 44 33 22 11. The byte string below must change together with this value.
inline constexpr CLSID CLSID_NumberObject = {
    0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00}};
// What WriteClassStm puts in a stream for it.
inline constexpr const char* kNumberObjectClassBytes = "44 33 22 11 66 55 88 77 99 aa bb cc dd ee ff 00";

// Bits that are combined with |. kOffersAll is 1 + 2 + 4 and has to grow with any new flag.
enum Offers : unsigned {
  kOffersPersistStream = 1,
  kOffersPersistStreamInit = 2,
  kOffersDispatch = 4,
  kOffersAll = 7,
};

class NumberObject final : public IPersistStream, public IPersistStreamInit, public IDispatch {
 public:
  // The caller owns the single reference the object starts with and must release it or hand it on.
  static NumberObject* Make(uint32_t number, unsigned offers = kOffersAll) { return new NumberObject(number, offers); }

  // Goes through the same base each time, so the object keeps one IUnknown address, as COM
  // identity requires.
  IUnknown* Unknown() noexcept { return static_cast<IPersistStream*>(this); }

  HRESULT QueryInterface(REFIID riid, void** object) override {
    // Logged before any check, so refused queries appear in the log as well.
    asked.push_back(riid);
    if (!object) return E_POINTER;
    *object = nullptr;
    // Comes before the offers are looked at, so the chosen failure is returned whether or not the
    // interface is offered.
    if (riid == IID_IPersistStreamInit && failInitQuery != S_OK) return failInitQuery;
    if (riid == IID_IUnknown) *object = Unknown();
    else if (riid == IID_IPersistStream && (offers & kOffersPersistStream)) *object = static_cast<IPersistStream*>(this);
    else if (riid == IID_IPersistStreamInit && (offers & kOffersPersistStreamInit))
      *object = static_cast<IPersistStreamInit*>(this);
    else if (riid == IID_IDispatch && (offers & kOffersDispatch)) *object = static_cast<IDispatch*>(this);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++references; }
  ULONG Release() override {
    // The count is copied first because the member is gone once the object deletes itself.
    const ULONG left = --references;
    if (left == 0) delete this;
    return left;
  }

  // This one override serves both IPersistStream and IPersistStreamInit, as do the other methods
  // the two share.
  HRESULT GetClassID(CLSID* classId) override {
    *classId = CLSID_NumberObject;
    return S_OK;
  }
  HRESULT IsDirty() override { return S_OK; }
  HRESULT Load(IStream* stream) override {
    ULONG read = 0;
    const HRESULT hr = stream->Read(&number, sizeof number, &read);
    // A stream may succeed with fewer bytes than asked for, so the count is checked too: 2 of 4
    // bytes give STG_E_READFAULT.
    return FAILED(hr) ? hr : read == sizeof number ? S_OK : STG_E_READFAULT;
  }
  HRESULT Save(IStream* stream, BOOL) override {
    // Counts the attempt, even if the write then fails.
    ++saves;
    ULONG written = 0;
    return stream->Write(&number, sizeof number, &written);
  }
  HRESULT GetSizeMax(ULARGE_INTEGER* size) override {
    size->QuadPart = sizeof number;
    return S_OK;
  }
  HRESULT InitNew() override {
    number = 0;
    return S_OK;
  }

  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

  uint32_t number;
  unsigned offers;
  ULONG references = 1;
  int saves = 0;
  HRESULT failInitQuery = S_OK;
  std::vector<IID> asked;

 private:
  NumberObject(uint32_t n, unsigned o) : number(n), offers(o) {}
  // Private, like the constructor, so objects live only on the heap: Make creates them and the
  // last Release deletes them.
  ~NumberObject() = default;
};

inline constexpr HRESULT kNoAggregation = static_cast<HRESULT>(0x80040110u);  // CLASS_E_NOAGGREGATION

// The class object: makes NumberObjects that offer `offers`.
class NumberObjectFactory final : public IClassFactory {
 public:
  explicit NumberObjectFactory(unsigned offers) : m_offers(offers) {}

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (riid != IID_IUnknown && riid != IID_IClassFactory) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  // Lives on the test's stack.
  ULONG AddRef() override { return 2; }
  // The fixed counts never reach zero, so nobody deletes a factory that was not made with new; its
  // owner decides its lifetime.
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    *object = nullptr;
    if (outer) return kNoAggregation;
    NumberObject* made = NumberObject::Make(0, m_offers);
    const HRESULT hr = made->QueryInterface(riid, object);
    // If the query succeeded, the count goes from 2 to 1 and the caller holds the object; if it
    // failed, it goes from 1 to 0 and the object is deleted.
    made->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  unsigned m_offers;
};

class RegisteredClass {
 public:
  explicit RegisteredClass(unsigned offers = kOffersAll)
      : m_factory(offers),
        m_result(CoRegisterClassObject(CLSID_NumberObject, &m_factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                       &m_cookie)) {}
  ~RegisteredClass() {
    // Revokes only what was registered. This runs before m_factory is destroyed, so the registry
    // does not keep a pointer to a dead factory.
    if (SUCCEEDED(m_result)) CoRevokeClassObject(m_cookie);
  }
  // A copy would revoke the same cookie a second time, while the registry knows only the first
  // object's factory.
  RegisteredClass(const RegisteredClass&) = delete;
  RegisteredClass& operator=(const RegisteredClass&) = delete;

  HRESULT Result() const noexcept { return m_result; }

 private:
  NumberObjectFactory m_factory;
  // Must stay declared before m_result: members are initialized in this order, and registering
  // writes the cookie. Placed after it, the initializer would reset the cookie to 0 and the class
  // could not be revoked.
  DWORD m_cookie = 0;
  HRESULT m_result;
};

}  // namespace QuvTest

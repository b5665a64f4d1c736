// A small persistable class for the tests: its objects save and load three
// bytes, log what is called on them, and can be told to fail or to offer
// fewer interfaces. Its factory logs each creation.
#pragma once

#include <string>

#include "quvutils/platform/oleaut.h"

namespace QuvTest {

// The one class identifier that every PersistableObject reports from GetClassID.
inline constexpr CLSID kTestClsid = {0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00}};

// Decides what Query hands out: kStream gives both stream interfaces, kStreamInitOnly only
// IPersistStreamInit, and kNone neither. IUnknown and IPersist are answered in all three cases.
enum class Persistence { kStream, kStreamInitOnly, kNone };

// A failure code makes the matching method log its call and return that code without doing its
// work; any success code counts as S_OK.
struct ObjectBehaviour {
  Persistence persistence = Persistence::kStream;
  HRESULT get_class_id = S_OK;
  HRESULT save = S_OK;
  HRESULT load = S_OK;
};

inline std::string InterfaceName(REFIID riid) {
  if (riid == IID_IUnknown) return "IUnknown";
  if (riid == IID_IPersistStream) return "IPersistStream";
  if (riid == IID_IPersistStreamInit) return "IPersistStreamInit";
  if (riid == IID_IPersist) return "IPersist";
  if (riid == IID_IDispatch) return "IDispatch";
  return "other";
}

// One set of overrides serves both bases, so the count and the log are the same through either
// interface. Release never deletes; the object's owner does that.
class PersistableObject final : public IPersistStream, public IPersistStreamInit {
 public:
  PersistableObject(ObjectBehaviour behaviour, std::string* log) : m_behaviour(behaviour), m_log(log) {}

  // IUnknown, shared by both interfaces through the first base.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    // Silent until StartLogging, whereas GetClassID, Load and Save log from the start.
    if (m_logging) Log("obj.QI(" + InterfaceName(riid) + ")");
    return Query(riid, ppv);
  }
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    if (m_logging) Log("obj.Release");
    return --m_refs;
  }

  HRESULT GetClassID(CLSID* clsid) override {
    Log("obj.GetClassID");
    if (FAILED(m_behaviour.get_class_id)) return m_behaviour.get_class_id;
    *clsid = kTestClsid;
    return S_OK;
  }
  // Both answers are success codes, so callers must compare with S_OK rather than use SUCCEEDED.
  HRESULT IsDirty() override { return m_dirty ? S_OK : S_FALSE; }
  HRESULT Load(IStream* stream) override {
    // Compares pointers only. Until ExpectStream is called the expected stream is null, and a real
    // one is logged as "other stream".
    Log(std::string("obj.Load(") + (stream == m_expectedStream ? "same stream" : "other stream") + ")");
    if (FAILED(m_behaviour.load)) return m_behaviour.load;
    char bytes[3];
    ULONG read = 0;
    // A stream may report a short read as S_FALSE, which passes FAILED, so the count is checked as
    // well. The old data stays in place on failure.
    if (const HRESULT hr = stream->Read(bytes, 3, &read); FAILED(hr) || read != 3) return STG_E_READFAULT;
    m_data.assign(bytes, 3);
    return S_OK;
  }
  HRESULT Save(IStream* stream, BOOL clear_dirty) override {
    Log(std::string("obj.Save(") + (stream == m_expectedStream ? "same stream" : "other stream") +
        ", fClearDirty=" + std::to_string(clear_dirty) + ")");
    // A save told to fail writes nothing and leaves the dirty flag as it was.
    if (FAILED(m_behaviour.save)) return m_behaviour.save;
    if (clear_dirty) m_dirty = false;
    return stream->Write(m_data.data(), static_cast<ULONG>(m_data.size()), nullptr);
  }
  HRESULT GetSizeMax(ULARGE_INTEGER* size) override {
    size->QuadPart = m_data.size();
    return S_OK;
  }
  HRESULT InitNew() override { return S_OK; }

  // Without logging: for the factory's own query at creation.
  HRESULT Query(REFIID riid, void** ppv) {
    *ppv = nullptr;
    // Both bases contain IUnknown and IPersist, so the cast has to choose one. Always choosing the
    // same one gives callers a single IUnknown pointer to compare for identity.
    if (riid == IID_IUnknown || riid == IID_IPersist) {
      *ppv = static_cast<IPersistStream*>(this);
    } else if (riid == IID_IPersistStream && m_behaviour.persistence == Persistence::kStream) {
      *ppv = static_cast<IPersistStream*>(this);
    } else if (riid == IID_IPersistStreamInit && m_behaviour.persistence != Persistence::kNone) {
      *ppv = static_cast<IPersistStreamInit*>(this);
    }
    if (*ppv == nullptr) return E_NOINTERFACE;
    // Raised directly, so that handing out an interface adds no entry of its own to the log.
    ++m_refs;
    return S_OK;
  }

  void StartLogging() { m_logging = true; }
  void ExpectStream(IStream* stream) { m_expectedStream = stream; }
  void MarkDirty() { m_dirty = true; }
  bool dirty() const { return m_dirty; }
  ULONG refs() const { return m_refs; }
  const std::string& data() const { return m_data; }
  void SetData(std::string data) { m_data = std::move(data); }

 private:
  void Log(const std::string& call) {
    if (m_log == nullptr) return;
    if (!m_log->empty()) *m_log += "; ";
    *m_log += call;
  }

  ObjectBehaviour m_behaviour;
  std::string* m_log;
  std::string m_data = "abc";
  IStream* m_expectedStream = nullptr;
  ULONG m_refs = 1;
  bool m_logging = false;
  bool m_dirty = false;
};

// Makes one PersistableObject per CreateInstance and keeps the last one for
// the test to look at. The factory itself lives as long as the test.
class PersistableFactory final : public IClassFactory {
 public:
  // The log must not be null, as the factory writes to it without a check; it also has to outlive
  // the factory and its object.
  explicit PersistableFactory(std::string* log) : m_log(log) {}
  // Deletes the last object whatever its count, so no interface pointer to it may be used after
  // the factory is gone.
  ~PersistableFactory() { delete m_last; }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override { return --m_refs; }

  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    Log(std::string("factory.CreateInstance(outer ") + (outer == nullptr ? "null" : "set") + ", " + InterfaceName(riid) + ")");
    *ppv = nullptr;
    // Both refusals come before the old object is replaced, so last() still gives the one from the
    // previous successful call.
    if (FAILED(create_result)) return create_result;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    // The previous object goes away even if references to it remain; a test must be done with it
    // before creating again.
    delete m_last;
    m_last = new PersistableObject(behaviour, m_log);
    m_last->ExpectStream(expected_stream);
    const HRESULT hr = m_last->Query(riid, ppv);
    Log(SUCCEEDED(hr) ? "(object created, interface given)" : "(object created, interface refused)");
    // The count goes from 1 to 2 in Query and back to 1, which is the caller's reference; after a
    // refusal it is 0, yet last() still gives the object. This has to come before StartLogging, or
    // the log would show an extra obj.Release.
    m_last->Release();  // the creation's own reference
    m_last->StartLogging();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

  ULONG refs() const { return m_refs; }
  PersistableObject* last() const { return m_last; }

  // Copied into each object at creation, so a later change affects only objects made afterwards.
  ObjectBehaviour behaviour;
  HRESULT create_result = S_OK;
  // Handed to each new object at creation; set it beforehand, or call ExpectStream on the object
  // itself.
  IStream* expected_stream = nullptr;

 private:
  void Log(const std::string& call) {
    if (!m_log->empty()) *m_log += "; ";
    *m_log += call;
  }

  std::string* m_log;
  PersistableObject* m_last = nullptr;
  ULONG m_refs = 1;
};

}  // namespace QuvTest

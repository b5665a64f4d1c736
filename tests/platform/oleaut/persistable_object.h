// A small persistable class for the tests: its objects save and load three
// bytes, log what is called on them, and can be told to fail or to offer
// fewer interfaces. Its factory logs each creation.
#pragma once

#include <string>

#include "quvutils/platform/oleaut.h"

namespace QuvTest {

inline constexpr CLSID kTestClsid = {0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00}};

enum class Persistence { kStream, kStreamInitOnly, kNone };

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

class PersistableObject final : public IPersistStream, public IPersistStreamInit {
 public:
  PersistableObject(ObjectBehaviour behaviour, std::string* log) : behaviour_(behaviour), log_(log) {}

  // IUnknown, shared by both interfaces through the first base.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (logging_) Log("obj.QI(" + InterfaceName(riid) + ")");
    return Query(riid, ppv);
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    if (logging_) Log("obj.Release");
    return --refs_;
  }

  HRESULT GetClassID(CLSID* clsid) override {
    Log("obj.GetClassID");
    if (FAILED(behaviour_.get_class_id)) return behaviour_.get_class_id;
    *clsid = kTestClsid;
    return S_OK;
  }
  HRESULT IsDirty() override { return dirty_ ? S_OK : S_FALSE; }
  HRESULT Load(IStream* stream) override {
    Log(std::string("obj.Load(") + (stream == expected_stream_ ? "same stream" : "other stream") + ")");
    if (FAILED(behaviour_.load)) return behaviour_.load;
    char bytes[3];
    ULONG read = 0;
    if (const HRESULT hr = stream->Read(bytes, 3, &read); FAILED(hr) || read != 3) return STG_E_READFAULT;
    data_.assign(bytes, 3);
    return S_OK;
  }
  HRESULT Save(IStream* stream, BOOL clear_dirty) override {
    Log(std::string("obj.Save(") + (stream == expected_stream_ ? "same stream" : "other stream") +
        ", fClearDirty=" + std::to_string(clear_dirty) + ")");
    if (FAILED(behaviour_.save)) return behaviour_.save;
    if (clear_dirty) dirty_ = false;
    return stream->Write(data_.data(), static_cast<ULONG>(data_.size()), nullptr);
  }
  HRESULT GetSizeMax(ULARGE_INTEGER* size) override {
    size->QuadPart = data_.size();
    return S_OK;
  }
  HRESULT InitNew() override { return S_OK; }

  // Without logging: for the factory's own query at creation.
  HRESULT Query(REFIID riid, void** ppv) {
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IPersist) {
      *ppv = static_cast<IPersistStream*>(this);
    } else if (riid == IID_IPersistStream && behaviour_.persistence == Persistence::kStream) {
      *ppv = static_cast<IPersistStream*>(this);
    } else if (riid == IID_IPersistStreamInit && behaviour_.persistence != Persistence::kNone) {
      *ppv = static_cast<IPersistStreamInit*>(this);
    }
    if (*ppv == nullptr) return E_NOINTERFACE;
    ++refs_;
    return S_OK;
  }

  void StartLogging() { logging_ = true; }
  void ExpectStream(IStream* stream) { expected_stream_ = stream; }
  void MarkDirty() { dirty_ = true; }
  bool dirty() const { return dirty_; }
  ULONG refs() const { return refs_; }
  const std::string& data() const { return data_; }
  void SetData(std::string data) { data_ = std::move(data); }

 private:
  void Log(const std::string& call) {
    if (log_ == nullptr) return;
    if (!log_->empty()) *log_ += "; ";
    *log_ += call;
  }

  ObjectBehaviour behaviour_;
  std::string* log_;
  std::string data_ = "abc";
  IStream* expected_stream_ = nullptr;
  ULONG refs_ = 1;
  bool logging_ = false;
  bool dirty_ = false;
};

// Makes one PersistableObject per CreateInstance and keeps the last one for
// the test to look at. The factory itself lives as long as the test.
class PersistableFactory final : public IClassFactory {
 public:
  explicit PersistableFactory(std::string* log) : log_(log) {}
  ~PersistableFactory() { delete last_; }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override { return --refs_; }

  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    Log(std::string("factory.CreateInstance(outer ") + (outer == nullptr ? "null" : "set") + ", " + InterfaceName(riid) + ")");
    *ppv = nullptr;
    if (FAILED(create_result)) return create_result;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    delete last_;
    last_ = new PersistableObject(behaviour, log_);
    last_->ExpectStream(expected_stream);
    const HRESULT hr = last_->Query(riid, ppv);
    Log(SUCCEEDED(hr) ? "(object created, interface given)" : "(object created, interface refused)");
    last_->Release();  // the creation's own reference
    last_->StartLogging();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

  ULONG refs() const { return refs_; }
  PersistableObject* last() const { return last_; }

  ObjectBehaviour behaviour;
  HRESULT create_result = S_OK;
  IStream* expected_stream = nullptr;

 private:
  void Log(const std::string& call) {
    if (!log_->empty()) *log_ += "; ";
    *log_ += call;
  }

  std::string* log_;
  PersistableObject* last_ = nullptr;
  ULONG refs_ = 1;
};

}  // namespace QuvTest

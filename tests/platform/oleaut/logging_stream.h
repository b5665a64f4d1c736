// An in-memory IStream for the tests that logs the reads and writes made on
// it, as the reference tables list them ("stm.Read(16)=10; stm.Write(3)").
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "quvutils/platform/com.h"

namespace QuvTest {

class LoggingStream final : public IStream {
 public:
  explicit LoggingStream(std::vector<unsigned char> bytes = {}) : bytes_(std::move(bytes)) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override { return --refs_; }

  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    const size_t available = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
    const ULONG count = static_cast<ULONG>(std::min<size_t>(cb, available));
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(position_), count, static_cast<unsigned char*>(pv));
    position_ += count;
    if (pcbRead != nullptr) *pcbRead = count;
    Log("stm.Read(" + std::to_string(cb) + ")=" + std::to_string(count));
    return count < cb ? S_FALSE : S_OK;
  }
  HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    Log("stm.Write(" + std::to_string(cb) + ")");
    if (fail_writes_) return STG_E_MEDIUMFULL;
    if (bytes_.size() < position_ + cb) bytes_.resize(position_ + cb);
    std::copy_n(static_cast<const unsigned char*>(pv), cb, bytes_.begin() + static_cast<std::ptrdiff_t>(position_));
    position_ += cb;
    if (pcbWritten != nullptr) *pcbWritten = cb;
    return S_OK;
  }
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
    const int64_t base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? int64_t(position_) : int64_t(bytes_.size());
    if (base + move.QuadPart < 0) return STG_E_INVALIDFUNCTION;
    position_ = static_cast<size_t>(base + move.QuadPart);
    if (newPosition != nullptr) newPosition->QuadPart = position_;
    return S_OK;
  }
  HRESULT SetSize(ULARGE_INTEGER size) override {
    bytes_.resize(static_cast<size_t>(size.QuadPart));
    return S_OK;
  }
  HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  HRESULT Commit(DWORD) override { return S_OK; }
  HRESULT Revert() override { return E_NOTIMPL; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
  HRESULT Clone(IStream**) override { return E_NOTIMPL; }

  const std::vector<unsigned char>& bytes() const { return bytes_; }
  size_t position() const { return position_; }
  void FailWrites() { fail_writes_ = true; }
  // Calls are logged into a shared log when one is given, so that the
  // order with an object's own calls shows.
  void LogInto(std::string* log) { log_ = log; }
  std::string TakeCalls() {
    std::string calls;
    calls.swap(own_log_);
    return calls;
  }

 private:
  void Log(const std::string& call) {
    std::string& log = log_ != nullptr ? *log_ : own_log_;
    if (!log.empty()) log += "; ";
    log += call;
  }

  std::vector<unsigned char> bytes_;
  size_t position_ = 0;
  ULONG refs_ = 1;
  bool fail_writes_ = false;
  std::string* log_ = nullptr;
  std::string own_log_;
};

}  // namespace QuvTest

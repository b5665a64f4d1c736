// An in-memory IStream for the tests that logs the reads and writes made on
// it, as the reference tables list them ("stm.Read(16)=10; stm.Write(3)").
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "quvutils/platform/com.h"

namespace QuvTest {

// The reference count starts at 1 and Release never deletes, so the test owns the stream and must
// keep it alive for as long as anything points to it.
class LoggingStream final : public IStream {
 public:
  explicit LoggingStream(std::vector<unsigned char> bytes = {}) : m_bytes(std::move(bytes)) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override { return --m_refs; }

  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    // Seek and SetSize can leave the position beyond the end; the comparison keeps the unsigned
    // subtraction from wrapping around.
    const size_t available = m_position < m_bytes.size() ? m_bytes.size() - m_position : 0;
    const ULONG count = static_cast<ULONG>(std::min<size_t>(cb, available));
    std::copy_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_position), count, static_cast<unsigned char*>(pv));
    m_position += count;
    if (pcbRead != nullptr) *pcbRead = count;
    Log("stm.Read(" + std::to_string(cb) + ")=" + std::to_string(count));
    // A short read is still a success code: 16 asked with 10 left copies 10, logs both numbers and
    // returns S_FALSE. Callers that need every byte have to check the count.
    return count < cb ? S_FALSE : S_OK;
  }
  HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    // Logged before the failure test, so refused writes show in the log too.
    Log("stm.Write(" + std::to_string(cb) + ")");
    // Leaves the bytes, the position and *pcbWritten untouched.
    if (m_failWrites) return STG_E_MEDIUMFULL;
    // Only ever grows the buffer: writing 4 bytes at position 8 of 10 makes it 12, while a write
    // inside the data keeps the tail.
    if (m_bytes.size() < m_position + cb) m_bytes.resize(m_position + cb);
    std::copy_n(static_cast<const unsigned char*>(pv), cb, m_bytes.begin() + static_cast<std::ptrdiff_t>(m_position));
    m_position += cb;
    if (pcbWritten != nullptr) *pcbWritten = cb;
    return S_OK;
  }
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
    // Any origin other than the start or the current position counts from the end.
    const int64_t base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? int64_t(m_position) : int64_t(m_bytes.size());
    // A target before the start fails without moving; one past the end is accepted.
    if (base + move.QuadPart < 0) return STG_E_INVALIDFUNCTION;
    m_position = static_cast<size_t>(base + move.QuadPart);
    if (newPosition != nullptr) newPosition->QuadPart = m_position;
    return S_OK;
  }
  HRESULT SetSize(ULARGE_INTEGER size) override {
    // The position stays where it was, even if it now lies beyond the end.
    m_bytes.resize(static_cast<size_t>(size.QuadPart));
    return S_OK;
  }
  HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  HRESULT Commit(DWORD) override { return S_OK; }
  HRESULT Revert() override { return E_NOTIMPL; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
  HRESULT Clone(IStream**) override { return E_NOTIMPL; }

  const std::vector<unsigned char>& bytes() const { return m_bytes; }
  size_t position() const { return m_position; }
  void FailWrites() { m_failWrites = true; }
  // Calls are logged into a shared log when one is given, so that the
  // order with an object's own calls shows.
  void LogInto(std::string* log) { m_log = log; }
  // Swapping empties the log, so each call returns what came since the last one. Calls that went
  // to a shared log are not among them.
  std::string TakeCalls() {
    std::string calls;
    calls.swap(m_ownLog);
    return calls;
  }

 private:
  void Log(const std::string& call) {
    std::string& log = m_log != nullptr ? *m_log : m_ownLog;
    if (!log.empty()) log += "; ";
    log += call;
  }

  std::vector<unsigned char> m_bytes;
  size_t m_position = 0;
  ULONG m_refs = 1;
  bool m_failWrites = false;
  std::string* m_log = nullptr;
  std::string m_ownLog;
};

}  // namespace QuvTest

// A stream for tests: bytes in memory with scripted failures, counting its
// calls, and telling the test when it is destroyed.
#pragma once

#include <cstring>
#include <vector>

#include "quvutils/streams/stream_base.h"

namespace QuvTest {

struct ProbeScript {
  HRESULT read_result = S_OK;    // returned by Read (bytes still delivered on success codes)
  HRESULT write_result = S_OK;   // returned by Write
  ULONG write_limit = ~0u;       // at most this many bytes accepted per Write
  HRESULT clone_result = E_FAIL; // Clone refuses by default
  // The destructor writes through this pointer, so the flag must outlive the object.
  bool* destroyed = nullptr;     // set when the object goes
};

class ProbeStream : public QuvUtils::StreamBase {
 public:
  using Script = ProbeScript;

  // The object starts with one reference, which the caller receives; a Stream built with false as
  // its second argument takes that reference over.
  static ProbeStream* Make(std::vector<uint8_t> bytes, Script script = {}) {
    return new ProbeStream(std::move(bytes), script);
  }

  // A scripted failure returns before anything moves: the position, the buffer and the caller's
  // count stay as they were, though the call itself is counted.
  HRESULT Read(void* buffer, ULONG count, ULONG* read) override {
    ++reads;
    if (FAILED(script.read_result)) return script.read_result;
    // Seek and SetSize can leave the position past the end, where a plain subtraction would wrap
    // to a huge size.
    const size_t left = position < bytes.size() ? bytes.size() - position : 0;
    const ULONG n = static_cast<ULONG>(count < left ? count : left);
    if (n) std::memcpy(buffer, bytes.data() + position, n);
    position += n;
    if (read) *read = n;
    return script.read_result;
  }

  // Bytes are stored even when write_result is a failure: with a limit of 10, a write of 65536
  // bytes stores 10, reports 10 and then returns the scripted result.
  HRESULT Write(const void* buffer, ULONG count, ULONG* written) override {
    ++writes;
    const ULONG n = count < script.write_limit ? count : script.write_limit;
    if (position + n > bytes.size()) bytes.resize(position + n);
    if (n) std::memcpy(bytes.data() + position, buffer, n);
    position += n;
    if (written) *written = n;
    return script.write_result;
  }

  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* reached) override {
    int64_t base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? int64_t(position) : int64_t(bytes.size());
    if (origin > STREAM_SEEK_END) return STG_E_INVALIDFUNCTION;
    if (base + move.QuadPart < 0) return STG_E_INVALIDFUNCTION;
    position = static_cast<size_t>(base + move.QuadPart);
    if (reached) reached->QuadPart = position;
    return S_OK;
  }

  HRESULT SetSize(ULARGE_INTEGER size) override {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    return S_OK;
  }

  HRESULT Clone(IStream** clone) override {
    if (FAILED(script.clone_result)) return script.clone_result;
    *clone = new ProbeStream(bytes, Script{});
    return S_OK;
  }

  // Release returns the count it leaves, so a count of 2 goes to 3 and back and 2 is the answer.
  ULONG References() {
    AddRef();
    return Release();
  }

  std::vector<uint8_t> bytes;
  size_t position = 0;
  Script script;
  int reads = 0;
  int writes = 0;

 private:
  ProbeStream(std::vector<uint8_t> initial, Script s) : bytes(std::move(initial)), script(s) {}
  ~ProbeStream() override {
    if (script.destroyed) *script.destroyed = true;
  }
};

// The step of 7 is odd, so the values 3, 10, 17 and so on repeat after 256 bytes, not sooner, and
// shifted data does not match.
inline std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  return bytes;
}

}  // namespace QuvTest

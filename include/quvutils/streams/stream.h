// QuvUtils::Stream: the value-type handle through which the library and its
// callers use any IStream. It holds at most one counted reference and turns
// HRESULTs into bool results or positions.
#pragma once

#include <cstdint>

#include "quvutils/export.h"
#include "quvutils/platform/com.h"

namespace QuvUtils {

class QUVUTILS_API Stream {
 public:
  Stream() noexcept = default;
  // With `add_ref` the caller keeps its own reference; without it the
  // handle takes the caller's reference over (factories pass false).
  Stream(IStream* stream, bool add_ref = true) noexcept;  // NOLINT: implicit by design, as a smart pointer
  Stream(const Stream& other) noexcept;
  Stream(Stream&& other) noexcept;
  virtual ~Stream();

  // The new reference is taken before the old one goes, so assigning the
  // stream already held (or a handle to itself) is harmless.
  Stream& operator=(IStream* stream) noexcept;
  Stream& operator=(const Stream& other) noexcept;
  Stream& operator=(Stream&& other) noexcept;

  // Hands the caller's reference to the handle (nothing added).
  void Attach(IStream* stream) noexcept;
  // Gives the held reference to the caller and empties the handle.
  [[nodiscard]] IStream* Detach() noexcept;
  void Release() noexcept;

  // Empties the handle and returns where it keeps its pointer, so that an
  // IStream** out-parameter stores a counted reference straight into it.
  IStream** operator&() noexcept;

  operator IStream*() const noexcept { return m_stream; }  // NOLINT: implicit by design
  IStream* operator->() const noexcept { return m_stream; }
  explicit operator bool() const noexcept { return m_stream != nullptr; }

  // The transfers are inline: text readers call them once per byte.
  //
  // True on any success HRESULT, also for a short read; `read` is set then
  // and left untouched on failure.
  bool Read(void* buffer, unsigned count, unsigned& read) {
    if (!m_stream) return false;
    ULONG done = 0;
    if (FAILED(m_stream->Read(buffer, count, &done))) return false;
    read = done;
    return true;
  }
  // True only when exactly `count` bytes were read.
  bool Read(void* buffer, unsigned count) {
    unsigned read = 0;
    return Read(buffer, count, read) && read == count;
  }
  // `written` is set from the stream's answer whatever the HRESULT.
  bool Write(const void* buffer, unsigned count, unsigned& written) {
    if (!m_stream) return false;
    ULONG done = 0;
    const HRESULT hr = m_stream->Write(buffer, count, &done);
    written = done;
    return SUCCEEDED(hr);
  }
  bool Write(const void* buffer, unsigned count) {
    unsigned written = 0;
    return Write(buffer, count, written) && written == count;
  }

  // 0 when empty or on failure, indistinguishable from position 0.
  uint64_t GetPosition() const;
  uint64_t Seek(int64_t move, uint32_t origin);
  bool SeekToBegin();
  // Cuts the stream off at the current position.
  bool Truncate();
  // Moves forward by `count`; reports no failure.
  bool Skip(unsigned count);

  // Copies up to `count` bytes in 64 KiB pieces through a buffer on the
  // stack; `copied` receives the bytes written to the target. Between two
  // file streams the system copies instead (see FileStream::CopyTo).
  bool CopyTo(IStream* target, unsigned count, unsigned* copied = nullptr);
  // Copies from the current position to the end.
  bool CopyTo(IStream* target, uint64_t* copied = nullptr);

  // A clone of the stream; when the stream refuses to clone, a second
  // handle on the same object (which then shares its position).
  Stream Clone() const;

 private:
  void AddRef() noexcept;

  IStream* m_stream = nullptr;
};

}  // namespace QuvUtils

// QuvUtils::BufferedStream: gathers small writes to another stream and
// hands them on in large pieces, as stdio does for a FILE. A writer that
// makes one stream call per string (the text writer, a log) then costs one
// system call per buffer instead of one per string.
//
// Buffering is opt-in because it changes what others see: the bytes reach
// the inner stream when the buffer is full, before any other operation on
// this stream (read, seek, size, stat, copy), on Commit and when the last
// reference goes. Until then other users of the inner stream, and other
// processes, do not see them. A failure of a deferred write is answered by
// the operation that flushes; Commit flushes and reports it. The destructor
// flushes too but can report nothing, so call Commit to be sure the bytes
// arrived. Bytes that could not be handed on stay buffered for the next try.
#pragma once

#include <cstdint>
#include <memory>

#include "quvutils/export.h"
#include "quvutils/streams/stream.h"
#include "quvutils/streams/stream_base.h"

namespace QuvUtils {

class QUVUTILS_API BufferedStream : public StreamBase {
 public:
  static constexpr unsigned kDefaultCapacity = 64u << 10;

  // A buffered stream over `inner`; an empty handle when `inner` is empty,
  // `capacity` is 0 or the buffer cannot be had.
  static Stream Create(Stream inner, unsigned capacity = kDefaultCapacity);

  HRESULT Read(void* buffer, ULONG count, ULONG* read) override;
  HRESULT Write(const void* buffer, ULONG count, ULONG* written) override;
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
  HRESULT SetSize(ULARGE_INTEGER size) override;
  // Hands every gathered byte on; S_OK or the inner stream's failure.
  HRESULT Commit(DWORD flags) override;
  // The inner stream's record, after a flush.
  HRESULT Stat(STATSTG* record, DWORD flags) override;

 protected:
  BufferedStream(Stream inner, std::unique_ptr<uint8_t[]> buffer, unsigned capacity) noexcept;
  ~BufferedStream() override;

 private:
  HRESULT Flush();

  Stream m_inner;
  std::unique_ptr<uint8_t[]> m_buffer;
  unsigned m_capacity;
  unsigned m_pending = 0;
};

}  // namespace QuvUtils

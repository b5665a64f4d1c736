/*
 * Gathers small writes in a fixed block of memory and passes them to an inner stream in larger
 * pieces. Reading, seeking, resizing and asking for the state first send what is pending, so the
 * inner stream sees the calls in the order the caller made them. Only Write adds to the buffer,
 * and m_pending stays between 0 and m_capacity.
 */
#include "quvutils/streams/buffered_stream.h"

#include <cstring>
#include <new>
#include <utility>

namespace QuvUtils {

BufferedStream::BufferedStream(Stream inner, std::unique_ptr<uint8_t[]> buffer, unsigned capacity) noexcept
    : m_inner(std::move(inner)), m_buffer(std::move(buffer)), m_capacity(capacity) {}

// The body runs before m_inner and m_buffer are destroyed, so both are still there for the last
// flush.
BufferedStream::~BufferedStream() { Flush(); }

Stream BufferedStream::Create(Stream inner, unsigned capacity) {
  if (!inner || capacity == 0) return {};
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[capacity]);
  if (!buffer) return {};
  return Stream(new (std::nothrow) BufferedStream(std::move(inner), std::move(buffer), capacity), false);
}

HRESULT BufferedStream::Flush() {
  unsigned done = 0;
  // The inner stream may take the bytes in several goes. With 10 pending, a write of 4 followed by
  // a failure leaves m_pending at 6. A successful write of 0 bytes also ends the loop, which would
  // otherwise never finish.
  while (done < m_pending) {
    ULONG written = 0;
    const HRESULT status = m_inner->Write(m_buffer.get() + done, m_pending - done, &written);
    done += written;
    if (FAILED(status) || written == 0) {
      // Keep what did not arrive, in order, for the next flush.
      std::memmove(m_buffer.get(), m_buffer.get() + done, m_pending - done);
      m_pending -= done;
      return FAILED(status) ? status : STG_E_MEDIUMFULL;
    }
  }
  m_pending = 0;
  return S_OK;
}

HRESULT BufferedStream::Write(const void* buffer, ULONG count, ULONG* written) {
  if (written) *written = 0;
  if (count == 0) return S_OK;
  if (buffer == nullptr) return STG_E_INVALIDPOINTER;
  if (count > m_capacity - m_pending) {
    if (const HRESULT status = Flush(); FAILED(status)) return status;
  }
  // The buffer is empty here: with anything pending, such a count exceeds the room left and was
  // flushed above. The data can therefore go straight to the inner stream without overtaking
  // earlier bytes.
  if (count >= m_capacity) {
    // Through a count of our own: some streams refuse a null one.
    ULONG done = 0;
    const HRESULT status = m_inner->Write(buffer, count, &done);
    if (written) *written = done;
    return status;
  }
  std::memcpy(m_buffer.get() + m_pending, buffer, count);
  m_pending += count;
  if (written) *written = count;
  return S_OK;
}

HRESULT BufferedStream::Read(void* buffer, ULONG count, ULONG* read) {
  if (const HRESULT status = Flush(); FAILED(status)) return status;
  return m_inner->Read(buffer, count, read);
}

HRESULT BufferedStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) {
  if (const HRESULT status = Flush(); FAILED(status)) return status;
  return m_inner->Seek(move, origin, position);
}

HRESULT BufferedStream::SetSize(ULARGE_INTEGER size) {
  // Bytes flushed after the resize could lengthen the stream again.
  if (const HRESULT status = Flush(); FAILED(status)) return status;
  return m_inner->SetSize(size);
}

HRESULT BufferedStream::Commit(DWORD) { return Flush(); }

HRESULT BufferedStream::Stat(STATSTG* record, DWORD flags) {
  if (record == nullptr) return STG_E_INVALIDPOINTER;
  if (const HRESULT status = Flush(); FAILED(status)) return status;
  return m_inner->Stat(record, flags);
}

}  // namespace QuvUtils

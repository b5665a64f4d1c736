/*
 * Presents the range from `m_start` to `m_end` of an inner stream as a stream of its own. Both
 * bounds are offsets in the inner stream, and callers see positions counted from `m_start`. The
 * slice stores no position: Read, Write and relative seeks go by where the inner stream stands, so
 * whatever moves that stream moves the slice. Reads stop at the end, while writes may push it
 * further out.
 */
#include "quvutils/streams/stream_slice.h"

#include <limits>
#include <new>
#include <utility>

namespace QuvUtils {

StreamSlice::StreamSlice(Stream inner, int64_t start, int64_t end, ReleaseCallback callback,
                         void* context) noexcept
    : m_inner(std::move(inner)), m_start(start), m_end(end), m_callback(callback), m_context(context) {}

StreamSlice::~StreamSlice() {
  // Runs while the members still exist, but the slice is already being destroyed, so the callback
  // must not keep the pointer it gets.
  if (m_callback) m_callback(m_context, this);
}

Stream StreamSlice::Create(Stream inner, int64_t start, int64_t end, ReleaseCallback callback, void* context) {
  Stream slice(new (std::nothrow) StreamSlice(std::move(inner), start, end, callback, context), false);
  // Without this the first read would begin wherever the inner stream happened to stand.
  if (slice) slice.SeekToBegin();
  return slice;
}

HRESULT StreamSlice::Read(void* buffer, ULONG count, ULONG* read) {
  if (read == nullptr) return E_FAIL;
  const auto position = static_cast<int64_t>(m_inner.GetPosition());
  unsigned wanted = 0;
  if (position < m_end) {
    // With the end at 100 and the position at 90, a request for 32 bytes becomes 10. The
    // comparison is made in 64 bits before narrowing, so a remainder above 4 GiB is not cut short.
    // At or past the end `wanted` stays 0.
    const uint64_t left = static_cast<uint64_t>(m_end) - static_cast<uint64_t>(position);
    wanted = left < count ? static_cast<unsigned>(left) : count;
  }
  unsigned done = 0;
  // A failed read leaves the caller's count as it was.
  if (!m_inner.Read(buffer, wanted, done)) return E_FAIL;
  *read = done;
  return S_OK;
}

HRESULT StreamSlice::Write(const void* buffer, ULONG count, ULONG* written) {
  if (buffer == nullptr || written == nullptr) return E_FAIL;
  unsigned done = 0;
  const bool ok = m_inner.Write(buffer, count, done);
  *written = done;
  // Writes are not capped: 20 bytes written at 90 move an end of 100 to 110. This also runs after
  // a failed write, which may have stored a part.
  const auto position = static_cast<int64_t>(m_inner.GetPosition());
  if (position > m_end) m_end = position;
  return ok ? S_OK : E_FAIL;
}

HRESULT StreamSlice::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) {
  int64_t base;
  switch (origin) {
    case STREAM_SEEK_SET:
      base = m_start;
      break;
    case STREAM_SEEK_CUR:
      base = static_cast<int64_t>(m_inner.GetPosition());
      break;
    case STREAM_SEEK_END:
      base = m_end;
      break;
    default:
      return STG_E_INVALIDFUNCTION;
  }
  int64_t target;
  // Targets before the slice or beyond 64 bits are refused; targets past the end are let through.
  // For a slice from 50 to 150, moving -20 from the end gives 130 in the inner stream, reported to
  // the caller as 80.
  if (__builtin_add_overflow(base, move.QuadPart, &target) || target < m_start) return STG_E_SEEKERROR;
  if (!m_inner) return E_FAIL;
  ULARGE_INTEGER reached{};
  const HRESULT status = m_inner->Seek(MakeLargeInteger(target), STREAM_SEEK_SET, &reached);
  if (SUCCEEDED(status) && position) position->QuadPart = reached.QuadPart - static_cast<uint64_t>(m_start);
  return status;
}

HRESULT StreamSlice::Stat(STATSTG* record, DWORD flags) {
  const HRESULT status = StreamBase::Stat(record, flags);
  // The base class leaves the size at zero, so it is filled in here.
  if (SUCCEEDED(status)) record->cbSize.QuadPart = static_cast<uint64_t>(m_end - m_start);
  return status;
}

}  // namespace QuvUtils

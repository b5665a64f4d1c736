// QuvUtils::StreamSlice: a window [start, end) of another stream handed out
// as a stream of its own. The slice keeps no position: it moves the inner
// stream's, so other users of that stream and the slice disturb each other.
// Writes are never cut at the end; the slice grows instead.
//
// A read asks the inner stream for at most (end - position) bytes; when
// that distance does not fit a 32-bit count, the requested count is asked
// for as it is, which the inner stream bounds by its own size. A read the
// inner stream fails leaves the caller's count as it was.
#pragma once

#include <cstdint>

#include "quvutils/export.h"
#include "quvutils/streams/stream.h"
#include "quvutils/streams/stream_base.h"

namespace QuvUtils {

class QUVUTILS_API StreamSlice : public StreamBase {
 public:
  // Called once from the slice's destructor, while the slice and its inner
  // stream are still intact.
  using ReleaseCallback = void (*)(void* context, IStream* slice);

  // `start` and `end` are absolute positions in `inner`, end not before
  // start. The inner stream is left at the slice's start.
  static Stream Create(Stream inner, int64_t start, int64_t end, ReleaseCallback callback = nullptr,
                       void* context = nullptr);

  HRESULT Read(void* buffer, ULONG count, ULONG* read) override;
  HRESULT Write(const void* buffer, ULONG count, ULONG* written) override;
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
  HRESULT Stat(STATSTG* record, DWORD flags) override;

 protected:
  StreamSlice(Stream inner, int64_t start, int64_t end, ReleaseCallback callback, void* context) noexcept;
  ~StreamSlice() override;

 private:
  Stream m_inner;
  int64_t m_start;
  int64_t m_end;
  ReleaseCallback m_callback;
  void* m_context;
};

}  // namespace QuvUtils

/*
 * Holds one counted reference to an IStream and adds simple position, seek and copy calls that
 * report failure by value instead of by HRESULT. Assigning a raw pointer adds a reference, whereas
 * Attach and Detach move one without counting. Copies between two file streams go to the file
 * stream's own CopyTo, and all others run through a stack buffer piece by piece.
 */
#include "quvutils/streams/stream.h"

#include <cstdint>
#include <memory>
#include <utility>

#include "quvutils/streams/file_stream.h"

namespace QuvUtils {
namespace {

constexpr unsigned kCopyPiece = 0x10000;

// Holds a reference on a caller's stream for the length of a call.
class ScopedReference {
 public:
  explicit ScopedReference(IUnknown* object) noexcept : m_object(object) {
    if (m_object) m_object->AddRef();
  }
  ~ScopedReference() {
    if (m_object) m_object->Release();
  }
  ScopedReference(const ScopedReference&) = delete;
  ScopedReference& operator=(const ScopedReference&) = delete;

 private:
  IUnknown* m_object;
};

// Between two file streams the file stream's own CopyTo lets the system
// copy, in one call for the whole range.
bool CopyBetweenFiles(IStream* source, IStream* target, uint64_t count, uint64_t& copied) {
  ULARGE_INTEGER total{}, written{};
  total.QuadPart = count;
  const HRESULT status = source->CopyTo(target, total, nullptr, &written);
  // Set on failure too, so the caller still learns how much arrived.
  copied = written.QuadPart;
  return SUCCEEDED(status);
}

bool AreFileStreams(IStream* source, IStream* target) {
  // A null pointer on either side gives false, which leaves null handling to the buffered path.
  return dynamic_cast<FileStream*>(source) != nullptr && dynamic_cast<FileStream*>(target) != nullptr;
}

}  // namespace

Stream::Stream(IStream* stream, bool add_ref) noexcept : m_stream(stream) {
  if (add_ref) AddRef();
}

Stream::Stream(const Stream& other) noexcept : m_stream(other.m_stream) { AddRef(); }

Stream::Stream(Stream&& other) noexcept : m_stream(std::exchange(other.m_stream, nullptr)) {}

Stream::~Stream() { Release(); }

Stream& Stream::operator=(IStream* stream) noexcept {
  // Adding before releasing keeps the object alive when the same stream is assigned to itself.
  if (stream) stream->AddRef();
  IStream* previous = std::exchange(m_stream, stream);
  if (previous) previous->Release();
  return *this;
}

Stream& Stream::operator=(const Stream& other) noexcept { return *this = other.m_stream; }

Stream& Stream::operator=(Stream&& other) noexcept {
  // The overloaded & would release the other stream, so its address is taken with std::addressof.
  if (this != std::addressof(other)) Attach(std::exchange(other.m_stream, nullptr));
  return *this;
}

// Takes over a reference the caller already holds, without adding one.
void Stream::Attach(IStream* stream) noexcept {
  Release();
  m_stream = stream;
}

IStream* Stream::Detach() noexcept { return std::exchange(m_stream, nullptr); }

void Stream::Release() noexcept {
  if (IStream* previous = std::exchange(m_stream, nullptr)) previous->Release();
}

void Stream::AddRef() noexcept {
  if (m_stream) m_stream->AddRef();
}

IStream** Stream::operator&() noexcept {
  // The address is meant for calls that store a new pointer, so the old reference is dropped
  // first, or it would be lost.
  Release();
  return &m_stream;
}

uint64_t Stream::GetPosition() const {
  if (!m_stream) return 0;
  ULARGE_INTEGER position{};
  // A failure gives 0, which looks the same as the start of the stream.
  if (FAILED(m_stream->Seek(MakeLargeInteger(0), STREAM_SEEK_CUR, &position))) return 0;
  return position.QuadPart;
}

uint64_t Stream::Seek(int64_t move, uint32_t origin) {
  if (!m_stream) return 0;
  ULARGE_INTEGER position{};
  if (FAILED(m_stream->Seek(MakeLargeInteger(move), origin, &position))) return 0;
  return position.QuadPart;
}

bool Stream::SeekToBegin() {
  return m_stream && SUCCEEDED(m_stream->Seek(MakeLargeInteger(0), STREAM_SEEK_SET, nullptr));
}

bool Stream::Truncate() {
  if (!m_stream) return false;
  ULARGE_INTEGER position{};
  if (FAILED(m_stream->Seek(MakeLargeInteger(0), STREAM_SEEK_CUR, &position))) return false;
  // The stream is cut where it stands, so everything before the current position is kept.
  return SUCCEEDED(m_stream->SetSize(position));
}

bool Stream::Skip(unsigned count) {
  if (m_stream) m_stream->Seek(MakeLargeInteger(static_cast<int64_t>(count)), STREAM_SEEK_CUR, nullptr);
  return true;
}

bool Stream::CopyTo(IStream* target, unsigned count, unsigned* copied) {
  // Keeps the target alive until the call returns, whatever the copying releases.
  ScopedReference hold(target);
  if (AreFileStreams(m_stream, target)) {
    uint64_t done = 0;
    const bool result = CopyBetweenFiles(m_stream, target, count, done);
    if (copied) *copied = static_cast<unsigned>(done);
    return result;
  }
  unsigned total = 0;
  bool result = true;
  if (count > 0) {
    uint8_t piece_buffer[kCopyPiece];
    while (count > 0) {
      // A count of 150000 is copied as 65536, 65536 and 18928 bytes.
      const unsigned piece = count < kCopyPiece ? count : kCopyPiece;
      unsigned read = 0;
      if (!Read(piece_buffer, piece, read)) {
        result = false;
        break;
      }
      ULONG written = 0;
      const HRESULT hr = target ? target->Write(piece_buffer, read, &written) : E_POINTER;
      total += written;
      if (FAILED(hr)) {
        result = false;
        break;
      }
      // A short read is taken as the end of the source, and copying less than the count is still a
      // success.
      if (read < piece) break;
      count -= read;
    }
  }
  if (copied) *copied = total;
  return result;
}

bool Stream::CopyTo(IStream* target, uint64_t* copied) {
  if (AreFileStreams(m_stream, target)) {
    ScopedReference hold(target);
    uint64_t done = 0;
    // The largest count stands for everything up to the end of the source.
    const bool result = CopyBetweenFiles(m_stream, target, UINT64_MAX, done);
    if (copied) *copied = done;
    return result;
  }
  uint64_t total = 0;
  bool result;
  for (;;) {
    unsigned piece = 0;
    result = CopyTo(target, kCopyPiece, &piece);
    if (!result) break;
    total += piece;
    // A piece that is not full ends the copy. A source of exactly 131072 bytes takes a third
    // round, which copies 0.
    if (piece != kCopyPiece) break;
  }
  if (copied) *copied = total;
  return result;
}

Stream Stream::Clone() const {
  Stream result;
  if (!m_stream) return result;
  IStream* clone = nullptr;
  // A fresh clone already carries its reference, so it is attached. If the stream cannot be
  // cloned, the result shares the same object, and with it the position, under an added reference.
  if (SUCCEEDED(m_stream->Clone(&clone)))
    result.Attach(clone);
  else
    result = m_stream;
  return result;
}

}  // namespace QuvUtils

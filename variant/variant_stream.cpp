/*
 * Moves raw bytes and length-prefixed text through an IStream that the caller supplies or that is
 * made here over memory or a file. Transfers start at the stream's current position and move it
 * on, so reads must follow the order of the writes. GetBufferSize and GetBuffer look at the whole
 * content instead and use PositionKeeper to leave that position as it was.
 */
#include "quvutils/variant/variant_stream.h"

#include "quvutils/streams/file_stream.h"
#include "quvutils/streams/mem_stream.h"
#include "variant/wire.h"

namespace QuvUtils {

using VariantCodec::kNoStream;
using VariantCodec::ReadExact;
using VariantCodec::WriteExact;
using VariantCodec::WriteField;

namespace {

// Puts the stream's position back when it goes.
class PositionKeeper {
 public:
  // Seeking by 0 from the current place reports the position without moving it. The pointer is
  // held without a reference, so the keeper must not outlive the stream.
  explicit PositionKeeper(IStream* stream) : m_stream(stream) {
    m_known = SUCCEEDED(stream->Seek(MakeLargeInteger(0), STREAM_SEEK_CUR, &m_position));
  }
  ~PositionKeeper() {
    // Without a known position m_position is still 0, and seeking there would rewind the stream.
    if (m_known) m_stream->Seek(MakeLargeInteger(static_cast<LONGLONG>(m_position.QuadPart)), STREAM_SEEK_SET, nullptr);
  }
  PositionKeeper(const PositionKeeper&) = delete;
  PositionKeeper& operator=(const PositionKeeper&) = delete;

  bool Known() const noexcept { return m_known; }

 private:
  IStream* m_stream;
  ULARGE_INTEGER m_position{};
  bool m_known = false;
};

// QueryInterface hands over a reference, which the deleter gives back with the last shared owner.
// A stream lacking the interface gives null.
std::shared_ptr<IStreamReadWindow> WindowOf(IStream* stream) {
  void* window = nullptr;
  if (stream == nullptr || FAILED(stream->QueryInterface(IID_IStreamReadWindow, &window))) return nullptr;
  return {static_cast<IStreamReadWindow*>(window), [](IStreamReadWindow* held) { held->Release(); }};
}

}  // namespace

// WindowOf reads m_stream, so that member must be declared before m_window.
VariantStream::VariantStream() : m_stream(MemStream::Create()), m_window(WindowOf(m_stream)) {}

VariantStream::VariantStream(IStream* stream) : m_stream(stream, true), m_window(WindowOf(m_stream)) {}

VariantStream::VariantStream(const void* data, unsigned size)
    : m_stream(MemStream::Open(data, size)), m_window(WindowOf(m_stream)) {}

VariantStream::VariantStream(LPCWSTR path, bool create)
    : m_stream(create ? FileStream::Create(path) : FileStream::Open(path)), m_window(WindowOf(m_stream)) {}

HRESULT VariantStream::Write(const BSTR& text) {
  if (!m_stream) return kNoStream;
  // The prefix counts bytes: "ab" is written as 4 and then four bytes. A null BSTR has length 0
  // and is written like an empty one.
  const uint32_t bytes = SysStringByteLen(text);
  if (HRESULT hr = WriteField(m_stream, bytes); FAILED(hr)) return hr;
  return bytes == 0 ? S_OK : WriteExact(m_stream, text, bytes);
}

HRESULT VariantStream::Write(const std::u16string& text) {
  if (!m_stream) return kNoStream;
  // This prefix counts UTF-16 units, so "ab" gives 2. The limit keeps the byte count within 32
  // bits: 0x7FFFFFFF units make 0xFFFFFFFE bytes.
  if (text.size() > 0x7FFFFFFFu) return E_INVALIDARG;
  const auto units = static_cast<uint32_t>(text.size());
  if (HRESULT hr = WriteField(m_stream, units); FAILED(hr)) return hr;
  return units == 0 ? S_OK : WriteExact(m_stream, text.data(), units * ULONG{sizeof(char16_t)});
}

HRESULT VariantStream::Write(const void* data, DWORD count) {
  if (!m_stream) return kNoStream;
  return WriteExact(m_stream, data, count);
}

HRESULT VariantStream::Read(void* data, DWORD count) {
  if (!m_stream) return kNoStream;
  return ReadExact(m_stream, data, count);
}

uint32_t VariantStream::GetBufferSize() const {
  if (!m_stream) return 0;
  const PositionKeeper keeper(m_stream);
  if (!keeper.Known()) return 0;
  ULARGE_INTEGER end{};
  if (FAILED(m_stream->Seek(MakeLargeInteger(0), STREAM_SEEK_END, &end))) return 0;
  return static_cast<uint32_t>(end.QuadPart);
}

HRESULT VariantStream::GetBuffer(void* buffer, unsigned count) const {
  if (!buffer) return E_INVALIDARG;
  if (!m_stream) return kNoStream;
  const PositionKeeper keeper(m_stream);
  if (!keeper.Known()) return E_FAIL;
  if (HRESULT hr = m_stream->Seek(MakeLargeInteger(0), STREAM_SEEK_SET, nullptr); FAILED(hr)) return hr;
  // Reading starts at the beginning wherever the position was. A count above the stream's size
  // ends in E_FAIL, perhaps with the buffer partly filled.
  return ReadExact(m_stream, buffer, count);
}

}  // namespace QuvUtils

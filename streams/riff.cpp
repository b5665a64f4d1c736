/*
 * Wraps a multimedia file handle in a counted owner and lets RIFF chunks be read from and written
 * to any IStream. Copies of a Handle share one counted block, and the file is closed when the last
 * of them lets go. For a stream, FromStream registers a callback that turns each read, write and
 * seek message into a call on the stream. The stream is referenced from the open message until the
 * close message.
 */
#include "quvutils/streams/riff.h"

#include <cstdint>
#include <new>

namespace QuvUtils::MMIO {

Handle::Handle(HMMIO hmmio) {
  if (!hmmio) return;
  try {
    m_data = new Data{hmmio, 1};
  } catch (...) {
    // The file was handed over with the call, so it is closed even though no owner came into
    // being.
    mmioClose(hmmio, 0);
    throw;
  }
}

Handle::Handle(const Handle& other) noexcept : m_data(other.m_data) { AddRefData(); }

Handle::~Handle() { ReleaseData(); }

Handle& Handle::operator=(const Handle& other) noexcept {
  if (m_data == other.m_data) return *this;
  Data* shared = other.m_data;
  // The new reference is taken before the old one is dropped, so nothing released below can take
  // the shared block with it.
  if (shared) ++shared->refs;
  ReleaseData();
  m_data = shared;
  return *this;
}

Handle& Handle::operator=(HMMIO hmmio) {
  // Owning the same file twice would close it twice.
  if (hmmio && static_cast<HMMIO>(*this) == hmmio) return *this;
  // Made first because it may throw, and then this handle still holds its old file.
  Handle owner(hmmio);
  ReleaseData();
  m_data = owner.m_data;
  // Emptied so that the destructor of the temporary does not release the block just taken over.
  owner.m_data = nullptr;
  return *this;
}

bool Handle::Close() noexcept {
  const bool was_open = static_cast<bool>(*this);
  // This gives up one reference only: the file stays open while another copy holds it.
  ReleaseData();
  return was_open;
}

void Handle::AddRefData() noexcept {
  if (m_data) ++m_data->refs;
}

void Handle::ReleaseData() noexcept {
  Data* data = m_data;
  m_data = nullptr;
  if (!data || --data->refs > 0) return;
  if (data->hmmio) mmioClose(data->hmmio, 0);
  delete data;
}

bool Handle::Read(void* buffer, LONG count, LONG& read) {
  if (!*this) return false;
  const LONG result = mmioRead(*this, static_cast<HPSTR>(buffer), count);
  // The caller's count is left untouched on failure. The end of the file is a success with 0
  // bytes, which the exact overload below turns into false unless 0 were asked for.
  if (result < 0) return false;
  read = result;
  return true;
}

bool Handle::Read(void* buffer, LONG count) {
  LONG read = 0;
  return Read(buffer, count, read) && read == count;
}

bool Handle::Write(const void* buffer, LONG count, LONG& written) {
  if (!*this) return false;
  const LONG result = mmioWrite(*this, static_cast<const char*>(buffer), count);
  if (result < 0) return false;
  written = result;
  return true;
}

bool Handle::Write(const void* buffer, LONG count) {
  LONG written = 0;
  return Write(buffer, count, written) && written == count;
}

LONG Handle::Seek(LONG offset, int origin) { return *this ? mmioSeek(*this, offset, origin) : -1; }

bool Handle::Skip(DWORD count) {
  // A larger count would turn into a seek backwards.
  if (!*this || count > static_cast<DWORD>(INT32_MAX)) return false;
  return mmioSeek(*this, static_cast<LONG>(count), SEEK_CUR) >= 0;
}

// For a search the caller fills in the wanted ckid, or fccType for a list, beforehand. A parent
// limits the search to that chunk.
bool Handle::Descend(MMCKINFO& chunk, const MMCKINFO* parent, UINT flags) {
  return *this && mmioDescend(*this, &chunk, parent, flags) == MMSYSERR_NOERROR;
}

bool Handle::FindChunk(MMCKINFO& chunk, const MMCKINFO* parent) { return Descend(chunk, parent, MMIO_FINDCHUNK); }

bool Handle::FindList(MMCKINFO& chunk, const MMCKINFO* parent) { return Descend(chunk, parent, MMIO_FINDLIST); }

bool Handle::CreateChunk(MMCKINFO& chunk, UINT flags) {
  return *this && mmioCreateChunk(*this, &chunk, flags) == MMSYSERR_NOERROR;
}

// For a chunk made with CreateChunk, ascending also writes the final size into its header, so it
// must follow the last write to the chunk.
bool Handle::Ascend(MMCKINFO& chunk) { return *this && mmioAscend(*this, &chunk, 0) == MMSYSERR_NOERROR; }

bool Handle::Flush() { return *this && mmioFlush(*this, 0) == MMSYSERR_NOERROR; }

Handle Handle::FromStream(IStream* stream) {
  if (!stream) return {};
  MMIOINFO info{};
  info.pIOProc = &Handle::mmioProcCallback;
  // The callback finds the stream in this slot with every message, the open message included.
  info.adwInfo[0] = reinterpret_cast<DWORD_PTR>(stream);
  info.adwInfo[1] = 0;
  // The RIFF data is taken to begin at the start of the stream; a stream
  // that cannot seek is read from where it stands.
  stream->Seek(MakeLargeInteger(0), STREAM_SEEK_SET, nullptr);
  info.lDiskOffset = 0;
  return Handle(mmioOpenW(nullptr, &info, MMIO_READWRITE));
}

LRESULT Handle::mmioProcCallback(LPSTR lpmmioinfo, UINT message, LPARAM first, LPARAM second) noexcept {
  auto* info = reinterpret_cast<MMIOINFO*>(lpmmioinfo);
  if (!info) return 0;
  auto* stream = reinterpret_cast<IStream*>(info->adwInfo[0]);
  if (!stream) return 0;
  // The disk offset is a 32-bit position that wraps like the platform's.
  const auto advance = [info](ULONG count) {
    // Adding as unsigned makes the wrap well defined: 0x7FFFFFFF plus 1 becomes the negative LONG
    // with the bits 0x80000000.
    info->lDiskOffset = static_cast<LONG>(static_cast<uint32_t>(info->lDiskOffset) + count);
    return static_cast<LRESULT>(count);
  };
  switch (message) {
    case MMIOM_READ: {
      ULONG read = 0;
      if (FAILED(stream->Read(reinterpret_cast<void*>(first), static_cast<ULONG>(second), &read))) return -1;
      return advance(read);
    }
    case MMIOM_WRITE:
    case MMIOM_WRITEFLUSH: {
      ULONG written = 0;
      if (FAILED(stream->Write(reinterpret_cast<const void*>(first), static_cast<ULONG>(second), &written))) return -1;
      return advance(written);
    }
    case MMIOM_SEEK: {
      const DWORD origin = second == SEEK_CUR ? STREAM_SEEK_CUR : second == SEEK_END ? STREAM_SEEK_END : STREAM_SEEK_SET;
      ULARGE_INTEGER position{};
      // The offset passes through LONG, so a move of -8 stays -8 when widened to 64 bits.
      if (FAILED(stream->Seek(MakeLargeInteger(static_cast<LONG>(first)), origin, &position))) return -1;
      info->lDiskOffset = static_cast<LONG>(static_cast<uint32_t>(position.QuadPart));
      return info->lDiskOffset;
    }
    case MMIOM_OPEN:
      // This reference lets the caller drop its own while the file is open; the close message
      // gives it back.
      stream->AddRef();
      return 0;
    case MMIOM_CLOSE:
      stream->Release();
      return 0;
    default:
      return 0;
  }
}

}  // namespace QuvUtils::MMIO

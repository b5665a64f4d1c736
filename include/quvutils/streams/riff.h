// QuvUtils::MMIO::Handle: RIFF chunk files read and written with the
// multimedia I/O functions, over any IStream.
#pragma once

#include <cstdint>

#include "quvutils/export.h"
#include "quvutils/platform/com.h"
#include "quvutils/platform/mmio.h"

namespace QuvUtils::MMIO {

// Shared ownership of an open HMMIO: copies share one record, and the file
// is closed when the last of them lets go. The count is not atomic: a
// handle and its copies are used by one thread at a time.
class QUVUTILS_API Handle {
 public:
  Handle() noexcept = default;
  // Takes ownership of `hmmio`; null gives an empty handle. Should the
  // record not be allocated, the file is closed before bad_alloc leaves.
  explicit Handle(HMMIO hmmio);
  Handle(const Handle& other) noexcept;
  ~Handle();

  Handle& operator=(const Handle& other) noexcept;
  // Assigning the HMMIO that this handle already holds changes nothing.
  Handle& operator=(HMMIO hmmio);

  // True when this handle held an open file. Other copies keep it open.
  bool Close() noexcept;

  operator HMMIO() const noexcept { return m_data ? m_data->hmmio : nullptr; }  // NOLINT: implicit by design
  explicit operator bool() const noexcept { return m_data && m_data->hmmio; }

  // True with the count read, which may be short (0 at the end); false on
  // an error or an empty handle.
  bool Read(void* buffer, LONG count, LONG& read);
  // True only when exactly `count` bytes were read.
  bool Read(void* buffer, LONG count);
  bool Write(const void* buffer, LONG count, LONG& written);
  bool Write(const void* buffer, LONG count);

  // The new position, or -1 (also on an empty handle).
  LONG Seek(LONG offset, int origin);
  // Moves forward by `count`; a count beyond 32-bit positions is refused.
  bool Skip(DWORD count);

  // Each true when the platform call answers 0.
  bool Descend(MMCKINFO& chunk, const MMCKINFO* parent, UINT flags);
  bool FindChunk(MMCKINFO& chunk, const MMCKINFO* parent = nullptr);  // by chunk.ckid
  bool FindList(MMCKINFO& chunk, const MMCKINFO* parent = nullptr);   // by chunk.fccType
  // Writes a chunk header at the current position (MMIO_CREATERIFF,
  // MMIO_CREATELIST or 0); Ascend closes the chunk and fixes its size.
  bool CreateChunk(MMCKINFO& chunk, UINT flags);
  bool Ascend(MMCKINFO& chunk);
  bool Flush();

  // A handle on RIFF data that begins at the start of `stream` (which is
  // rewound), or an empty handle for a null stream. The handle keeps a
  // reference on the stream until its file is closed.
  static Handle FromStream(IStream* stream);

 private:
  struct Data {
    HMMIO hmmio;
    int32_t refs;
  };

  void AddRefData() noexcept;
  void ReleaseData() noexcept;

  // Forwards the platform's read, write and seek requests to the stream in
  // the first user word of the file's record.
  static LRESULT mmioProcCallback(LPSTR lpmmioinfo, UINT message, LPARAM first, LPARAM second) noexcept;

  Data* m_data = nullptr;
};

}  // namespace QuvUtils::MMIO

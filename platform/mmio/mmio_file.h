// The open files of the multimedia I/O layer: the object behind an HMMIO,
// the table of live handles, and the calls into a file's I/O procedure that
// the chunk functions are built from.
#pragma once

#include <cstdint>

#include "quvutils/platform/mmio.h"

// The object an HMMIO points to. Its record is the one the I/O procedure
// receives, so the procedure's state (user words, disk offset) lives here.
struct HMMIO__ {
  MMIOINFO info;
};

namespace QuvUtils::MmioLayer {

// Makes a handle known; from then on Find answers it. False when there is
// no memory to keep it.
bool Register(HMMIO file) noexcept;
// Forgets a handle; false when it was not known (closed or never opened).
bool Unregister(HMMIO file);
// The open file behind a handle, or null for a null, closed or unknown one.
HMMIO Find(HMMIO handle);

inline LRESULT Send(HMMIO file, UINT message, LPARAM first, LPARAM second) {
  return file->info.pIOProc(reinterpret_cast<LPSTR>(&file->info), message, first, second);
}

inline LONG Read(HMMIO file, void* buffer, LONG count) {
  return static_cast<LONG>(Send(file, MMIOM_READ, reinterpret_cast<LPARAM>(buffer), count));
}

inline LONG Write(HMMIO file, const void* buffer, LONG count) {
  return static_cast<LONG>(Send(file, MMIOM_WRITE, reinterpret_cast<LPARAM>(buffer), count));
}

// The current position, or -1.
inline LONG Tell(HMMIO file) { return static_cast<LONG>(Send(file, MMIOM_SEEK, 0, SEEK_CUR)); }

// Positions are 32-bit: a target beyond LONG's range cannot be reached.
inline bool SeekTo(HMMIO file, int64_t position) {
  if (position < 0 || position > INT32_MAX) return false;
  return Send(file, MMIOM_SEEK, static_cast<LPARAM>(position), SEEK_SET) == position;
}

}  // namespace QuvUtils::MmioLayer

// Opening and closing multimedia files, and moving bytes through their I/O
// procedures. Files are unbuffered: each call is one message.
#include <new>

#include "mmio_file.h"

namespace mmio = QuvUtils::MmioLayer;

namespace {

// Open flags that ask for something other than a file behind the caller's
// own procedure, which this layer does not offer.
constexpr DWORD kUnsupportedOpenFlags = MMIO_PARSE | MMIO_DELETE | MMIO_EXIST | MMIO_ALLOCBUF | MMIO_GETTEMP;

// A request for a buffer is refused just as an unsupported flag is, and so is a record without a
// procedure.
bool AsksForUnsupported(const MMIOINFO& info, DWORD flags) {
  return !info.pIOProc || (flags & kUnsupportedOpenFlags) != 0 || info.cchBuffer != 0 || info.pchBuffer != nullptr;
}

}  // namespace

HMMIO mmioOpenW(LPCWSTR pszFileName, LPMMIOINFO pmmioinfo, DWORD fdwOpen) noexcept {
  if (!pmmioinfo) return nullptr;
  if (AsksForUnsupported(*pmmioinfo, fdwOpen)) {
    pmmioinfo->wErrorRet = MMSYSERR_NOTSUPPORTED;
    return nullptr;
  }
  // The handle gets its own copy of the record, so what the procedure keeps there stays with the
  // open file and not with the caller's record.
  auto* file = new (std::nothrow) HMMIO__{*pmmioinfo};
  if (!file) {
    pmmioinfo->wErrorRet = MMIOERR_OUTOFMEMORY;
    return nullptr;
  }
  MMIOINFO& info = file->info;
  info.dwFlags = fdwOpen;
  info.wErrorRet = 0;
  info.pchNext = info.pchEndRead = info.pchEndWrite = nullptr;
  info.lBufOffset = 0;
  info.lDiskOffset = 0;
  info.hmmio = file;
  // The procedure does the actual opening, and a non-zero answer becomes wErrorRet. The file is
  // not registered yet, so deleting the object is enough to undo this.
  const auto refusal = static_cast<MMRESULT>(mmio::Send(file, MMIOM_OPEN, reinterpret_cast<LPARAM>(pszFileName), 0));
  if (refusal != MMSYSERR_NOERROR) {
    delete file;
    pmmioinfo->wErrorRet = refusal;
    return nullptr;
  }
  if (!mmio::Register(file)) {
    // The procedure has already accepted the open, so it must be told to close before its record
    // is deleted.
    mmio::Send(file, MMIOM_CLOSE, 0, 0);
    delete file;
    pmmioinfo->wErrorRet = MMIOERR_OUTOFMEMORY;
    return nullptr;
  }
  pmmioinfo->wErrorRet = MMSYSERR_NOERROR;
  return file;
}

MMRESULT mmioClose(HMMIO hmmio, UINT fuClose) noexcept {
  // Unregistering comes first, so that of two closes of one handle only one reaches the delete
  // below.
  if (!hmmio || !mmio::Unregister(hmmio)) return MMSYSERR_INVALHANDLE;
  const auto result = static_cast<MMRESULT>(mmio::Send(hmmio, MMIOM_CLOSE, static_cast<LPARAM>(fuClose), 0));
  delete hmmio;
  // The handle is gone even when the procedure answers with an error, so a failed close cannot be
  // repeated.
  return result;
}

LONG mmioRead(HMMIO hmmio, HPSTR pch, LONG cch) noexcept {
  HMMIO file = mmio::Find(hmmio);
  // A null buffer is accepted only with a count of zero, which is still sent to the procedure.
  if (!file || cch < 0 || (!pch && cch > 0)) return -1;
  return mmio::Read(file, pch, cch);
}

LONG mmioWrite(HMMIO hmmio, const char* pch, LONG cch) noexcept {
  HMMIO file = mmio::Find(hmmio);
  if (!file || cch < 0 || (!pch && cch > 0)) return -1;
  return mmio::Write(file, pch, cch);
}

LONG mmioSeek(HMMIO hmmio, LONG lOffset, int iOrigin) noexcept {
  HMMIO file = mmio::Find(hmmio);
  if (!file) return -1;
  return static_cast<LONG>(mmio::Send(file, MMIOM_SEEK, lOffset, iOrigin));
}

MMRESULT mmioFlush(HMMIO hmmio, UINT /*fuFlush*/) noexcept {
  // With nothing buffered there is nothing to write out, so only the handle is checked.
  return mmio::Find(hmmio) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

MMRESULT mmioGetInfo(HMMIO hmmio, LPMMIOINFO pmmioinfo, UINT /*fuInfo*/) noexcept {
  HMMIO file = mmio::Find(hmmio);
  if (!file) return MMSYSERR_INVALHANDLE;
  if (!pmmioinfo) return MMSYSERR_INVALPARAM;
  *pmmioinfo = file->info;
  return MMSYSERR_NOERROR;
}

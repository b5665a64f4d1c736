// Multimedia file I/O: the platform's reader and writer of RIFF chunk files,
// over a caller's I/O procedure.
//
// What this layer offers: files opened with a custom I/O procedure
// (`MMIOINFO::pIOProc`), unbuffered, so that every read, write and seek
// reaches the procedure at once, and the RIFF chunk functions on top of
// them with the platform's rules (chunk data padded to an even size, sizes
// fixed on ascend, searches bounded by the parent chunk). Opening a file by
// name with the built-in DOS or memory procedures, installable procedures
// and I/O buffers are not offered: mmioOpenW refuses them with
// MMSYSERR_NOTSUPPORTED in `wErrorRet`.
//
// Handles are checked: every function answers a null, closed or unknown
// handle with MMSYSERR_INVALHANDLE (or -1 where it returns a count or a
// position), and a null record with MMSYSERR_INVALPARAM. Handles may be
// opened and closed from any thread; one handle is used by one thread at a
// time.
#pragma once

#include <cstdio>  // SEEK_SET, SEEK_CUR, SEEK_END

#include "quvutils/export.h"
#include "quvutils/platform/types.h"

using FOURCC = DWORD;
using MMRESULT = UINT;
using HPSTR = char*;

struct HMMIO__;
using HMMIO = HMMIO__*;

// Called with the file's own MMIOINFO (as LPSTR), a message and its two
// parameters; answers a count, a position, an error code or -1 by message.
using LPMMIOPROC = LRESULT (*)(LPSTR lpmmioinfo, UINT uMsg, LPARAM lParam1, LPARAM lParam2);

// The four characters in file order: 'R','I','F','F' is "RIFF" on disk.
constexpr FOURCC mmioFOURCC(char c0, char c1, char c2, char c3) noexcept {
  return static_cast<FOURCC>(static_cast<BYTE>(c0)) | (static_cast<FOURCC>(static_cast<BYTE>(c1)) << 8) |
         (static_cast<FOURCC>(static_cast<BYTE>(c2)) << 16) | (static_cast<FOURCC>(static_cast<BYTE>(c3)) << 24);
}

inline constexpr FOURCC FOURCC_RIFF = mmioFOURCC('R', 'I', 'F', 'F');
inline constexpr FOURCC FOURCC_LIST = mmioFOURCC('L', 'I', 'S', 'T');
inline constexpr FOURCC FOURCC_DOS = mmioFOURCC('D', 'O', 'S', ' ');
inline constexpr FOURCC FOURCC_MEM = mmioFOURCC('M', 'E', 'M', ' ');

// The state of an open file. The user words have room for a pointer here
// (on Windows they are 32-bit), so that a procedure can keep an object in
// one of them.
struct MMIOINFO {
  DWORD dwFlags;
  FOURCC fccIOProc;
  LPMMIOPROC pIOProc;
  UINT wErrorRet;
  void* htask;
  LONG cchBuffer;
  HPSTR pchBuffer;
  HPSTR pchNext;
  HPSTR pchEndRead;
  HPSTR pchEndWrite;
  LONG lBufOffset;
  LONG lDiskOffset;
  DWORD_PTR adwInfo[3];
  DWORD dwReserved1;
  DWORD dwReserved2;
  HMMIO hmmio;
};
using LPMMIOINFO = MMIOINFO*;
using LPCMMIOINFO = const MMIOINFO*;

// One chunk: its identifier, the size of its data (without the pad byte),
// the form or list type of a RIFF or LIST chunk, where its data begins and
// MMIO_DIRTY while a chunk made by mmioCreateChunk is still open.
struct MMCKINFO {
  FOURCC ckid;
  DWORD cksize;
  FOURCC fccType;
  DWORD dwDataOffset;
  DWORD dwFlags;
};
using LPMMCKINFO = MMCKINFO*;
using LPCMMCKINFO = const MMCKINFO*;

// Results.
inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;
inline constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
inline constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;

inline constexpr MMRESULT MMIOERR_BASE = 256;
inline constexpr MMRESULT MMIOERR_FILENOTFOUND = MMIOERR_BASE + 1;
inline constexpr MMRESULT MMIOERR_OUTOFMEMORY = MMIOERR_BASE + 2;
inline constexpr MMRESULT MMIOERR_CANNOTOPEN = MMIOERR_BASE + 3;
inline constexpr MMRESULT MMIOERR_CANNOTCLOSE = MMIOERR_BASE + 4;
inline constexpr MMRESULT MMIOERR_CANNOTREAD = MMIOERR_BASE + 5;
inline constexpr MMRESULT MMIOERR_CANNOTWRITE = MMIOERR_BASE + 6;
inline constexpr MMRESULT MMIOERR_CANNOTSEEK = MMIOERR_BASE + 7;
inline constexpr MMRESULT MMIOERR_CANNOTEXPAND = MMIOERR_BASE + 8;
inline constexpr MMRESULT MMIOERR_CHUNKNOTFOUND = MMIOERR_BASE + 9;
inline constexpr MMRESULT MMIOERR_UNBUFFERED = MMIOERR_BASE + 10;
inline constexpr MMRESULT MMIOERR_PATHNOTFOUND = MMIOERR_BASE + 11;
inline constexpr MMRESULT MMIOERR_ACCESSDENIED = MMIOERR_BASE + 12;
inline constexpr MMRESULT MMIOERR_SHARINGVIOLATION = MMIOERR_BASE + 13;
inline constexpr MMRESULT MMIOERR_NETWORKERROR = MMIOERR_BASE + 14;
inline constexpr MMRESULT MMIOERR_TOOMANYOPENFILES = MMIOERR_BASE + 15;
inline constexpr MMRESULT MMIOERR_INVALIDFILE = MMIOERR_BASE + 16;

// Open flags (mmioOpenW). The access and sharing bits are handed to the
// procedure in MMIOINFO::dwFlags; the procedure enforces them or not.
inline constexpr DWORD MMIO_READ = 0x00000000;
inline constexpr DWORD MMIO_WRITE = 0x00000001;
inline constexpr DWORD MMIO_READWRITE = 0x00000002;
inline constexpr DWORD MMIO_COMPAT = 0x00000000;
inline constexpr DWORD MMIO_EXCLUSIVE = 0x00000010;
inline constexpr DWORD MMIO_DENYWRITE = 0x00000020;
inline constexpr DWORD MMIO_DENYREAD = 0x00000030;
inline constexpr DWORD MMIO_DENYNONE = 0x00000040;
inline constexpr DWORD MMIO_CREATE = 0x00001000;
inline constexpr DWORD MMIO_PARSE = 0x00000100;
inline constexpr DWORD MMIO_DELETE = 0x00000200;
inline constexpr DWORD MMIO_EXIST = 0x00004000;
inline constexpr DWORD MMIO_ALLOCBUF = 0x00010000;
inline constexpr DWORD MMIO_GETTEMP = 0x00020000;
inline constexpr DWORD MMIO_DIRTY = 0x10000000;

// mmioClose, mmioFlush.
inline constexpr UINT MMIO_FHOPEN = 0x0010;
inline constexpr UINT MMIO_EMPTYBUF = 0x0010;

// mmioDescend searches. When several are given, a RIFF search wins over a
// LIST search, and that over a chunk search, as on the platform.
inline constexpr UINT MMIO_FINDCHUNK = 0x0010;
inline constexpr UINT MMIO_FINDRIFF = 0x0020;
inline constexpr UINT MMIO_FINDLIST = 0x0040;

// mmioCreateChunk: exactly one of them, or 0 for a plain chunk.
inline constexpr UINT MMIO_CREATERIFF = 0x0020;
inline constexpr UINT MMIO_CREATELIST = 0x0040;

// Messages to the I/O procedure and their parameters:
//   MMIOM_OPEN   file name or null, 0             -> 0 or an error code
//   MMIOM_CLOSE  the mmioClose flags, 0           -> 0 or an error code
//   MMIOM_READ   buffer, count                    -> bytes read or -1
//   MMIOM_WRITE, MMIOM_WRITEFLUSH  buffer, count  -> bytes written or -1
//   MMIOM_SEEK   offset, SEEK_SET/CUR/END         -> new position or -1
// A procedure keeps MMIOINFO::lDiskOffset at the file position.
inline constexpr UINT MMIOM_READ = 0;
inline constexpr UINT MMIOM_WRITE = 1;
inline constexpr UINT MMIOM_SEEK = 2;
inline constexpr UINT MMIOM_OPEN = 3;
inline constexpr UINT MMIOM_CLOSE = 4;
inline constexpr UINT MMIOM_WRITEFLUSH = 5;
inline constexpr UINT MMIOM_RENAME = 6;
inline constexpr UINT MMIOM_USER = 0x8000;

// Opens a file through `pmmioinfo->pIOProc`, which receives MMIOM_OPEN with
// the file name (or null) and may refuse with an error code; that code is
// left in `pmmioinfo->wErrorRet` and the result is null. The file's own
// record starts as a copy of the caller's, with `dwFlags` set to `fdwOpen`
// and the offsets at 0.
QUVUTILS_API HMMIO mmioOpenW(LPCWSTR pszFileName, LPMMIOINFO pmmioinfo, DWORD fdwOpen) noexcept;

// Sends MMIOM_CLOSE with `fuClose` and frees the handle whatever the
// procedure answers; returns that answer.
QUVUTILS_API MMRESULT mmioClose(HMMIO hmmio, UINT fuClose) noexcept;

// Bytes read (0 at the end of the file) or -1. Reads are not bounded by
// the current chunk. A negative count is refused with -1.
QUVUTILS_API LONG mmioRead(HMMIO hmmio, HPSTR pch, LONG cch) noexcept;

// Bytes written or -1. A negative count is refused with -1.
QUVUTILS_API LONG mmioWrite(HMMIO hmmio, const char* pch, LONG cch) noexcept;

// The new position or -1; the origin is passed to the procedure unchanged.
QUVUTILS_API LONG mmioSeek(HMMIO hmmio, LONG lOffset, int iOrigin) noexcept;

// Unbuffered files have nothing to write back: 0 for an open handle.
QUVUTILS_API MMRESULT mmioFlush(HMMIO hmmio, UINT fuFlush) noexcept;

// A copy of the file's own record, as its procedure sees it.
QUVUTILS_API MMRESULT mmioGetInfo(HMMIO hmmio, LPMMIOINFO pmmioinfo, UINT fuInfo) noexcept;

// Reads the chunk header at the current position and moves into the chunk:
// to its data, or past the form type of a RIFF or LIST chunk. With a search
// flag, skips chunks until one matches: MMIO_FINDCHUNK by `ckid`,
// MMIO_FINDRIFF and MMIO_FINDLIST by `fccType` of a RIFF or LIST chunk.
// With a parent, only chunks that begin inside the parent's data are
// examined. MMIOERR_CHUNKNOTFOUND when none matches or a header cannot be
// read or reached; `pmmcki` then describes the last complete header read.
QUVUTILS_API MMRESULT mmioDescend(HMMIO hmmio, LPMMCKINFO pmmcki, LPCMMCKINFO pmmckiParent, UINT fuDescend) noexcept;

// Moves past the end of the chunk and its pad byte. For a chunk made by
// mmioCreateChunk (MMIO_DIRTY) the data ends at the current position: the
// pad byte is written when the size is odd and the size field is rewritten
// when it differs from `cksize`; `cksize` is updated and MMIO_DIRTY cleared.
// MMIOERR_CANNOTWRITE or MMIOERR_CANNOTSEEK when the file refuses;
// MMSYSERR_INVALPARAM when the position lies before the chunk's data.
QUVUTILS_API MMRESULT mmioAscend(HMMIO hmmio, LPMMCKINFO pmmcki, UINT fuAscend) noexcept;

// Writes a chunk header at the current position: `ckid` and `cksize` as
// given, or "RIFF"/"LIST", `cksize` and `fccType` with MMIO_CREATERIFF or
// MMIO_CREATELIST. Sets `dwDataOffset` and MMIO_DIRTY; mmioAscend closes the
// chunk. On MMIOERR_CANNOTWRITE the position returns to where the header
// was to begin.
QUVUTILS_API MMRESULT mmioCreateChunk(HMMIO hmmio, LPMMCKINFO pmmcki, UINT fuCreate) noexcept;

// RIFF chunks over an open multimedia file: finding and entering them,
// creating them, and leaving them with their sizes and pad bytes right.
#include <cstring>

#include "mmio_file.h"

namespace mmio = QuvUtils::MmioLayer;

namespace {

constexpr LONG kChunkHeaderSize = 8;   // identifier and size
constexpr LONG kListHeaderSize = 12;   // and the form or list type

bool IsList(FOURCC id) { return id == FOURCC_RIFF || id == FOURCC_LIST; }

// Chunk data is followed by a pad byte when its size is odd.
constexpr int64_t PaddedSize(DWORD size) { return int64_t{size} + (size & 1); }

DWORD LoadLittleEndian(const BYTE* bytes) {
  return static_cast<DWORD>(bytes[0]) | (static_cast<DWORD>(bytes[1]) << 8) | (static_cast<DWORD>(bytes[2]) << 16) |
         (static_cast<DWORD>(bytes[3]) << 24);
}

void StoreLittleEndian(BYTE* bytes, DWORD value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<BYTE>(value >> (8 * i));
}

enum class Search { kAny, kChunk, kRiff, kList };

Search SearchOf(UINT flags) {
  if (flags & MMIO_FINDRIFF) return Search::kRiff;
  if (flags & MMIO_FINDLIST) return Search::kList;
  if (flags & MMIO_FINDCHUNK) return Search::kChunk;
  return Search::kAny;
}

bool Matches(Search search, const MMCKINFO& found, FOURCC id, FOURCC type) {
  switch (search) {
    case Search::kAny: return true;
    case Search::kChunk: return found.ckid == id;
    case Search::kRiff: return found.ckid == FOURCC_RIFF && found.fccType == type;
    case Search::kList: return found.ckid == FOURCC_LIST && found.fccType == type;
  }
  return false;
}

}  // namespace

MMRESULT mmioDescend(HMMIO hmmio, LPMMCKINFO pmmcki, LPCMMCKINFO pmmckiParent, UINT fuDescend) noexcept {
  HMMIO file = mmio::Find(hmmio);
  if (!file) return MMSYSERR_INVALHANDLE;
  if (!pmmcki) return MMSYSERR_INVALPARAM;
  const Search search = SearchOf(fuDescend);
  const FOURCC wanted_id = pmmcki->ckid;
  const FOURCC wanted_type = pmmcki->fccType;
  const int64_t end = pmmckiParent ? int64_t{pmmckiParent->dwDataOffset} + pmmckiParent->cksize : INT64_MAX;

  int64_t header = mmio::Tell(file);
  if (header < 0) return MMIOERR_CHUNKNOTFOUND;
  // Every pass moves on by at least a header, so the search ends at the
  // parent's end, the end of the data or the end of 32-bit positions.
  while (header < end) {
    BYTE bytes[kListHeaderSize] = {};
    const LONG got = mmio::Read(file, bytes, kListHeaderSize);
    if (got < kChunkHeaderSize) {
      mmio::SeekTo(file, header);
      return MMIOERR_CHUNKNOTFOUND;
    }
    pmmcki->ckid = LoadLittleEndian(bytes);
    pmmcki->cksize = LoadLittleEndian(bytes + 4);
    pmmcki->fccType = LoadLittleEndian(bytes + 8);
    pmmcki->dwDataOffset = static_cast<DWORD>(header + kChunkHeaderSize);
    if (Matches(search, *pmmcki, wanted_id, wanted_type)) {
      const bool list = IsList(pmmcki->ckid);
      if (!list) pmmcki->fccType = 0;
      pmmcki->dwFlags = 0;
      return mmio::SeekTo(file, header + (list ? kListHeaderSize : kChunkHeaderSize)) ? MMSYSERR_NOERROR
                                                                                      : MMIOERR_CHUNKNOTFOUND;
    }
    const int64_t next = header + kChunkHeaderSize + PaddedSize(pmmcki->cksize);
    if (!mmio::SeekTo(file, next)) {
      mmio::SeekTo(file, header);
      return MMIOERR_CHUNKNOTFOUND;
    }
    header = next;
  }
  return MMIOERR_CHUNKNOTFOUND;
}

MMRESULT mmioAscend(HMMIO hmmio, LPMMCKINFO pmmcki, UINT /*fuAscend*/) noexcept {
  HMMIO file = mmio::Find(hmmio);
  if (!file) return MMSYSERR_INVALHANDLE;
  if (!pmmcki) return MMSYSERR_INVALPARAM;
  const int64_t data = pmmcki->dwDataOffset;
  DWORD size = pmmcki->cksize;
  if (pmmcki->dwFlags & MMIO_DIRTY) {
    const LONG position = mmio::Tell(file);
    if (position < 0) return MMIOERR_CANNOTSEEK;
    // Closing a chunk from inside its own header would write a size that
    // runs backwards over the data.
    if (position < data || data < kChunkHeaderSize) return MMSYSERR_INVALPARAM;
    size = static_cast<DWORD>(position - data);
    if (size & 1) {
      constexpr char kPad = 0;
      if (mmio::Write(file, &kPad, 1) != 1) return MMIOERR_CANNOTWRITE;
    }
    if (size != pmmcki->cksize) {
      BYTE field[4];
      StoreLittleEndian(field, size);
      if (!mmio::SeekTo(file, data - 4)) return MMIOERR_CANNOTSEEK;
      if (mmio::Write(file, field, 4) != 4) return MMIOERR_CANNOTWRITE;
      pmmcki->cksize = size;
    }
    pmmcki->dwFlags &= ~MMIO_DIRTY;
  }
  return mmio::SeekTo(file, data + PaddedSize(size)) ? MMSYSERR_NOERROR : MMIOERR_CANNOTSEEK;
}

MMRESULT mmioCreateChunk(HMMIO hmmio, LPMMCKINFO pmmcki, UINT fuCreate) noexcept {
  HMMIO file = mmio::Find(hmmio);
  if (!file) return MMSYSERR_INVALHANDLE;
  if (!pmmcki) return MMSYSERR_INVALPARAM;
  const LONG position = mmio::Tell(file);
  if (position < 0) return MMIOERR_CANNOTSEEK;
  // Any other combination makes a plain chunk, as on the platform.
  const bool list = fuCreate == MMIO_CREATERIFF || fuCreate == MMIO_CREATELIST;
  const FOURCC id = fuCreate == MMIO_CREATERIFF ? FOURCC_RIFF : fuCreate == MMIO_CREATELIST ? FOURCC_LIST : pmmcki->ckid;
  const LONG header_size = list ? kListHeaderSize : kChunkHeaderSize;
  BYTE header[kListHeaderSize];
  StoreLittleEndian(header, id);
  StoreLittleEndian(header + 4, pmmcki->cksize);
  StoreLittleEndian(header + 8, pmmcki->fccType);
  if (mmio::Write(file, header, header_size) != header_size) {
    mmio::SeekTo(file, position);
    return MMIOERR_CANNOTWRITE;
  }
  pmmcki->ckid = id;
  pmmcki->dwDataOffset = static_cast<DWORD>(position + kChunkHeaderSize);
  pmmcki->dwFlags = MMIO_DIRTY;
  return MMSYSERR_NOERROR;
}

// RIFF trees for the handle's tests: written chunk by chunk through
// CreateChunk, Write and Ascend, and read back with Descend and Ascend.
#pragma once

#include <string>
#include <vector>

#include "quvutils/streams/riff.h"

namespace QuvTest {

constexpr FOURCC Fcc(const char (&text)[5]) { return mmioFOURCC(text[0], text[1], text[2], text[3]); }

// A RIFF or LIST chunk has a type and children; any other chunk has data.
struct Chunk {
  FOURCC id = 0;
  FOURCC type = 0;
  std::string data;
  std::vector<Chunk> children;

  friend bool operator==(const Chunk&, const Chunk&) = default;
};

inline Chunk Data(const char (&id)[5], std::string data) { return {Fcc(id), 0, std::move(data), {}}; }
inline Chunk Form(const char (&type)[5], std::vector<Chunk> children) {
  return {FOURCC_RIFF, Fcc(type), {}, std::move(children)};
}
inline Chunk List(const char (&type)[5], std::vector<Chunk> children) {
  return {FOURCC_LIST, Fcc(type), {}, std::move(children)};
}

inline bool WriteChunk(QuvUtils::MMIO::Handle& handle, const Chunk& chunk) {
  MMCKINFO record{};
  record.ckid = chunk.id;
  record.fccType = chunk.type;
  const UINT flags = chunk.id == FOURCC_RIFF ? MMIO_CREATERIFF : chunk.id == FOURCC_LIST ? MMIO_CREATELIST : 0;
  if (!handle.CreateChunk(record, flags)) return false;
  if (!chunk.data.empty() && !handle.Write(chunk.data.data(), static_cast<LONG>(chunk.data.size()))) return false;
  for (const Chunk& child : chunk.children)
    if (!WriteChunk(handle, child)) return false;
  return handle.Ascend(record);
}

// The chunks from the current position to the end of `parent` (or of the
// data), with the data of each chunk that is not a list.
inline std::vector<Chunk> ReadChunks(QuvUtils::MMIO::Handle& handle, const MMCKINFO* parent) {
  std::vector<Chunk> chunks;
  MMCKINFO record{};
  while (handle.Descend(record, parent, 0)) {
    Chunk chunk{record.ckid, record.fccType, {}, {}};
    if (record.ckid == FOURCC_RIFF || record.ckid == FOURCC_LIST) {
      chunk.children = ReadChunks(handle, &record);
    } else {
      chunk.data.resize(record.cksize);
      if (!handle.Read(chunk.data.data(), static_cast<LONG>(record.cksize))) chunk.data = "<cut short>";
    }
    chunks.push_back(std::move(chunk));
    if (!handle.Ascend(record)) break;
  }
  return chunks;
}

}  // namespace QuvTest

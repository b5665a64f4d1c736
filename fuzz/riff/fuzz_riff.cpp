// Arbitrary bytes walked as RIFF through MMIO::Handle: every chunk entered,
// its data read, every list searched by identifiers taken from the input.
// The chunks the walk could read completely are then written through a
// second handle and walked again: the copy must read back as written.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "quvutils/streams.h"

namespace {

using QuvUtils::MMIO::Handle;

struct Node {
  FOURCC id = 0;
  FOURCC type = 0;
  size_t depth = 0;
  std::string data;  // what could be read of a chunk that is not a list

  friend bool operator==(const Node&, const Node&) = default;
};

bool IsList(const MMCKINFO& chunk) {
  return (chunk.ckid == FOURCC_RIFF || chunk.ckid == FOURCC_LIST) && chunk.cksize >= 4;
}

// Depth-first, without recursion: hostile data can nest a list every
// twelve bytes.
std::vector<Node> Walk(Handle& handle) {
  std::vector<Node> nodes;
  std::vector<MMCKINFO> open;
  for (;;) {
    const MMCKINFO* parent = open.empty() ? nullptr : &open.back();
    MMCKINFO chunk{};
    if (!handle.Descend(chunk, parent, 0)) {
      if (open.empty() || !handle.Ascend(open.back())) break;
      open.pop_back();
      continue;
    }
    Node node{chunk.ckid, chunk.fccType, open.size(), {}};
    if (IsList(chunk)) {
      nodes.push_back(node);
      // A list that claims more than its parent holds is read as far as
      // the parent goes: otherwise the bytes after the parent would be
      // walked once inside the list and again after the parent, at every
      // level (3 * 2^n - 1 visits for n such lists).
      MMCKINFO clipped = chunk;
      if (parent != nullptr) {
        const uint64_t parent_end = uint64_t{parent->dwDataOffset} + parent->cksize;
        if (uint64_t{chunk.dwDataOffset} + chunk.cksize > parent_end)
          clipped.cksize = static_cast<DWORD>(parent_end - chunk.dwDataOffset);
        if (clipped.cksize < 4) clipped.cksize = 4;  // its type is read already
      }
      open.push_back(clipped);
      continue;
    }
    // Lists too short for their type are kept out of the copy.
    if (chunk.ckid != FOURCC_RIFF && chunk.ckid != FOURCC_LIST) {
      node.data.resize(chunk.cksize < 4096 ? chunk.cksize : 4096);
      LONG read = 0;
      if (!handle.Read(node.data.data(), static_cast<LONG>(node.data.size()), read)) std::abort();
      node.data.resize(static_cast<size_t>(read));
      node.type = 0;
      nodes.push_back(node);
    }
    if (!handle.Ascend(chunk)) break;
  }
  return nodes;
}

// Searches each open list for the identifiers and types found in `probes`.
void Search(Handle& handle, const uint8_t* probes, size_t size) {
  for (size_t i = 0; i + 4 <= size && i < 64; i += 4) {
    const FOURCC code = mmioFOURCC(static_cast<char>(probes[i]), static_cast<char>(probes[i + 1]),
                                   static_cast<char>(probes[i + 2]), static_cast<char>(probes[i + 3]));
    handle.Seek(0, SEEK_SET);
    MMCKINFO form{};
    form.fccType = code;
    const bool in_form = handle.Descend(form, nullptr, MMIO_FINDRIFF);
    MMCKINFO chunk{};
    chunk.ckid = code;
    handle.FindChunk(chunk, in_form ? &form : nullptr);
    MMCKINFO list{};
    list.fccType = code;
    if (in_form && handle.Seek(static_cast<LONG>(form.dwDataOffset + 4), SEEK_SET) >= 0) handle.FindList(list, &form);
  }
}

// Writes the nodes back as a tree: each node closes the lists deeper than
// or as deep as itself.
std::vector<uint8_t> Copy(const std::vector<Node>& nodes) {
  std::vector<uint8_t> bytes;
  QuvUtils::Stream stream = QuvUtils::MemStream::Create(bytes);
  Handle handle = Handle::FromStream(stream);
  std::vector<MMCKINFO> open;
  for (const Node& node : nodes) {
    while (open.size() > node.depth) {
      if (!handle.Ascend(open.back())) std::abort();
      open.pop_back();
    }
    MMCKINFO chunk{};
    chunk.ckid = node.id;
    chunk.fccType = node.type;
    const bool list = node.id == FOURCC_RIFF || node.id == FOURCC_LIST;
    const UINT flags = node.id == FOURCC_RIFF ? MMIO_CREATERIFF : list ? MMIO_CREATELIST : 0;
    if (!handle.CreateChunk(chunk, flags)) std::abort();
    if (list) {
      open.push_back(chunk);
      continue;
    }
    if (!node.data.empty() && !handle.Write(node.data.data(), static_cast<LONG>(node.data.size()))) std::abort();
    if (!handle.Ascend(chunk)) std::abort();
  }
  while (!open.empty()) {
    if (!handle.Ascend(open.back())) std::abort();
    open.pop_back();
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  QuvUtils::Stream stream = QuvUtils::MemStream::Open(data, static_cast<unsigned>(size));
  Handle handle = Handle::FromStream(stream);
  if (!handle) std::abort();
  const std::vector<Node> nodes = Walk(handle);
  Search(handle, data, size);

  // The copy is a well-formed tree, even of a tree read from data that lies
  // about its sizes.
  const std::vector<uint8_t> copy = Copy(nodes);
  QuvUtils::Stream copy_stream = QuvUtils::MemStream::Open(copy);
  Handle reader = Handle::FromStream(copy_stream);
  if (Walk(reader) != nodes) std::abort();
  return 0;
}

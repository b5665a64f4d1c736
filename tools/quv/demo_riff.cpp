// The RIFF part of 'quv demo': a small form written into a memory stream
// through the chunk functions and walked back.
#include <cstdio>
#include <vector>

#include "commands.h"
#include "quvutils/streams.h"
#include "riff_tree.h"

namespace Quv {
namespace {

using QuvUtils::MMIO::Handle;

// Builds a small RIFF form in memory, finds one chunk in it by name and prints the whole tree
// through a second handle. Chunks nest by call order: each CreateChunk is matched by an Ascend,
// inner chunks before outer ones, and WriteData does both for a chunk that holds only data. The
// writer fills `bytes`, and the reader opens the same vector afterwards.
bool WriteData(Handle& handle, FOURCC id, const void* data, LONG size) {
  MMCKINFO chunk{};
  chunk.ckid = id;
  return handle.CreateChunk(chunk, 0) && handle.Write(data, size) && handle.Ascend(chunk);
}

}  // namespace

void DemoRiff() {
  std::printf("== RIFF chunks\n");
  std::vector<uint8_t> bytes;
  QuvUtils::Stream stream = QuvUtils::MemStream::Create(bytes);
  Handle handle = Handle::FromStream(stream);
  MMCKINFO form{};
  form.fccType = mmioFOURCC('D', 'E', 'M', 'O');
  MMCKINFO info{};
  info.fccType = mmioFOURCC('I', 'N', 'F', 'O');
  const char name[] = "quv demo";  // 9 bytes with its terminator: padded to 10
  const char payload[] = {1, 2, 3, 4};
  // The && chain stops at the first failure. In full it gives 54 bytes: 12 for the RIFF header
  // with its form type, 12 for the LIST header with its type, 8 + 10 for the name and 8 + 4 for
  // the data.
  const bool written = handle.CreateChunk(form, MMIO_CREATERIFF) && handle.CreateChunk(info, MMIO_CREATELIST) &&
                       WriteData(handle, mmioFOURCC('I', 'N', 'A', 'M'), name, sizeof name) &&
                       handle.Ascend(info) &&
                       WriteData(handle, mmioFOURCC('d', 'a', 't', 'a'), payload, sizeof payload) &&
                       handle.Ascend(form);
  std::printf("form 'DEMO' with a LIST 'INFO' and a data chunk written: %s, %zu bytes\n  %s\n",
              written ? "yes" : "no", bytes.size(), HexPreview(bytes.data(), bytes.size(), 24).c_str());

  MMCKINFO found{};
  found.ckid = mmioFOURCC('d', 'a', 't', 'a');
  // Skips "RIFF", the size and the form type, 4 bytes each, to stand on the first chunk inside the
  // form. The search runs forward from there, with `form` as its parent.
  handle.Seek(12, SEEK_SET);
  char read[4] = {};
  const bool located = handle.FindChunk(found, &form) && handle.Read(read, 4);
  // dwDataOffset points past the chunk's id and size, 8 bytes in all: data at 50 means a chunk at
  // 42.
  std::printf("'data' found by name at offset %u, its bytes %s\n", found.dwDataOffset - 8,
              located ? HexPreview(read, sizeof read).c_str() : "(not found)");

  std::printf("the tree, walked back through a second handle:\n");
  QuvUtils::Stream reading = QuvUtils::MemStream::Open(bytes);
  Handle reader = Handle::FromStream(reading);
  PrintRiffTree(reader, bytes.size());
}

}  // namespace Quv

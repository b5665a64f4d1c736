// The walk of 'quv riff tree' on any bytes: it ends, it visits no more
// chunks than the bytes can hold (8 bytes a header), headers come in file
// order without overlapping, every chunk lies inside the list it is shown
// in, and nothing deeper than the depth limit is shown.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/support/fuzz_input.h"
#include "quvutils/streams.h"
#include "tools/quv/riff_walk.h"

namespace {

using QuvFuzz::Require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  QuvUtils::Stream stream = QuvUtils::MemStream::Open(data, static_cast<unsigned>(size));
  QuvUtils::MMIO::Handle handle = QuvUtils::MMIO::Handle::FromStream(stream);
  Require(static_cast<bool>(handle));
  // The data ends of the lists the last chunk is inside, outermost first.
  std::vector<uint64_t> ends;
  uint64_t visited = 0;
  uint64_t next_free = 0;  // the first byte no header has taken yet
  const quv::RiffWalk walk = quv::WalkRiff(handle, size, [&](const quv::RiffChunk& chunk) {
    ++visited;
    Require(visited <= size / 8);
    Require(chunk.depth < quv::kRiffDepthLimit);
    Require(chunk.depth <= ends.size());
    ends.resize(chunk.depth);
    Require(chunk.offset >= next_free);
    next_free = chunk.offset + 8;
    Require(next_free <= (ends.empty() ? size : ends.back()));
    if (chunk.list) {
      const uint64_t claimed = chunk.offset + 8 + chunk.size;
      const uint64_t outer = ends.empty() ? size : ends.back();
      ends.push_back(claimed < outer ? claimed : outer);
      next_free += 4;  // the type
    }
  });
  Require(walk.chunks == visited);
  Require(walk.chunks + walk.hidden <= size / 8);
  Require(!walk.unreachable_from);  // a memory stream is all within reach
  if (walk.not_riff) Require(walk.chunks == 0);
  return 0;
}

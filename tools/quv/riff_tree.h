// The chunk tree of RIFF data, printed one chunk a line: shared by
// 'quv riff tree' and the demo.
#pragma once

#include <cstdint>

#include "quvutils/streams/riff.h"

namespace quv {

struct RiffTreeSummary {
  uint32_t chunks = 0;
  uint32_t forms = 0;  // top-level RIFF chunks
};

// Walks the chunks from the start of the data (`size` bytes) and prints
// offset, size and identifier of each, indented by depth, with the form or
// list type of RIFF and LIST chunks and a note where a chunk claims more
// bytes than its list or the data hold. Throws CommandError when the data
// does not begin with a RIFF chunk.
RiffTreeSummary PrintRiffTree(QuvUtils::MMIO::Handle& handle, uint64_t size);

}  // namespace quv

// The chunk tree of RIFF data, printed one chunk a line or as one JSON
// document: shared by 'quv riff tree' and the demo.
#pragma once

#include <cstdint>
#include <string>

#include "quvutils/streams/riff.h"
#include "riff_walk.h"

namespace quv {

// Prints offset, size and identifier of each chunk, indented by depth, with
// the form or list type of RIFF and LIST chunks and a note where a chunk
// claims more bytes than its list or the data hold. Throws CommandError
// when the data does not begin with a RIFF chunk.
RiffWalk PrintRiffTree(QuvUtils::MMIO::Handle& handle, uint64_t size);

// The same walk as one JSON document (the shape is in 'quv riff --help').
// Data that is not RIFF throws CommandError before anything is printed.
RiffWalk PrintRiffTreeJson(QuvUtils::MMIO::Handle& handle, uint64_t size, const std::string& path);

// What stopped a walk that did not show every chunk, for the error message;
// empty for a complete walk.
std::string WhyIncomplete(const RiffWalk& walk);

}  // namespace quv

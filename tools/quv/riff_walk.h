// The walk over the chunks of RIFF data behind 'quv riff tree': depth
// first, in file order, and bounded by the bytes whatever the sizes claim.
// A chunk's range is clipped to its list's (and marked as running past it),
// so siblings never overlap and every chunk header takes 8 bytes of its
// list that no other header takes: the walk visits at most size / 8 chunks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "quvutils/streams/riff.h"

namespace quv {

struct RiffChunk {
  uint64_t offset = 0;  // of the chunk's header
  uint32_t size = 0;    // as the chunk claims it
  FOURCC id = 0;
  FOURCC type = 0;  // form or list type, for a list long enough to hold one
  uint32_t depth = 0;
  FOURCC parent = 0;  // the identifier of its list (RIFF or LIST), 0 at the top
  bool list = false;       // a RIFF or LIST chunk with its type
  bool too_short = false;  // a RIFF or LIST chunk shorter than its type
  bool past_list = false;  // claims more than its list does
  uint64_t past_data = 0;  // else the bytes it claims beyond the data
};

struct RiffWalk {
  uint64_t chunks = 0;  // visited and shown
  uint64_t forms = 0;   // top-level RIFF chunks
  // Set when the data does not begin with a RIFF chunk: its first four
  // bytes, in file order; nothing is visited then.
  std::optional<FOURCC> not_riff;
  // Chunks nested deeper than the depth limit are walked but not shown:
  // how many, and the header offset of the first.
  uint64_t hidden = 0;
  std::optional<uint64_t> hidden_from;
  // Where the walk could read no further although the data goes on: chunk
  // positions are 32-bit, so nothing from 2 GiB on can be reached.
  std::optional<uint64_t> unreachable_from;

  bool complete() const { return !not_riff && hidden == 0 && !unreachable_from; }
};

// Real files nest a handful of levels.
inline constexpr uint32_t kRiffDepthLimit = 64;

// Walks `size` bytes from the handle's start, calling `visit` for every
// chunk shown, parents before their children.
RiffWalk WalkRiff(QuvUtils::MMIO::Handle& handle, uint64_t size, const std::function<void(const RiffChunk&)>& visit);

}  // namespace quv

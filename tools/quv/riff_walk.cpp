/*
 * Walks the chunks with a loop and a stack of open lists instead of recursion. Each turn either
 * closes the innermost list or reads the header at the expected offset, reports the chunk to the
 * callback, and then enters it or steps past it. Positions follow from sizes clipped to the
 * parent, while claimed sizes are only reported, so the handle and the computed offset must move
 * in step.
 */
#include "riff_walk.h"

#include <vector>

namespace quv {
namespace {

bool IsListId(FOURCC id) { return id == FOURCC_RIFF || id == FOURCC_LIST; }

// Chunk data is padded to an even length: 5 bytes take up 6, and 6 stay 6.
uint64_t Padded(uint64_t size) { return size + (size & 1); }

// A list the walk is inside, with its range clipped to its parent's.
struct OpenList {
  MMCKINFO clipped;
  uint64_t end;          // the end of its data within its parent
  uint64_t claimed_end;  // where its size says its data ends
};

}  // namespace

RiffWalk WalkRiff(QuvUtils::MMIO::Handle& handle, uint64_t size, const std::function<void(const RiffChunk&)>& visit) {
  RiffWalk walk;
  std::vector<OpenList> open;
  uint64_t next = 0;  // where the next header stands
  if (handle.Seek(0, SEEK_SET) < 0) {
    if (size >= 8) walk.unreachable_from = 0;
    return walk;
  }
  for (;;) {
    const uint64_t range_end = open.empty() ? size : open.back().end;
    if (next + 8 > range_end) {
      // The list is done (trailing bytes too short for a header are no chunk).
      if (open.empty()) break;
      const OpenList done = open.back();
      open.pop_back();
      next = done.clipped.dwDataOffset + Padded(done.clipped.cksize);
      MMCKINFO clipped = done.clipped;
      // The handle gets the clipped size too, so that it lands on the computed offset and not
      // where an oversized claim points.
      if (!handle.Ascend(clipped)) {
        if (next + 8 <= size) walk.unreachable_from = next;
        break;
      }
      continue;
    }
    MMCKINFO chunk{};
    if (!handle.Descend(chunk, open.empty() ? nullptr : &open.back().clipped, 0) || chunk.dwDataOffset != next + 8) {
      walk.unreachable_from = next;
      break;
    }
    if (walk.chunks == 0 && walk.hidden == 0 && chunk.ckid != FOURCC_RIFF) {
      walk.not_riff = chunk.ckid;
      break;
    }
    const uint64_t claimed_end = uint64_t{chunk.dwDataOffset} + chunk.cksize;
    const uint64_t end = claimed_end < range_end ? claimed_end : range_end;
    MMCKINFO clipped = chunk;
    // Cannot wrap: the check above left room for the 8-byte header, so the end is never before the
    // data.
    clipped.cksize = static_cast<DWORD>(end - chunk.dwDataOffset);

    RiffChunk shown;
    shown.offset = next;
    shown.size = chunk.cksize;
    shown.id = chunk.ckid;
    shown.depth = static_cast<uint32_t>(open.size());
    shown.parent = open.empty() ? 0 : open.back().clipped.ckid;
    shown.too_short = IsListId(chunk.ckid) && chunk.cksize < 4;
    shown.list = IsListId(chunk.ckid) && clipped.cksize >= 4;
    shown.type = shown.list ? chunk.fccType : 0;
    shown.past_list = !open.empty() && claimed_end > open.back().claimed_end;
    // With 100 bytes of data, a first chunk claiming 200 ends at 208 and is 108 past the data.
    shown.past_data = !shown.past_list && claimed_end > size ? claimed_end - size : 0;
    if (shown.depth >= kRiffDepthLimit) {
      if (walk.hidden++ == 0) walk.hidden_from = shown.offset;
    } else {
      ++walk.chunks;
      if (open.empty() && chunk.ckid == FOURCC_RIFF) ++walk.forms;
      visit(shown);
    }
    if (shown.list) {
      open.push_back({clipped, end, claimed_end});
      // The list's type fills the first 4 bytes of its data; its children follow.
      next = chunk.dwDataOffset + 4;
      continue;
    }
    next = chunk.dwDataOffset + Padded(clipped.cksize);
    if (!handle.Ascend(clipped)) {
      if (next + 8 <= size) walk.unreachable_from = next;
      break;
    }
  }
  return walk;
}

}  // namespace quv

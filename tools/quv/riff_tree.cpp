#include "riff_tree.h"

#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"

namespace quv {
namespace {

// Real files nest a handful of levels; deeper lists are shown as leaves so
// that hostile data cannot make the walk revisit its bytes at every depth.
constexpr size_t kMaxDepth = 64;

bool IsList(FOURCC id) { return id == FOURCC_RIFF || id == FOURCC_LIST; }

// Four printable characters between quotes, anything else as a number.
std::string FourccText(FOURCC code) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    const auto c = static_cast<char>(code >> (8 * i));
    if (c < 0x20 || c > 0x7e) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%08x", code);
      return hex;
    }
    text.push_back(c);
  }
  return "'" + text + "'";
}

uint64_t EndOf(const MMCKINFO& chunk) { return uint64_t{chunk.dwDataOffset} + chunk.cksize; }

void PrintChunk(const MMCKINFO& chunk, size_t depth, const MMCKINFO* parent, uint64_t size) {
  std::string label = IsList(chunk.ckid) ? (chunk.ckid == FOURCC_RIFF ? "RIFF " : "LIST ") + FourccText(chunk.fccType)
                                         : FourccText(chunk.ckid);
  if (IsList(chunk.ckid) && chunk.cksize < 4) label += " (too short for its type)";
  if (parent && EndOf(chunk) > EndOf(*parent))
    label += " (runs past the end of its " + std::string(parent->ckid == FOURCC_RIFF ? "form" : "list") + ")";
  else if (EndOf(chunk) > size)
    label += " (runs past the end of the data by " + std::to_string(EndOf(chunk) - size) + " bytes)";
  std::printf("%10u  %10u  %*s%s\n", chunk.dwDataOffset - 8, chunk.cksize, static_cast<int>(2 * depth), "",
              label.c_str());
}

}  // namespace

RiffTreeSummary PrintRiffTree(QuvUtils::MMIO::Handle& handle, uint64_t size) {
  RiffTreeSummary summary;
  std::vector<MMCKINFO> open;  // the lists the walk is inside, innermost last
  bool header_printed = false;
  for (;;) {
    const MMCKINFO* parent = open.empty() ? nullptr : &open.back();
    MMCKINFO chunk{};
    if (!handle.Descend(chunk, parent, 0)) {
      if (open.empty()) break;
      if (!handle.Ascend(open.back())) break;
      open.pop_back();
      continue;
    }
    if (summary.chunks == 0 && chunk.ckid != FOURCC_RIFF)
      throw CommandError("not RIFF data: it begins with " + FourccText(chunk.ckid) + ", not 'RIFF'");
    if (!header_printed) {
      std::printf("%10s  %10s  %s\n", "offset", "size", "chunk");
      header_printed = true;
    }
    PrintChunk(chunk, open.size(), parent, size);
    ++summary.chunks;
    if (open.empty() && chunk.ckid == FOURCC_RIFF) ++summary.forms;
    if (IsList(chunk.ckid) && chunk.cksize >= 4 && open.size() < kMaxDepth) {
      open.push_back(chunk);
      continue;
    }
    if (!handle.Ascend(chunk)) break;
  }
  if (summary.chunks == 0) throw CommandError("not RIFF data: too short for a chunk header");
  return summary;
}

}  // namespace quv

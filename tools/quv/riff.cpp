// quv riff: shows the chunk tree of a RIFF file (WAV, AVI, WebP, ...).
#include <cstdio>
#include <fstream>
#include <string>

#include "commands.h"
#include "quvutils/streams.h"
#include "riff_tree.h"

namespace quv {
namespace {

constexpr char kUsage[] =
    "usage: quv riff tree FILE\n"
    "\n"
    "tree  prints the chunks of the RIFF file FILE, one a line: the offset of\n"
    "      the chunk's header, the size of its data and its identifier, with\n"
    "      the form or list type of RIFF and LIST chunks and their children\n"
    "      indented below them. Chunks that claim more bytes than their list\n"
    "      or the file hold are marked.\n";

// The file's bytes in a memory stream, read in pieces.
QuvUtils::Stream LoadFile(const std::string& path, uint32_t& size) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw CommandError("cannot open '" + path + "'");
  QuvUtils::Stream stream = QuvUtils::MemStream::Create();
  uint64_t total = 0;
  static char piece[1 << 16];
  while (file) {
    file.read(piece, sizeof piece);
    const auto got = static_cast<unsigned>(file.gcount());
    total += got;
    // RIFF positions are 32-bit.
    if (total > UINT32_MAX) throw CommandError("'" + path + "' is larger than RIFF data can be (4 GiB)");
    if (got && !stream.Write(piece, got)) throw CommandError("out of memory reading '" + path + "'");
  }
  if (file.bad()) throw CommandError("cannot read '" + path + "'");
  size = static_cast<uint32_t>(total);
  return stream;
}

}  // namespace

int RunRiff(Args args) {
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::printf("%s", kUsage);
    return 0;
  }
  const std::string& action = Require(args, 0, "an action (tree)");
  if (action != "tree") throw UsageError("unknown action '" + action + "'");
  const std::string& path = Require(args, 1, "a FILE");
  if (args.size() > 2) throw UsageError("tree takes one FILE");
  uint32_t size = 0;
  QuvUtils::Stream stream = LoadFile(path, size);
  QuvUtils::MMIO::Handle handle = QuvUtils::MMIO::Handle::FromStream(stream);
  if (!handle) throw CommandError("cannot open '" + path + "' for chunk I/O");
  try {
    const RiffTreeSummary summary = PrintRiffTree(handle, size);
    std::printf("%u chunks in %u bytes\n", summary.chunks, size);
  } catch (const CommandError& error) {
    throw CommandError("'" + path + "' is " + error.what());
  }
  return 0;
}

}  // namespace quv

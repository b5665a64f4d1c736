// quv riff: shows the chunk tree of a RIFF file (WAV, AVI, WebP, ...).
#include <cstdio>
#include <string>

#include "commands.h"
#include "file_access.h"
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
    "      or the file hold are marked. Chunks beyond 2 GiB cannot be reached\n"
    "      (RIFF positions are 32-bit).\n";

}  // namespace

int RunRiff(Args args) {
  if (ShowHelp(args, kUsage)) return 0;
  const std::string& action = Require(args, 0, "an action (tree)");
  if (action != "tree") throw UsageError("unknown action '" + action + "'");
  const std::string& path = Require(args, 1, "a FILE");
  if (args.size() > 2) throw UsageError("tree takes one FILE");
  QuvUtils::Stream stream = OpenFileStream(path);
  const uint64_t size = StreamSize(stream, path);
  QuvUtils::MMIO::Handle handle = QuvUtils::MMIO::Handle::FromStream(stream);
  if (!handle) throw CommandError("cannot open '" + path + "' for chunk I/O");
  try {
    const RiffTreeSummary summary = PrintRiffTree(handle, size);
    std::printf("%u chunks in %llu bytes\n", summary.chunks, static_cast<unsigned long long>(size));
  } catch (const CommandError& error) {
    throw CommandError("'" + path + "' is " + error.what());
  }
  return 0;
}

}  // namespace quv

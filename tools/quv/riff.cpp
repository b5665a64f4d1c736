// quv riff: shows the chunk tree of a RIFF file (WAV, AVI, WebP, ...).
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "file_access.h"
#include "quvutils/streams.h"
#include "riff_tree.h"

namespace quv {
namespace {

// The depth limit is written out here, while WhyIncomplete prints kRiffDepthLimit; change them
// together. The JSON keys likewise have to match PrintRiffTreeJson.
constexpr char kUsage[] =
    "usage: quv riff tree FILE [--json]\n"
    "\n"
    "tree  prints the chunks of the RIFF file FILE, one a line: the offset of\n"
    "      the chunk's header, the size of its data and its identifier, with\n"
    "      the form or list type of RIFF and LIST chunks and their children\n"
    "      indented below them. Chunks that claim more bytes than their list\n"
    "      or the file hold are marked, and read as far as their list goes.\n"
    "      Lists nested deeper than 64 levels are walked but not shown, and\n"
    "      chunks from 2 GiB on cannot be reached (RIFF positions are 32-bit):\n"
    "      both are reported, with the offset where they begin, and make the\n"
    "      exit status 1.\n"
    "\n"
    "--json  one JSON object instead: {\"path\", \"size\", \"chunks\": [{\"offset\",\n"
    "        \"size\", \"id\", \"type\", \"too_short\", \"past_list\", \"past_data\",\n"
    "        \"children\": [...]}], \"count\", \"forms\", \"complete\", \"hidden\",\n"
    "        \"hidden_from\", \"unreachable_from\"} (docs/quv-json.md).\n";

}  // namespace

// Checks the arguments, opens the file as a stream, wraps that in an MMIO handle and lets one of
// the two printers walk it. The walk's result then decides between a normal return and
// CommandError.
int RunRiff(Args args) {
  if (ShowHelp(args, kUsage)) return 0;
  const std::string& action = Require(args, 0, "an action (tree)");
  if (action != "tree") throw UsageError("unknown action '" + action + "'");
  bool json = false;
  std::vector<std::string> files;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--json") {
      json = true;
    } else {
      // Anything but --json counts as a file name, wherever it stands after the action.
      files.push_back(args[i]);
    }
  }
  if (files.empty()) throw UsageError("tree needs a FILE");
  if (files.size() > 1) throw UsageError("tree takes one FILE");
  const std::string& path = files[0];
  QuvUtils::Stream stream = OpenFileStream(path);
  const uint64_t size = StreamSize(stream, path);
  QuvUtils::MMIO::Handle handle = QuvUtils::MMIO::Handle::FromStream(stream);
  if (!handle) throw CommandError("cannot open '" + path + "' for chunk I/O");
  RiffWalk walk;
  try {
    walk = json ? PrintRiffTreeJson(handle, size, path) : PrintRiffTree(handle, size);
  } catch (const CommandError& error) {
    // The printers' messages are written to follow "is", as in "'a.bin' is not RIFF data: ...",
    // because they don't name the file themselves.
    throw CommandError("'" + path + "' is " + error.what());
  }
  // The JSON object carries these totals as "count" and "size"; a further line would make the
  // output invalid JSON.
  if (!json)
    std::printf("%llu chunks in %llu bytes\n", static_cast<unsigned long long>(walk.chunks),
                static_cast<unsigned long long>(size));
  std::fflush(stdout);  // the tree before the message that it is not all
  // Thrown after printing, so the chunks that could be reached are still shown, and outside the
  // try block, which would add the path a second time.
  if (!walk.complete()) throw CommandError("'" + path + "': " + WhyIncomplete(walk));
  return 0;
}

}  // namespace quv

/*
 * Prints the chunks of a RIFF file as indented text or as one JSON object. Both printers hand
 * WalkRiff a callback that receives each chunk with its depth, and get back a RiffWalk with the
 * totals and whatever stopped the walk from being complete. Only then can ThrowUnlessRiff tell
 * whether the data was RIFF at all, so neither printer puts anything out for a walk that found no
 * chunk. WhyIncomplete words the limits for the caller to report.
 */
#include "riff_tree.h"

#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"
#include "json.h"

namespace quv {
namespace {

bool IsPrintable(FOURCC code) {
  for (int i = 0; i < 4; ++i) {
    const auto c = static_cast<char>(code >> (8 * i));
    // Bytes from 0x80 up fail either way: where char is signed they are negative and below 0x20,
    // otherwise they are above 0x7e.
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

std::string FourccCharacters(FOURCC code) {
  std::string text;
  // The first character sits in the lowest byte: 0x46464952 gives 'R', 'I', 'F', 'F'.
  for (int i = 0; i < 4; ++i) text.push_back(static_cast<char>(code >> (8 * i)));
  return text;
}

// Four printable characters, or the little-endian value in hex.
std::string FourccValue(FOURCC code) {
  if (IsPrintable(code)) return FourccCharacters(code);
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08x", code);
  return hex;
}

std::string Quoted(FOURCC code) {
  std::string text(1, '\'');
  text.append(FourccCharacters(code)).push_back('\'');
  return text;
}

// The quotes tell characters from a number, so an identifier spelled '0x12' can't be taken for
// hex.
std::string FourccText(FOURCC code) { return IsPrintable(code) ? Quoted(code) : FourccValue(code); }

// The first bytes of data that is not RIFF as they stand in the file.
std::string FirstBytes(FOURCC code) {
  if (IsPrintable(code)) return Quoted(code);
  const uint8_t bytes[4] = {static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8),
                            static_cast<uint8_t>(code >> 16), static_cast<uint8_t>(code >> 24)};
  return HexPreview(bytes, sizeof bytes);
}

void ThrowUnlessRiff(const RiffWalk& walk) {
  if (walk.not_riff) throw CommandError("not RIFF data: it begins with " + FirstBytes(*walk.not_riff) + ", not 'RIFF'");
  // No chunk seen is not enough to call the data too short: chunks that were hidden or out of
  // reach still prove there was a header.
  if (walk.chunks == 0 && walk.hidden == 0 && !walk.unreachable_from)
    throw CommandError("not RIFF data: too short for a chunk header");
}

void PrintChunk(const RiffChunk& chunk) {
  std::string label = chunk.id == FOURCC_RIFF || chunk.id == FOURCC_LIST
                          ? (chunk.id == FOURCC_RIFF ? "RIFF " : "LIST ") + (chunk.list ? FourccText(chunk.type) : "")
                          : FourccText(chunk.id);
  if (chunk.too_short) label += "(too short for its type)";
  if (chunk.past_list)
    label += std::string(" (runs past the end of its ") + (chunk.parent == FOURCC_RIFF ? "form" : "list") + ")";
  if (chunk.past_data > 0) label += " (runs past the end of the data by " + std::to_string(chunk.past_data) + " bytes)";
  // The empty string padded to twice the depth makes the indent: 6 spaces at depth 3. It follows
  // the number columns, which therefore stay aligned.
  std::printf("%10llu  %10u  %*s%s\n", static_cast<unsigned long long>(chunk.offset), chunk.size,
              static_cast<int>(2 * chunk.depth), "", label.c_str());
}

}  // namespace

// Empty for a walk with neither limit met; when both were, the reasons are joined by "; ". Needs
// hidden_from to be set whenever hidden is above zero.
std::string WhyIncomplete(const RiffWalk& walk) {
  std::string why;
  if (walk.hidden > 0)
    why = "the depth limit of " + std::to_string(kRiffDepthLimit) + " lists was reached at offset " +
          std::to_string(*walk.hidden_from) + ": " + std::to_string(walk.hidden) + " chunks below it are not shown";
  if (walk.unreachable_from) {
    if (!why.empty()) why += "; ";
    why += "the chunks from offset " + std::to_string(*walk.unreachable_from) +
           " on cannot be reached (chunk positions end at 2 GiB)";
  }
  return why;
}

RiffWalk PrintRiffTree(QuvUtils::MMIO::Handle& handle, uint64_t size) {
  bool header_printed = false;
  const RiffWalk walk = WalkRiff(handle, size, [&](const RiffChunk& chunk) {
    // The heading waits for the first chunk, so data that is not RIFF leads to the error alone.
    if (!header_printed) {
      std::printf("%10s  %10s  %s\n", "offset", "size", "chunk");
      header_printed = true;
    }
    PrintChunk(chunk);
  });
  ThrowUnlessRiff(walk);
  return walk;
}

RiffWalk PrintRiffTreeJson(QuvUtils::MMIO::Handle& handle, uint64_t size, const std::string& path) {
  Json json;
  json.BeginObject().Field("path", path).Field("size", size).Key("chunks").BeginArray();
  // Chunk objects still open, each with its "children" array: a chunk
  // closes those at its own depth and deeper before it opens its own.
  uint32_t open = 0;
  const auto close_to = [&](uint32_t depth) {
    for (; open > depth; --open) json.EndArray().EndObject();
  };
  // Chunks at depths 0, 1, 1 show the nesting: the third finds two objects open, closes its
  // sibling, leaving one, and opens itself inside the first chunk's "children".
  const RiffWalk walk = WalkRiff(handle, size, [&](const RiffChunk& chunk) {
    close_to(chunk.depth);
    ++open;
    json.BeginObject()
        .Field("offset", chunk.offset)
        .Field("size", chunk.size)
        .Field("id", FourccValue(chunk.id));
    if (chunk.list) {
      json.Field("type", FourccValue(chunk.type));
    } else {
      json.Field("type", nullptr);
    }
    json.Field("too_short", chunk.too_short)
        .Field("past_list", chunk.past_list)
        .Field("past_data", chunk.past_data)
        .Key("children")
        .BeginArray();
  });
  // The JSON is still only in memory here, so a throw leaves standard output empty.
  ThrowUnlessRiff(walk);
  // No later chunk will close the last branch; without this the EndArray below would end a
  // "children" array instead of "chunks".
  close_to(0);
  json.EndArray().Field("count", walk.chunks).Field("forms", walk.forms).Field("complete", walk.complete());
  json.Key("hidden").Number(walk.hidden).Key("hidden_from");
  if (walk.hidden_from) {
    json.Number(*walk.hidden_from);
  } else {
    json.Null();
  }
  json.Key("unreachable_from");
  if (walk.unreachable_from) {
    json.Number(*walk.unreachable_from);
  } else {
    json.Null();
  }
  json.EndObject();
  PrintJson(json);
  return walk;
}

}  // namespace quv

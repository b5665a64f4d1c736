// quv text: what a Unicode text file holds (encoding, mark, lines), and
// the same text written again in another encoding.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "file_access.h"
#include "json.h"
#include "quvutils/platform/codepage.h"
#include "quvutils/textfile.h"
#include "replacing_file.h"

namespace Quv {
namespace {

constexpr char kUsage[] =
    "usage: quv text info FILE [--code-page N] [--json]\n"
    "       quv text convert IN OUT --to ENCODING [--from-code-page N] [--code-page N] [--bom]\n"
    "\n"
    "info     prints the encoding of FILE (from its byte-order mark: UTF-16LE,\n"
    "         UTF-16BE, UTF-8, or narrow text in code page N without one),\n"
    "         whether it has a mark, its number of lines, its longest line\n"
    "         (in UTF-16 code units) and a last odd byte of UTF-16 text, which\n"
    "         is not read. --json: one JSON object (docs/quv-json.md)\n"
    "convert  reads IN as info does, an input without a mark in code page\n"
    "         --from-code-page N, and writes its lines to OUT in ENCODING:\n"
    "         utf8, utf16le, utf16be, or ansi (narrow text in code page\n"
    "         --code-page N). --bom writes the encoding's mark (ansi has\n"
    "         none). Lines end as the first line of IN ends (CR LF or LF); the\n"
    "         last line ends so only when it does in IN. OUT is written beside\n"
    "         itself and renamed into place when complete, so IN may be OUT\n"
    "\n"
    "N is a Windows code page (1252, 932, 65001, ...); 0, the default, is\n"
    "the system's (UTF-8 unless the locale says otherwise)\n";

// The reader keeps its protected parts to itself; the command wants to
// know what it found.
class InspectingReader : public CIUnicodeFile {
 public:
  using CIUnicodeFile::CIUnicodeFile;
  using CUnicodeFile::GetEncoding;
};

// The defaults also stand for a file without any line feed: its lines count as ending in LF, and
// its last line as unfinished.
struct LineEnds {
  bool crlf = false;        // the first line end is CR LF
  bool final_line_feed = false;
};

const char* EncodingName(CUnicodeFile::Encoding encoding) {
  switch (encoding) {
    case CUnicodeFile::Utf16LE:
      return "UTF-16LE";
    case CUnicodeFile::Utf16BE:
      return "UTF-16BE";
    case CUnicodeFile::Utf8:
      return "UTF-8";
    case CUnicodeFile::Ansi:
      break;
  }
  return "ANSI";
}

// Expects the index at the option and leaves it at the value, so the caller's loop goes on with
// the argument after it. In "FILE --code-page 1252" it moves from 1 to 2.
uint32_t ParseCodePage(Args args, size_t& index) {
  const std::string& option = args[index];
  const uint64_t value = ParseNumber(Require(args, ++index, "the code page after " + option), option);
  // The range is checked before the cast, or 4294968548 would be cut down to 1252 and accepted.
  // The values up to CP_THREAD_ACP are placeholders for a system or thread code page, not real
  // pages, so they skip the validity check.
  if (value > 0xFFFFFFFF || (value > CP_THREAD_ACP && !IsValidCodePage(static_cast<UINT>(value))))
    throw UsageError("code page " + std::to_string(value) + " is not one quv knows");
  return static_cast<uint32_t>(value);
}

// The input file, its size, and a reader at its start.
struct Input {
  Input(const std::string& path, uint32_t code_page)
      : stream(OpenFileStream(path)), size(StreamSize(stream, path)), reader(stream, code_page) {}

  // The order of these members matters: they are initialised as declared, and both the size and
  // the reader need the open stream. The size is also taken before the reader starts on the
  // stream.
  QuvUtils::Stream stream;
  uint64_t size;
  InspectingReader reader;
};

bool IsWide(CUnicodeFile::Encoding encoding) {
  return encoding == CUnicodeFile::Utf16LE || encoding == CUnicodeFile::Utf16BE;
}

// The length of the byte-order mark in bytes. Any encoding but ANSI was recognised by its mark, so
// the encoding alone tells whether there is one to skip.
size_t MarkSize(CUnicodeFile::Encoding encoding) {
  return encoding == CUnicodeFile::Utf8 ? 3 : IsWide(encoding) ? 2 : 0;
}

// Bytes after the last whole UTF-16 unit, which the reader drops.
uint64_t TrailingBytes(CUnicodeFile::Encoding encoding, uint64_t size) {
  // The two bytes of the mark are taken off first: 7 bytes leave 5, which is two units and 1 byte
  // over. The size test keeps the subtraction from wrapping.
  return IsWide(encoding) && size > 2 ? (size - 2) % 2 : 0;
}

// How the file's lines end, from its code units: the reader itself drops
// line ends and cannot tell. Reads up to the first line feed and the last
// unit, then puts the stream back where the reader left it.
LineEnds FindLineEnds(QuvUtils::Stream& stream, uint64_t size, CUnicodeFile::Encoding encoding) {
  const bool wide = IsWide(encoding);
  const size_t unit_size = wide ? 2 : 1;
  const uint64_t start = MarkSize(encoding);
  // Only whole units count: a UTF-16 file of 9 bytes has 7 after the mark, hence 3 units. A file
  // shorter than its mark has none, and the test avoids an unsigned wrap.
  const uint64_t units = size < start ? 0 : (size - start) / unit_size;
  const auto unit_of = [&](const uint8_t* bytes) -> unsigned {
    if (!wide) return bytes[0];
    // Comparing whole units and not bytes matters: U+010A in UTF-16LE is stored as 0A 01, and its
    // first byte alone would look like a line feed.
    return encoding == CUnicodeFile::Utf16LE ? unsigned(bytes[0] | bytes[1] << 8) : unsigned(bytes[0] << 8 | bytes[1]);
  };
  LineEnds ends;
  if (units == 0) return ends;

  // The reader works on this same stream, so its position has to be remembered before the seeks
  // below.
  const uint64_t reader_at = stream.GetPosition();
  stream.Seek(static_cast<int64_t>(start), STREAM_SEEK_SET);
  std::vector<uint8_t> chunk(64 * 1024);
  // Kept outside the loop so that a CR at the end of one chunk is still known when the LF opens
  // the next.
  unsigned previous = 0;
  for (uint64_t done = 0; done < units;) {
    const auto wanted = static_cast<unsigned>(std::min<uint64_t>(units - done, chunk.size() / unit_size));
    unsigned read = 0;
    if (!stream.Read(chunk.data(), wanted * unit_size, read) || read < unit_size) break;
    bool found = false;
    for (unsigned i = 0; i + unit_size <= read; i += unit_size) {
      const unsigned unit = unit_of(&chunk[i]);
      if (unit == '\n') {
        // Only the first line feed decides. If it is the very first unit, the previous one is
        // still 0 and the line end counts as LF.
        ends.crlf = previous == '\r';
        found = true;
        break;
      }
      previous = unit;
    }
    if (found) break;
    done += read / unit_size;
  }
  uint8_t last[2] = {};
  // In the 9-byte UTF-16 example the last unit starts at 2 + 2 * 2 = 6, so the odd byte at 8 is
  // left out. The scan above may have stopped long before this point, so a seek is needed.
  stream.Seek(static_cast<int64_t>(start + (units - 1) * unit_size), STREAM_SEEK_SET);
  ends.final_line_feed = stream.Read(last, static_cast<unsigned>(unit_size)) && unit_of(last) == '\n';
  stream.Seek(static_cast<int64_t>(reader_at), STREAM_SEEK_SET);
  return ends;
}

// The counts come from reading the file to its end line by line; the reader's call returns true
// once there is no further line. The results are printed only after that.
int RunInfo(Args all_args) {
  std::vector<std::string> args;
  const bool json = TakeFlag(all_args, "--json", args);
  const std::string& path = Require(args, 0, "the file to inspect");
  uint32_t code_page = CP_ACP;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] != "--code-page") throw UsageError("unknown argument '" + args[i] + "'");
    code_page = ParseCodePage(args, i);
  }
  Input input(path, code_page);
  uint64_t lines = 0, longest = 0, longest_at = 0;
  std::u16string line;
  while (!input.reader.ReadString(line)) {
    ++lines;
    if (line.size() > longest || longest_at == 0) longest = line.size(), longest_at = lines;
  }
  const CUnicodeFile::Encoding encoding = input.reader.GetEncoding();
  const bool narrow = encoding == CUnicodeFile::Ansi;
  // The default 0 only means "the system's page", so the actual number is looked up for display.
  const uint32_t narrow_page = code_page == CP_ACP ? GetACP() : code_page;
  const uint64_t trailing = TrailingBytes(encoding, input.size);

  if (json) {
    Json out;
    out.BeginObject().Field("path", path).Field("encoding", EncodingName(encoding));
    if (narrow)
      out.Field("code_page", narrow_page);
    else
      out.Field("code_page", nullptr);
    out.Field("mark", !narrow).Field("lines", lines);
    // Without any line there is no longest one, and both keys become null instead of a misleading
    // 0.
    if (lines > 0)
      out.Field("longest_line", longest_at).Field("longest_line_units", longest);
    else
      out.Field("longest_line", nullptr).Field("longest_line_units", nullptr);
    out.Field("trailing_bytes", trailing).EndObject();
    PrintJson(out);
    return 0;
  }
  if (narrow)
    std::printf("encoding      ANSI (code page %u)\n", narrow_page);
  else
    std::printf("encoding      %s\n", EncodingName(encoding));
  std::printf("mark          %s\n", narrow ? "none" : "yes");
  std::printf("lines         %llu\n", static_cast<unsigned long long>(lines));
  if (lines > 0)
    std::printf("longest line  %llu code units (line %llu)\n", static_cast<unsigned long long>(longest),
                static_cast<unsigned long long>(longest_at));
  if (trailing > 0) std::printf("trailing      1 byte after the last whole UTF-16 unit, not read\n");
  return 0;
}

std::optional<CUnicodeFile::Encoding> ParseEncoding(const std::string& name) {
  if (name == "utf8") return CUnicodeFile::Utf8;
  if (name == "utf16le") return CUnicodeFile::Utf16LE;
  if (name == "utf16be") return CUnicodeFile::Utf16BE;
  if (name == "ansi") return CUnicodeFile::Ansi;
  return std::nullopt;
}

// The two paths must come first; options may follow in any order. All of them are parsed before a
// file is opened, so a wrong argument leaves OUT untouched.
int RunConvert(Args args) {
  const std::string& in_path = Require(args, 0, "the file to convert");
  const std::string& out_path = Require(args, 1, "the file to write");
  std::optional<CUnicodeFile::Encoding> target;
  uint32_t from_code_page = CP_ACP;
  uint32_t code_page = CP_ACP;
  bool write_bom = false;
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--to") {
      const std::string& name = Require(args, ++i, "the encoding after --to");
      target = ParseEncoding(name);
      if (!target) throw UsageError("unknown encoding '" + name + "' (utf8, utf16le, utf16be or ansi)");
    } else if (args[i] == "--code-page") {
      code_page = ParseCodePage(args, i);
    } else if (args[i] == "--from-code-page") {
      from_code_page = ParseCodePage(args, i);
    } else if (args[i] == "--bom") {
      write_bom = true;
    } else {
      throw UsageError("unknown argument '" + args[i] + "'");
    }
  }
  if (!target) throw UsageError("missing --to ENCODING");

  Input input(in_path, from_code_page);
  // Needs the encoding that the reader has found, and leaves the stream where the reader expects
  // it for the loop below.
  const LineEnds ends = FindLineEnds(input.stream, input.size, input.reader.GetEncoding());
  // One line end serves the whole output, so mixed input is made uniform: "a", CR LF, "b", LF, "c"
  // is written with CR LF twice.
  const std::u16string line_end = ends.crlf ? u"\r\n" : u"\n";

  // The lines go to a new file that replaces OUT only once complete: IN
  // and OUT may be one file, and a failure leaves OUT as it was.
  ReplacingFile output(out_path);
  COUnicodeFile writer(output.Stream(), *target, code_page, write_bom);
  uint64_t lines = 0;
  std::u16string line;
  while (!input.reader.ReadString(line)) {
    ++lines;
    // A NUL inside a line would end the writer's text there.
    if (line.find(u'\0') != std::u16string::npos)
      throw CommandError("line " + std::to_string(lines) + " of '" + in_path + "' holds a NUL character");
    // The line end goes before each line but the first, which leaves the one after the last line
    // to be decided once the loop is over.
    if (lines > 1) writer.WriteString(line_end.c_str());
    writer.WriteString(line.c_str());
  }
  if (lines > 0 && ends.final_line_feed) writer.WriteString(line_end.c_str());
  // Both sides are closed before the new file takes its place: the output has to be complete by
  // then, and IN may be the very file that is replaced.
  writer.Close();
  input.reader.Close();
  output.PutInPlace();
  return 0;
}

}  // namespace

int RunText(Args args) {
  if (ShowHelp(args, kUsage)) return 0;
  if (args.empty()) {
    // A call without arguments prints the same help as a request for it, but returns 2 so that
    // scripts see a failure.
    std::fputs(kUsage, stdout);
    return 2;
  }
  // The subcommand's name is cut off, so the file is argument 0 in the functions above.
  if (args[0] == "info") return RunInfo(args.subspan(1));
  if (args[0] == "convert") return RunConvert(args.subspan(1));
  throw UsageError("unknown text command '" + args[0] + "'");
}

}  // namespace Quv

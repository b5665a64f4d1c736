// quv text: what a Unicode text file holds (encoding, mark, lines), and
// the same text written again in another encoding.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "quvutils/platform/codepage.h"
#include "quvutils/textfile.h"

namespace quv {
namespace {

constexpr char kUsage[] =
    "usage: quv text info FILE [--code-page N]\n"
    "       quv text convert IN OUT --to ENCODING [--code-page N] [--bom]\n"
    "\n"
    "info     prints the encoding of FILE (from its byte-order mark: UTF-16LE,\n"
    "         UTF-16BE, UTF-8, or narrow text in code page N without one),\n"
    "         whether it has a mark, its number of lines and its longest\n"
    "         line (in UTF-16 code units)\n"
    "convert  reads IN as info does and writes its lines to OUT in ENCODING:\n"
    "         utf8, utf16le, utf16be, or ansi (narrow text in code page N).\n"
    "         --bom writes the encoding's mark (ansi has none). Lines end as\n"
    "         the first line of IN ends (CR LF or LF); the last line ends so\n"
    "         only when it does in IN\n"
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

uint32_t ParseCodePage(Args args, size_t& index) {
  const uint64_t value = ParseNumber(Require(args, ++index, "the code page after --code-page"), "--code-page");
  if (value > 0xFFFFFFFF || (value > CP_THREAD_ACP && !IsValidCodePage(static_cast<UINT>(value))))
    throw UsageError("code page " + std::to_string(value) + " is not one quv knows");
  return static_cast<uint32_t>(value);
}

InspectingReader OpenReader(const std::string& path, uint32_t code_page) {
  try {
    return InspectingReader(ToUtf16(path).c_str(), code_page);
  } catch (const std::exception&) {
    throw CommandError("cannot open '" + path + "'");
  }
}

// How the file's lines end, from its code units; the reader itself drops
// line ends and cannot tell.
LineEnds FindLineEnds(const std::string& path, CUnicodeFile::Encoding encoding) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const bool wide = encoding == CUnicodeFile::Utf16LE || encoding == CUnicodeFile::Utf16BE;
  const size_t unit_size = wide ? 2 : 1;
  const size_t start = encoding == CUnicodeFile::Utf8 ? 3 : wide ? 2 : 0;
  const auto unit_at = [&](size_t at) -> unsigned {
    if (!wide) return bytes[at];
    return encoding == CUnicodeFile::Utf16LE ? unsigned(bytes[at] | bytes[at + 1] << 8)
                                             : unsigned(bytes[at] << 8 | bytes[at + 1]);
  };
  LineEnds ends;
  const size_t units = bytes.size() < start ? 0 : (bytes.size() - start) / unit_size;
  for (size_t i = 0; i < units; ++i) {
    if (unit_at(start + i * unit_size) != '\n') continue;
    ends.crlf = i > 0 && unit_at(start + (i - 1) * unit_size) == '\r';
    break;
  }
  ends.final_line_feed = units > 0 && unit_at(start + (units - 1) * unit_size) == '\n';
  return ends;
}

int RunInfo(Args args) {
  const std::string& path = Require(args, 0, "the file to inspect");
  uint32_t code_page = CP_ACP;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] != "--code-page") throw UsageError("unknown argument '" + args[i] + "'");
    code_page = ParseCodePage(args, i);
  }
  InspectingReader reader = OpenReader(path, code_page);
  uint64_t lines = 0, longest = 0, longest_at = 0;
  std::u16string line;
  while (!reader.ReadString(line)) {
    ++lines;
    if (line.size() > longest || longest_at == 0) longest = line.size(), longest_at = lines;
  }
  const CUnicodeFile::Encoding encoding = reader.GetEncoding();
  if (encoding == CUnicodeFile::Ansi)
    std::printf("encoding      ANSI (code page %u)\n", code_page == CP_ACP ? GetACP() : code_page);
  else
    std::printf("encoding      %s\n", EncodingName(encoding));
  std::printf("mark          %s\n", encoding == CUnicodeFile::Ansi ? "none" : "yes");
  std::printf("lines         %llu\n", static_cast<unsigned long long>(lines));
  if (lines > 0)
    std::printf("longest line  %llu code units (line %llu)\n", static_cast<unsigned long long>(longest),
                static_cast<unsigned long long>(longest_at));
  return 0;
}

std::optional<CUnicodeFile::Encoding> ParseEncoding(const std::string& name) {
  if (name == "utf8") return CUnicodeFile::Utf8;
  if (name == "utf16le") return CUnicodeFile::Utf16LE;
  if (name == "utf16be") return CUnicodeFile::Utf16BE;
  if (name == "ansi") return CUnicodeFile::Ansi;
  return std::nullopt;
}

int RunConvert(Args args) {
  const std::string& in_path = Require(args, 0, "the file to convert");
  const std::string& out_path = Require(args, 1, "the file to write");
  std::optional<CUnicodeFile::Encoding> target;
  uint32_t code_page = CP_ACP;
  bool write_bom = false;
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--to") {
      const std::string& name = Require(args, ++i, "the encoding after --to");
      target = ParseEncoding(name);
      if (!target) throw UsageError("unknown encoding '" + name + "' (utf8, utf16le, utf16be or ansi)");
    } else if (args[i] == "--code-page") {
      code_page = ParseCodePage(args, i);
    } else if (args[i] == "--bom") {
      write_bom = true;
    } else {
      throw UsageError("unknown argument '" + args[i] + "'");
    }
  }
  if (!target) throw UsageError("missing --to ENCODING");

  InspectingReader reader = OpenReader(in_path, code_page);
  const LineEnds ends = FindLineEnds(in_path, reader.GetEncoding());
  const std::u16string line_end = ends.crlf ? u"\r\n" : u"\n";
  std::vector<std::u16string> lines;
  std::u16string line;
  while (!reader.ReadString(line)) {
    // A NUL inside a line would end the writer's text there.
    if (line.find(u'\0') != std::u16string::npos)
      throw CommandError("line " + std::to_string(lines.size() + 1) + " of '" + in_path + "' holds a NUL character");
    lines.push_back(line);
  }
  reader.Close();

  // All lines are read before OUT is emptied, so IN and OUT may be one file.
  std::optional<COUnicodeFile> writer;
  try {
    writer.emplace(ToUtf16(out_path).c_str(), *target, code_page, write_bom);
  } catch (const std::exception&) {
    throw CommandError("cannot create '" + out_path + "'");
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i + 1 < lines.size() || ends.final_line_feed) lines[i] += line_end;
    writer->WriteString(lines[i].c_str());
  }
  return 0;
}

}  // namespace

int RunText(Args args) {
  if (ShowHelp(args, kUsage)) return 0;
  if (args.empty()) {
    std::fputs(kUsage, stdout);
    return 2;
  }
  if (args[0] == "info") return RunInfo(args.subspan(1));
  if (args[0] == "convert") return RunConvert(args.subspan(1));
  throw UsageError("unknown text command '" + args[0] + "'");
}

}  // namespace quv

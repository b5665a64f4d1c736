// quv plist: shows what a property list holds, and makes one from keys and
// values given on the command line.
#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "file_access.h"
#include "json.h"
#include "quvutils/plist.h"
#include "quvutils/streams.h"
#include "replacing_file.h"
#include "system_message.h"

namespace quv {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr char kUsage[] =
    "usage: quv plist dump FILE [--offset N] [--json]\n"
    "       quv plist make OUT [--header HEX] KEY=VALUE...\n"
    "\n"
    "dump  reads the property list that starts at byte N of FILE (default 0)\n"
    "      and prints its leading fields, its header bytes and every entry:\n"
    "      key, size, the first bytes in hex and as text. --json: one JSON\n"
    "      object with every byte (docs/quv-json.md)\n"
    "make  writes a property list to OUT. KEY is a signed 32-bit number\n"
    "      (decimal, or 0x hex for its bit pattern). VALUE is text, stored\n"
    "      as UTF-16 little-endian with its terminating zero; '@PATH' takes\n"
    "      the bytes of the file PATH instead. --header gives the header\n"
    "      bytes in hex (\"0a1b2c\", spaces allowed). OUT is written beside\n"
    "      itself and renamed into place when complete\n";

constexpr size_t kPreviewBytes = 16;

// The 32-bit field at `at`, 0 where the file ends before it.
uint32_t FieldAt(QuvUtils::Stream& stream, uint64_t at) {
  // The buffer starts as zeros and the count in `read` is not looked at, so bytes the stream does
  // not deliver stay 0. Bytes 10 00 00 00 give 16.
  uint8_t bytes[4] = {};
  // This moves the stream's position, so a caller that goes on to read the list must seek back to
  // its start first.
  stream.Seek(static_cast<int64_t>(at), STREAM_SEEK_SET);
  unsigned read = 0;
  stream.Read(bytes, sizeof bytes, read);
  // The lowest byte comes first. Each byte is widened to 32 bits unsigned before its shift, since
  // a byte of 0x80 or more shifted left by 24 as a plain int would reach the sign bit.
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// The text of an entry that holds a terminated UTF-16 text of printable
// characters (what 'make' writes), without its terminator.
std::optional<std::u16string> EntryText(const Bytes& data) {
  // The size test comes first because the later ones index the last two bytes. Data of exactly 00
  // 00 passes and gives an empty text, which is not the same as nullopt.
  if (data.size() < 2 || data.size() % 2 != 0 || data[data.size() - 2] != 0 || data.back() != 0) return std::nullopt;
  std::u16string units;
  // The bound `i + 2` leaves the terminator out: for 41 00 00 00 the loop runs once, for i = 0,
  // and the text is "A".
  for (size_t i = 0; i + 2 < data.size(); i += 2) {
    const auto unit = static_cast<char16_t>(data[i] | data[i + 1] << 8);
    // A zero unit inside the text is below 0x20 and is refused here too. Surrogates are refused
    // even when correctly paired, so a text with characters beyond 16 bits counts as plain bytes.
    if (unit < 0x20 || unit == 0x7F || (unit >= 0xD800 && unit <= 0xDFFF)) return std::nullopt;
    units.push_back(unit);
  }
  return units;
}

// Entries that hold a text show as that text; anything else as its
// printable ASCII, other bytes as '.'.
std::string TextPreview(const Bytes& data) {
  if (std::optional<std::u16string> units = EntryText(data)) {
    // The limit counts UTF-16 units, not bytes. EntryText lets no surrogate through, so cutting
    // after 16 units cannot split a character.
    if (units->size() > kPreviewBytes) *units = units->substr(0, kPreviewBytes) + u"...";
    return "u\"" + ToUtf8(*units) + "\"";
  }
  std::string ascii;
  for (size_t i = 0; i < data.size() && i < kPreviewBytes; ++i)
    ascii.push_back(data[i] >= 0x20 && data[i] < 0x7F ? static_cast<char>(data[i]) : '.');
  // The dots tell a cut preview from a whole one: 16 bytes show without them, 17 bytes show as 16
  // characters and "...".
  if (data.size() > kPreviewBytes) ascii += "...";
  return ascii;
}

// The library reads a list that runs past the end of its stream as if the
// missing bytes were zeros, so a file that is no list at all could claim
// gigabytes of header or data. A dump wants to say so instead.
void CheckListFitsFile(QuvUtils::Stream& stream, uint64_t offset, uint64_t fileSize, const std::string& path) {
  // The caller must have made sure that `offset` is not past `fileSize`, or this unsigned
  // difference wraps to a huge number.
  const uint64_t available = fileSize - offset;
  const auto count = static_cast<int32_t>(FieldAt(stream, offset + 4));
  const uint64_t offsetTable = FieldAt(stream, offset + 8);
  // Fields that describe no list at all are the library's to report.
  if (available < 16 || count < 0 || offsetTable < 16) return;
  // The tables take count + 1 offsets and count keys of four bytes each, which is 8 * count + 4.
  // With two entries and the offset table at 16 they end at 16 + 16 + 4 = 36. The sum is done in
  // 64 bits, so large field values cannot wrap it into a small, fitting number.
  const uint64_t tablesEnd = offsetTable + 8 * static_cast<uint64_t>(count) + 4;
  // The offset after those of the entries is taken as the end of the list; with two entries and
  // the table at 16 it lies at byte 24. It is read just when the tables fit the file. Otherwise 0
  // stands in, and the message below then names the end of the tables, the larger of the two.
  const uint64_t listEnd =
      tablesEnd <= available ? FieldAt(stream, offset + offsetTable + 4 * static_cast<uint64_t>(count)) : 0;
  if (tablesEnd > available || listEnd > available)
    throw CommandError("'" + path + "' holds no whole property list at byte " + std::to_string(offset) +
                       ": it would end at byte " + std::to_string(offset + std::max(tablesEnd, listEnd)) +
                       ", past the end of the file (" + std::to_string(fileSize) + " bytes)");
}

// Four fields of 32 bits: total size, entry count, offset table and key table, in that order.
constexpr uint64_t kLeadingFieldsSize = 16;

// Prints the dump as one JSON object. `fields` are the raw numbers from the file, while header and
// entries come from the parsed list; nothing here compares the two. `end` is a position in the
// whole file, not counted from `offset`.
void PrintDumpJson(const std::string& path, uint64_t offset, const uint32_t (&fields)[4], const Bytes& header,
                   const PList::PropertyList& list, uint64_t end, uint64_t file_size) {
  Json out;
  out.BeginObject().Field("path", path).Field("offset", offset);
  out.Key("fields")
      .BeginObject()
      .Field("total_size", fields[0])
      .Field("entries", static_cast<int32_t>(fields[1]))
      .Field("offset_table", fields[2])
      .Field("key_table", fields[3])
      .EndObject();
  out.Field("header_hex", HexString(header.data(), header.size()));
  out.Key("entries").BeginArray();
  for (const auto& [key, data] : list) {
    out.BeginObject().Field("key", key).Field("size", uint64_t{data.size()});
    // Data is written in full here, unlike the text output, which shortens it to a preview.
    out.Field("data_hex", HexString(data.data(), data.size()));
    // The "text" key is written in both cases, as null when EntryText finds no text, so a reader
    // can tell an empty text ("") from data that is none.
    if (const std::optional<std::u16string> text = EntryText(data))
      out.Field("text", std::u16string_view(*text));
    else
      out.Field("text", nullptr);
    out.EndObject();
  }
  out.EndArray().Field("end", end).Field("file_size", file_size).EndObject();
  PrintJson(out);
}

// Checks the request against the file size, reads the leading fields itself, lets
// CheckListFitsFile refuse a list that is too long, and then hands the stream to PList::Read. The
// order matters: the library call comes after the size checks because it would treat missing bytes
// as zeros.
int RunDump(Args all_args) {
  std::vector<std::string> args;
  const bool json = TakeFlag(all_args, "--json", args);
  const std::string& path = Require(args, 0, "the file to dump");
  uint64_t offset = 0;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] != "--offset") throw UsageError("unknown argument '" + args[i] + "'");
    // The `++i` consumes the number along with its option, so the loop does not take it for an
    // unknown argument. When --offset is repeated, the last one counts.
    offset = ParseNumber(Require(args, ++i, "the offset after --offset"), "--offset");
  }
  QuvUtils::Stream stream = OpenFileStream(path);
  const uint64_t fileSize = StreamSize(stream, path);
  // This test must come before the subtraction below, which would wrap for an offset past the end.
  // An offset equal to the file size passes here and is refused next, with 0 bytes left.
  if (offset > fileSize)
    throw CommandError("offset " + std::to_string(offset) + " lies past the end of '" + path + "' (" +
                       std::to_string(fileSize) + " bytes)");
  // Fields the file does not hold are not shown as zeros.
  if (fileSize - offset < kLeadingFieldsSize)
    throw CommandError("'" + path + "' holds no property list at byte " + std::to_string(offset) + ": " +
                       std::to_string(fileSize - offset) + " bytes, fewer than the " +
                       std::to_string(kLeadingFieldsSize) + " of the leading fields");

  const uint32_t fields[4] = {FieldAt(stream, offset), FieldAt(stream, offset + 4), FieldAt(stream, offset + 8),
                              FieldAt(stream, offset + 12)};
  // In text mode the fields are printed before the list is checked, so they can still be seen when
  // the check or the parser then fails. In JSON mode nothing is printed until the whole list is
  // read.
  if (!json)
    std::printf("fields      total size %u, entries %d, offset table at %u, key table at %u\n", fields[0],
                static_cast<int32_t>(fields[1]), fields[2], fields[3]);
  CheckListFitsFile(stream, offset, fileSize, path);

  // FieldAt has left the stream in the middle of the list, so it is set back to the first byte
  // before parsing.
  stream.Seek(static_cast<int64_t>(offset), STREAM_SEEK_SET);
  Bytes header;
  PList::PropertyList list;
  try {
    list = PList::Read(stream, header);
  } catch (const PList::FormatError& error) {
    // The parser's message knows neither file nor offset; both are added here.
    throw CommandError(std::string("'") + path + "' holds no property list at byte " + std::to_string(offset) + ": " +
                       error.what());
  }
  // Taken straight after the parse, before anything else can move the stream.
  const uint64_t end = stream.GetPosition();
  if (json) {
    PrintDumpJson(path, offset, fields, header, list, end, fileSize);
    return 0;
  }
  std::printf("header      %zu bytes%s%s\n", header.size(), header.empty() ? "" : ": ",
              HexPreview(header.data(), header.size(), 32).c_str());
  std::printf("entries     %zu\n", list.size());
  if (!list.empty()) std::printf("%12s %10s  %-48s  %s\n", "key", "size", "hex", "text");
  for (const auto& [key, data] : list)
    std::printf("%12d %10zu  %-48s  %s\n", key, data.size(), HexPreview(data.data(), data.size()).c_str(),
                TextPreview(data).c_str());
  std::printf("list ends   at byte %llu of %llu\n", static_cast<unsigned long long>(end),
              static_cast<unsigned long long>(fileSize));
  return 0;
}

// Turns the KEY text into a signed 32-bit number. Hex without a sign is a bit pattern, so
// 0xFFFFFFFF gives -1, while the same value in decimal, 4294967295, is refused.
int ParseKey(const std::string& text) {
  const bool negative = text.starts_with('-');
  const uint64_t magnitude = ParseNumber(negative ? text.substr(1) : text, "a key");
  // Tested on the whole text, so "-0x10" does not count as a bit pattern: it goes through the
  // signed range check below and gives -16.
  const bool hex = text.starts_with("0x") || text.starts_with("0X");
  if (hex && !negative && magnitude <= std::numeric_limits<uint32_t>::max())
    return static_cast<int32_t>(static_cast<uint32_t>(magnitude));
  constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
  // The negative side reaches one further: -2147483648 is accepted, 2147483648 is not. Hex beyond
  // 32 bits, such as 0x100000000, also ends here.
  if (magnitude > kMax + (negative ? 1 : 0)) throw UsageError("a key has 32 bits: '" + text + "'");
  // Negated in 64 bits, because 2147483648 has no positive 32-bit form.
  return negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude)) : static_cast<int32_t>(magnitude);
}

// Collects hex digits in pairs, high digit first. `pending` holds the first digit of a pair, or -1
// between bytes. Spaces are skipped wherever they stand, so "0 a1b" gives 0A 1B. An empty text
// gives no bytes.
Bytes ParseHex(const std::string& text) {
  Bytes bytes;
  int pending = -1;
  for (const char c : text) {
    if (c == ' ') continue;
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) throw UsageError("not a hex digit in --header: '" + std::string(1, c) + "'");
    if (pending < 0) {
      pending = digit;
    } else {
      bytes.push_back(static_cast<uint8_t>(pending << 4 | digit));
      pending = -1;
    }
  }
  // A digit still pending at the end has no partner; it is refused rather than padded.
  if (pending >= 0) throw UsageError("--header needs two hex digits per byte");
  return bytes;
}

// The counterpart of EntryText: "A" becomes 41 00 00 00, low byte first, and an empty VALUE
// becomes 00 00, an entry of two bytes rather than none.
Bytes Utf16WithTerminator(const std::string& utf8) {
  Bytes bytes;
  for (const char16_t unit : ToUtf16(utf8) + u'\0') {
    bytes.push_back(static_cast<uint8_t>(unit));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return bytes;
}

// Parses every argument into the list and header, builds the whole output in memory, and replaces
// OUT last. A bad argument or an unreadable input file therefore leaves an existing OUT as it was.
int RunMake(Args args) {
  const std::string& out = Require(args, 0, "the file to make");
  Bytes header;
  PList::PropertyList list;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--header") {
      header = ParseHex(Require(args, ++i, "the hex bytes after --header"));
      continue;
    }
    // The first '=' splits the argument, so VALUE may hold more of them: "5=a=b" stores "a=b"
    // under key 5.
    const size_t equals = arg.find('=');
    if (equals == std::string::npos) throw UsageError("expected KEY=VALUE, got '" + arg + "'");
    const int32_t key = ParseKey(arg.substr(0, equals));
    const std::string value = arg.substr(equals + 1);
    // The file's bytes are stored as they are, with no terminator added. The limit is the largest
    // size a 32-bit number can hold. A text that itself begins with '@' cannot be given directly,
    // as it is taken for a path.
    Bytes data = value.starts_with('@') ? ReadWholeFile(value.substr(1), std::numeric_limits<uint32_t>::max(), "a property-list entry can be (4 GiB)") : Utf16WithTerminator(value);
    // Keys are compared as numbers, so 16 and 0x10 count as the same key. try_emplace keeps the
    // first entry and reports the clash, where an assignment would quietly replace it.
    if (!list.try_emplace(key, std::move(data)).second)
      throw UsageError("key " + std::to_string(key) + " is given twice");
  }

  Bytes bytes;
  // The stream writes into `bytes`, which must therefore outlive it and is complete once Write has
  // returned.
  PList::Write(list, QuvUtils::MemStream::Create(bytes), header.data(), static_cast<uint32_t>(header.size()));
  ReplaceFileWith(out, bytes);
  std::printf("wrote %zu %s and a header of %zu %s to '%s' (%zu bytes)\n", list.size(),
              list.size() == 1 ? "entry" : "entries", header.size(), header.size() == 1 ? "byte" : "bytes", out.c_str(),
              bytes.size());
  return 0;
}

}  // namespace

// Picks the subcommand by the first argument and passes on the rest without it. Help is handled
// first, so it works before any argument is checked. Errors leave as UsageError or CommandError
// for the caller to report.
int RunPList(Args args) {
  if (ShowHelp(args, kUsage)) return 0;
  if (args.empty()) throw UsageError("missing 'dump' or 'make'");
  if (args[0] == "dump") return RunDump(args.subspan(1));
  if (args[0] == "make") return RunMake(args.subspan(1));
  throw UsageError("unknown 'plist " + args[0] + "'");
}

}  // namespace quv

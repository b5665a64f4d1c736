// quv varmap: shows a saved variant map, and makes one from names, types
// and values given on the command line.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "file_access.h"
#include "quvutils/variant.h"
#include "replacing_file.h"
#include "variant_text.h"

namespace quv {
namespace {

constexpr char kUsage[] =
    "usage: quv varmap dump FILE\n"
    "       quv varmap make OUT NAME=TYPE:VALUE...\n"
    "\n"
    "dump  prints the entries of the variant map saved in FILE, in name\n"
    "      order: name, type and value. A record that is cut short or damaged\n"
    "      is reported with exit status 1 after the entries before it.\n"
    "make  saves a map of the given entries to OUT, written beside OUT and\n"
    "      renamed into place when complete. TYPE is one of empty null i1 i2\n"
    "      i4 i8 ui1 ui2 ui4 ui8 int uint (decimal, or 0x hex), r4 r8, cy\n"
    "      (up to four digits after the point), date (YYYY-MM-DD or\n"
    "      YYYY-MM-DDTHH:MM:SS), bool (true, false), error (a number), bstr\n"
    "      (any text); empty and null take no VALUE (NAME=empty).\n";

using MapPtr = QuvUtils::VariantMapPtr;

MapPtr NewMap() {
  MapPtr map(QuvUtils::IVariantMap::CreateInstance(0u));
  // Callers can use the returned map without a null check of their own.
  if (!map) throw CommandError("no memory for a variant map");
  return map;
}

int RunDump(Args args) {
  const std::string& path = Require(args, 0, "the file to dump");
  if (args.size() > 1) throw UsageError("dump takes one FILE");
  QuvUtils::Stream stream = OpenFileStream(path);
  const uint64_t size = StreamSize(stream, path);

  // These two fields are read ahead of Load so that a file of another kind gets a specific
  // message, and so that the claimed count can be compared with what was loaded.
  uint32_t fields[2] = {};
  const bool whole_fields = stream.Read(fields, sizeof fields);
  if (!whole_fields || fields[0] != VariantMap::kFormatVersion) {
    throw CommandError("'" + path + "' holds no variant map: " +
                       (whole_fields ? "its version is " + std::to_string(fields[0]) + ", not 1"
                                     : std::string("it is shorter than the 8 bytes of version and count")));
  }
  const auto claimed = static_cast<int32_t>(fields[1]);
  // Load reads the version and count itself, so it has to start at byte 0 again.
  stream.SeekToBegin();
  MapPtr map = NewMap();
  if (const HRESULT hr = map->Load(stream); FAILED(hr)) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    throw CommandError("'" + path + "' cannot be loaded: " + text);
  }
  // Taken right after Load: this is where reading stopped, and both checks at the end report it.
  const uint64_t end = stream.GetPosition();

  std::printf("version 1, %d %s\n", claimed, claimed == 1 ? "entry" : "entries");
  for (const std::u16string& name : map->GetNames()) {
    QuvUtils::ScopedVariant value;
    map->GetValue(name.c_str(), value.Ptr());
    const std::string name_text = ToUtf8(name);
    // The indent of 25 is the two leading spaces, the 20-column name, one space and two more. A
    // longer name is not cut but pushes its value to the right.
    std::printf("  %-20s %s\n", name_text.c_str(), RenderVariant(value.Get(), 25).c_str());
  }
  const auto loaded = static_cast<int64_t>(map->GetCount());
  // A negative count is taken as no entries, so it cannot make the record look cut short.
  const int64_t expected = claimed > 0 ? claimed : 0;
  // A successful Load does not prove that every claimed entry arrived. The check waits until after
  // the printing, so the entries before the damage are still shown.
  if (loaded < expected)
    throw CommandError("'" + path + "': the record is damaged after " + std::to_string(loaded) + " of " +
                       std::to_string(expected) + " entries, at byte " + std::to_string(end));
  // Comes second because a load that stopped early may leave bytes behind as well, and the damage
  // is then the better explanation.
  if (end < size)
    throw CommandError("'" + path + "': " + std::to_string(size - end) + " bytes follow the map, from byte " +
                       std::to_string(end));
  return 0;
}

int RunMake(Args args) {
  const std::string& out = Require(args, 0, "the file to make");
  if (args.size() < 2) throw UsageError("make needs at least one NAME=TYPE:VALUE");
  MapPtr map = NewMap();
  // Every entry is parsed before the output file is opened, so a mistake in any argument leaves
  // OUT untouched.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The first '=' ends the name, so a value may contain further ones but a name cannot.
    const size_t equals = arg.find('=');
    if (equals == std::string::npos) throw UsageError("expected NAME=TYPE:VALUE, got '" + arg + "'");
    const std::u16string name = ToUtf16(arg.substr(0, equals));
    const std::string typed = arg.substr(equals + 1);
    // Only the first ':' separates, which keeps the colons of a time: "date:2026-12-25T10:30:00"
    // gives the text "2026-12-25T10:30:00".
    const size_t colon = typed.find(':');
    const std::string type = typed.substr(0, colon);
    const std::string text = colon == std::string::npos ? "" : typed.substr(colon + 1);
    // Without a colon only the two types that have no value pass. "NAME=bstr:" is allowed and
    // makes an empty string.
    if (colon == std::string::npos && type != "empty" && type != "null")
      throw UsageError("expected NAME=TYPE:VALUE, got '" + arg + "'");
    // Asked before SetValue, so that a repeated name is an error whatever the map would do with
    // it.
    if (map->HasValue(name.c_str())) throw UsageError("the name '" + arg.substr(0, equals) + "' is given twice");
    QuvUtils::ScopedVariant value;
    ParseVariant(type, text, value.Get());
    map->SetValue(name.c_str(), value.Ptr());
  }
  // The map is saved to memory first: if that fails, no file has been started, and the final
  // message can give the size.
  std::vector<uint8_t> bytes;
  if (const HRESULT hr = map->Save(QuvUtils::MemStream::Create(bytes)); FAILED(hr))
    throw CommandError("the map cannot be saved");
  // A failure leaves an older file at `out` as it was.
  ReplacingFile file(out);
  ULONG written = 0;
  file.Stream()->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
  file.PutInPlace();
  std::printf("%u %s, %zu bytes written to %s\n", map->GetCount(), map->GetCount() == 1 ? "entry" : "entries",
              bytes.size(), out.c_str());
  return 0;
}

}  // namespace

int RunVarMap(Args args) {
  if (ShowHelp(args, kUsage)) return 0;
  const std::string& action = Require(args, 0, "an action (dump or make)");
  if (action == "dump") return RunDump(args.subspan(1));
  if (action == "make") return RunMake(args.subspan(1));
  throw UsageError("unknown action '" + action + "'");
}

}  // namespace quv

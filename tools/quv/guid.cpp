// quv guid: makes new GUIDs and shows how a text parses, field by field and
// as the sixteen bytes that byte formats store.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "json.h"
#include "quvutils/systemio/guid.h"

namespace Quv {

namespace {

constexpr char kUsage[] =
    "usage: quv guid new\n"
    "       quv guid parse TEXT [--json]\n"
    "\n"
    "new    prints a new random GUID\n"
    "parse  reads the 36-character form (braces at the ends allowed) and\n"
    "       prints its canonical form, its fields and its bytes as stored;\n"
    "       --json: one JSON object (docs/quv-json.md)\n";

int RunNew(Args args) {
  if (!args.empty()) throw UsageError("'guid new' takes no arguments");
  PrintLine(QuvUtils::Guid::Generate().ToString());
  return 0;
}

// Accepts one text, parses it into a Guid and shows that value three ways: canonical text,
// separate fields and raw bytes. A text that does not parse ends in CommandError before anything
// is printed.
int RunParse(Args all_args) {
  std::vector<std::string> args;
  const bool json = TakeFlag(all_args, "--json", args);
  const std::string& text = Require(args, 0, "the GUID text");
  if (args.size() > 1) throw UsageError("'guid parse' takes one text");
  QuvUtils::Guid guid;
  if (!guid.FromString(ToUtf16(text).c_str())) throw CommandError("not a GUID: '" + text + "'");
  const GUID& value = guid.Value();
  uint8_t bytes[sizeof(GUID)];
  // Copies the struct as it lies in memory, so the first three fields appear in the machine's byte
  // order. On a little-endian machine 00112233-4455-6677-8899-aabbccddeeff gives 33 22 11 00 55 44
  // 77 66 and then 88 to ff in the order written.
  std::memcpy(bytes, &value, sizeof bytes);
  if (json) {
    Json out;
    // The braces widen the 16-bit data2 and data3 to uint32_t, so that the three numbers use the
    // same unsigned overload of Field.
    out.BeginObject()
        .Field("text", text)
        .Field("canonical", std::u16string_view(guid.ToString()))
        .Key("fields")
        .BeginObject()
        .Field("data1", uint32_t{value.Data1})
        .Field("data2", uint32_t{value.Data2})
        .Field("data3", uint32_t{value.Data3})
        .Field("data4_hex", HexString(value.Data4, sizeof value.Data4))
        .EndObject()
        .Field("bytes_hex", HexString(bytes, sizeof bytes))
        .EndObject();
    PrintJson(out);
    return 0;
  }
  PrintLine(guid.ToString());
  std::printf("fields  %08x %04x %04x %s\n", value.Data1, value.Data2, value.Data3,
              HexPreview(value.Data4, sizeof value.Data4).c_str());
  std::printf("bytes   %s\n", HexPreview(bytes, sizeof bytes).c_str());
  return 0;
}

}  // namespace

int RunGuid(Args args) {
  // Help is looked for before the subcommand, so it also works without one.
  if (ShowHelp(args, kUsage)) return 0;
  if (args.empty()) throw UsageError("missing 'new' or 'parse'");
  // subspan(1) drops the subcommand word, so the handlers see just their own arguments.
  if (args[0] == "new") return RunNew(args.subspan(1));
  if (args[0] == "parse") return RunParse(args.subspan(1));
  throw UsageError("unknown 'guid " + args[0] + "'");
}

}  // namespace Quv

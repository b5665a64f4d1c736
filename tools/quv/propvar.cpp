// quv propvar: the text encoding of property values (type name, vector
// flag, value text) both ways, and serialized property values shown with
// their type.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "json.h"
#include "propvar_values.h"
#include "quvutils/propstore.h"

namespace quv {

namespace {

constexpr char kUsage[] =
    "usage: quv propvar encode TYPE [VALUE...] [--vector] [--json]\n"
    "       quv propvar decode NAME VECTOR TEXT [--json]\n"
    "       quv propvar typed HEX... [--json]\n"
    "\n"
    "encode  makes a value of TYPE from the VALUE texts (one, or any number\n"
    "        with --vector) and prints its triple: the type name, the vector\n"
    "        flag and the value text (for \"binary\", base64 whose lines of 64\n"
    "        characters the text ends with CR LF; shown one per line)\n"
    "decode  reads a triple (VECTOR is true or false) and shows the value\n"
    "        it reads as\n"
    "typed   shows a serialized property value (hexadecimal bytes, spaces\n"
    "        allowed) with its type, or says at which byte it stops being one\n"
    "\n"
    "TYPE is the value's type without its VT_ prefix, in lower case: i1, ui1,\n"
    "i2, ui2, i4, ui4, int, uint, i8, ui8, error, bool, r4, r8, date, cy,\n"
    "filetime (100 ns ticks since 1601), clsid, bstr, lpstr, lpwstr, blob\n"
    "(hexadecimal bytes), empty, null. See docs/property-values.md.\n"
    "--json: one JSON object (docs/quv-json.md)\n";

// One line per line of the text, the later ones indented under the first;
// the line breaks of base64 text (CR LF) are shown as line ends.
void PrintValueText(const std::string& text) {
  // The label is eight characters wide, the same as the indent put before later lines, so that the
  // lines align: "AB\r\nCD\r\n" prints as "value   AB" with "CD" beneath the "AB".
  std::string shown = "value   ";
  for (size_t i = 0; i < text.size(); ++i) {
    // Drops a CR just when an LF follows; a lone CR belongs to the text and is kept.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n') {
      // A line break that ends the text starts no new line, as printf below adds the last one.
      if (i + 1 < text.size()) shown += "\n        ";
      continue;
    }
    shown += text[i];
  }
  std::printf("%s\n", shown.c_str());
}

void PrintLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
}

// Builds a value from the texts, has the library serialize it, and prints the resulting triple.
// The three parts printed here are what 'decode' takes as its arguments.
int RunEncode(Args all_args) {
  std::vector<std::string> args;
  const bool json = TakeFlag(all_args, "--json", args);
  const std::string& type = Require(args, 0, "the TYPE");
  std::vector<std::string> texts;
  bool vector = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The flag is recognized at any place after TYPE, so the text "--vector" itself cannot be
    // given as a VALUE.
    if (arg == "--vector") vector = true;
    else texts.push_back(arg);
  }
  PropValue value;
  BuildPropValue(type, texts, vector, value.get());
  std::u16string type_name;
  bool vector_flag = false;
  std::u16string text;
  // `vector_flag` is the serializer's answer, separate from the `vector` asked for on the command
  // line; the output shows the answer.
  if (!QuvUtils::SerializePropVariant(value.get(), type_name, vector_flag, text))
    throw CommandError("the value cannot be written as a serialized property value");
  if (json) {
    Json out;
    out.BeginObject().Field("type_name", std::u16string_view(type_name)).Field("vector", vector_flag);
    out.Field("value_text", std::u16string_view(text)).EndObject();
    PrintJson(out);
    return 0;
  }
  std::printf("type    %s\nvector  %s\n", ToUtf8(type_name).c_str(), vector_flag ? "true" : "false");
  PrintValueText(ToUtf8(text));
  return 0;
}

// Takes exactly three arguments, turns them into a value and shows it. An empty TEXT still has to
// be given as an argument, since its position is required.
int RunDecode(Args all_args) {
  std::vector<std::string> args;
  const bool json = TakeFlag(all_args, "--json", args);
  const std::string& name = Require(args, 0, "the type NAME");
  const std::string& vector = Require(args, 1, "the VECTOR flag (true or false)");
  const std::string& text = Require(args, 2, "the value TEXT");
  if (args.size() > 3) throw UsageError("'propvar decode' takes NAME, VECTOR and TEXT");
  // Other spellings are refused because the comparison below would otherwise read anything but
  // "true" as false.
  if (vector != "true" && vector != "false") throw UsageError("VECTOR is true or false, not '" + vector + "'");
  PropValue value;
  if (!QuvUtils::DeserializePropVariant(ToUtf16(name), vector == "true", ToUtf16(text), value.get())) {
    // The library reports just success or failure, so the type name decides the message: with
    // "binary" the name is known and the text must be at fault.
    if (name != "binary") throw CommandError("'" + name + "' is not a type name of the text encoding");
    throw CommandError("the text is not the base64 of one serialized property value");
  }
  const PropDescription description = DescribePropValue(value.get());
  if (json) {
    Json out;
    out.BeginObject();
    WritePropDescription(out, description);
    out.EndObject();
    PrintJson(out);
    return 0;
  }
  PrintLines(RenderPropValue(description));
  return 0;
}

// Joins the digits of all arguments before pairing them, so spaces and argument limits may fall
// anywhere: "1" "3 1f" gives 13 1F. No digits at all is an error, not an empty value.
std::vector<uint8_t> HexBytes(const std::vector<std::string>& args) {
  std::string digits;
  for (const std::string& arg : args)
    for (char c : arg)
      if (c != ' ' && c != '\t' && c != '\n') digits += c;
  if (digits.empty()) throw UsageError("missing the HEX bytes");
  if (digits.size() % 2 != 0) throw UsageError("an odd number of hexadecimal digits");
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < digits.size(); i += 2) {
    const std::string pair = digits.substr(i, 2);
    // Checked before stoul, which accepts more than hex digits: it would read "+1" as 1 and stop
    // without complaint at the 'g' of "1g".
    if (pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      throw UsageError("'" + pair + "' is not a hexadecimal byte");
    bytes.push_back(static_cast<uint8_t>(std::stoul(pair, nullptr, 16)));
  }
  return bytes;
}

// Parses the bytes as one serialized value and shows it. Success does not require that all bytes
// were used, so the count consumed is shown beside the total.
int RunTyped(Args all_args) {
  std::vector<std::string> args;
  const bool json = TakeFlag(all_args, "--json", args);
  const std::vector<uint8_t> bytes = HexBytes(args);
  PropValue value;
  ULONG consumed = 0;
  if (!QuvUtils::ReadSerializedPropertyValue(bytes, value.get(), &consumed))
    throw CommandError("not a serialized property value: it stops being one at byte " + std::to_string(consumed) +
                       " of " + std::to_string(bytes.size()));
  const PropDescription description = DescribePropValue(value.get());
  if (json) {
    Json out;
    out.BeginObject();
    WritePropDescription(out, description);
    // Added to the object that WritePropDescription has filled, hence before EndObject. A "bytes"
    // smaller than "size" means that bytes follow the value.
    out.Field("bytes", uint32_t{consumed}).Field("size", uint64_t{bytes.size()}).EndObject();
    PrintJson(out);
    return 0;
  }
  PrintLines(RenderPropValue(description));
  std::printf("bytes   %u of %zu\n", static_cast<unsigned>(consumed), bytes.size());
  return 0;
}

}  // namespace

// Picks the subcommand by the first argument and passes on the rest. Help comes first, so that
// asking for it is not mistaken for an unknown subcommand.
int RunPropVar(Args args) {
  if (ShowHelp(args, kUsage)) return 0;
  if (args.empty()) throw UsageError("missing 'encode', 'decode' or 'typed'");
  if (args[0] == "encode") return RunEncode(args.subspan(1));
  if (args[0] == "decode") return RunDecode(args.subspan(1));
  if (args[0] == "typed") return RunTyped(args.subspan(1));
  throw UsageError("unknown 'propvar " + args[0] + "'");
}

}  // namespace quv

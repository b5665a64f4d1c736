// quv props: shows the property store bytes of a file record by record,
// makes such bytes from keys and values given on the command line, and
// merges several into one.
#include <cctype>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "commands.h"
#include "file_access.h"
#include "json.h"
#include "propvar_values.h"
#include "quvutils/propstore.h"
#include "quvutils/systemio/guid.h"

namespace Quv {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr char kUsage[] =
    "usage: quv props dump FILE [--offset N] [--json]\n"
    "       quv props make OUT KEY=TYPE:VALUE...\n"
    "       quv props merge OUT IN...\n"
    "\n"
    "dump   reads the property store bytes that start at byte N of FILE\n"
    "       (default 0) and prints every record: its offset, its key as\n"
    "       {fmtid} pid, the value's type and the value. A record whose value\n"
    "       does not parse, and bytes that end the records early, are shown\n"
    "       with their offset and make the exit status 1\n"
    "make   writes a store of the given properties to OUT. KEY is {fmtid}/pid,\n"
    "       e.g. {F29F85E0-4FF9-1068-AB91-08002B27B3D9}/2; TYPE is as in\n"
    "       'quv propvar encode' (i4, r8, bool, lpwstr, filetime, clsid, ...)\n"
    "merge  writes to OUT every property of the IN files, a later file's\n"
    "       value winning for a key that several hold; OUT may be one of them\n"
    "\n"
    "OUT is written beside itself and renamed into place when complete.\n";

// Large enough for any store a program keeps in memory; the bytes are read
// whole, as DeserializePropertyStore takes them.
constexpr uint64_t kLargestStore = uint64_t{1} << 32;
constexpr const char* kTooLarge = "a property store quv reads (4 GiB)";

// A store for the command's lifetime.
class OwnedStore : public QuvUtils::PropertyStorePtr {
 public:
  // Throwing here lets the commands use get() without testing for null.
  OwnedStore() {
    if (!*this) throw CommandError("no memory for a property store");
  }
};

// The format identifier as the platform writes GUIDs: braces, upper case.
std::string FormatIdText(const GUID& fmtid) {
  std::string text = ToUtf8(QuvUtils::Guid(fmtid).ToString());
  // The cast to unsigned char is required: toupper is undefined for negative values other than
  // EOF, which a plain char can hold.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "{" + text + "}";
}

// The dump form, with a space between the two parts. ParseKey wants a '/' there, so a key copied
// from the output needs that change before 'make' takes it.
std::string KeyText(const PROPERTYKEY& key) { return FormatIdText(key.fmtid) + " " + std::to_string(key.pid); }

// {fmtid}/pid, the pid decimal or 0x hex.
PROPERTYKEY ParseKey(const std::string& text) {
  // The last slash is the separator; what stands before it, braces included, must parse as a GUID.
  const size_t slash = text.rfind('/');
  if (slash == std::string::npos) throw UsageError("expected a key {fmtid}/pid, got '" + text + "'");
  QuvUtils::Guid guid;
  if (!guid.FromString(ToUtf16(text.substr(0, slash)).c_str()))
    throw UsageError("'" + text.substr(0, slash) + "' is not a format identifier {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}");
  const uint64_t pid = ParseNumber(text.substr(slash + 1), "the property identifier");
  // Checked before the cast to DWORD below, which would cut a larger number to its low 32 bits and
  // name another property.
  if (pid > std::numeric_limits<uint32_t>::max()) throw UsageError("the property identifier takes 32 bits");
  PROPERTYKEY key{};
  key.fmtid = guid;
  key.pid = static_cast<DWORD>(pid);
  return key;
}

// Words for why the walk over the records ended, empty when it reached a proper end. The 20 in the
// second message is the size of a key: 16 bytes of fmtid and 4 of pid.
std::string StopText(const QuvUtils::PropertyStoreWalk& walk) {
  switch (walk.stop) {
    case QuvUtils::PropertyStoreStop::kEnd: return "";
    case QuvUtils::PropertyStoreStop::kCutLength: return "bytes too few for a record's length";
    case QuvUtils::PropertyStoreStop::kShortLength: return "a record length below 20, too short for its key";
    case QuvUtils::PropertyStoreStop::kPastEnd: return "a record that runs past the end of the file";
  }
  // Reached just for a value outside the enumeration. Without a default label in the switch, a
  // compiler can warn when a new stop reason has no text here.
  return "";
}

// Walks the records once and feeds both outputs from the same callback. The JSON object is built
// in either mode and printed at the end if asked for; the text lines are printed while the walk
// runs. A damaged value does not end the walk, but it does make the exit status 1.
int RunDump(Args args) {
  std::vector<std::string> rest;
  const bool json_output = TakeFlag(args, "--json", rest);
  // If Args is a view of the strings in `rest`, as its use with subspan suggests, `rest` has to
  // stay alive and unchanged while `plain` is used.
  const Args plain(rest);
  const std::string& path = Require(plain, 0, "a FILE");
  const uint64_t offset = OffsetOption(plain, 1);
  const Bytes bytes = ReadWholeFile(path, kLargestStore, kTooLarge);
  // An offset equal to the size is allowed and gives an empty range. A larger one would make the
  // length of the span below wrap.
  if (offset > bytes.size()) throw CommandError("the offset " + std::to_string(offset) + " lies past the end of '" + path + "'");
  const std::span<const uint8_t> records(bytes.data() + offset, bytes.size() - offset);

  Json json;
  json.BeginObject().Field("path", path).Field("offset", offset).Key("records").BeginArray();
  size_t shown = 0;
  size_t damaged = 0;
  const QuvUtils::PropertyStoreWalk walk =
      QuvUtils::WalkPropertyStoreRecords(records, [&](const QuvUtils::PropertyStoreRecord& record) {
        // The walk counts from the start of the span, so the offset is added back to give a
        // position in the file: with --offset 100, a record at 8 is shown at 108.
        const uint64_t at = offset + record.offset;
        PropValue value;
        ULONG consumed = 0;
        // `consumed` says how far the value was read; when the parse fails, it is the byte
        // reported as the place of the damage.
        const bool parsed = QuvUtils::ReadSerializedPropertyValue(record.value, value.get(), &consumed);
        damaged += parsed ? 0 : 1;
        ++shown;
        json.BeginObject().Field("offset", at).Field("fmtid", FormatIdText(record.key.fmtid));
        // The raw bytes are written for damaged values too, so they can still be examined.
        json.Field("pid", uint32_t{record.key.pid}).Field("value_hex", HexString(record.value.data(), record.value.size()));
        // `value` is not described after a failed parse; the empty description stands in and is
        // not shown.
        const PropDescription description = parsed ? DescribePropValue(value.get()) : PropDescription{};
        if (parsed) {
          json.Key("value").BeginObject();
          WritePropDescription(json, description);
          json.EndObject().Field("error", nullptr);
        } else {
          json.Field("value", nullptr);
          json.Field("error", "not a serialized property value from byte " + std::to_string(consumed) + " of its " +
                                  std::to_string(record.value.size()));
        }
        json.EndObject();
        // The return comes after EndObject, so the JSON record is closed in both modes.
        if (json_output) return;
        std::printf("record at %llu: %s\n", static_cast<unsigned long long>(at), KeyText(record.key).c_str());
        if (!parsed) {
          std::printf("  damaged: its %zu value bytes stop being a serialized property value at byte %u\n",
                      record.value.size(), static_cast<unsigned>(consumed));
          return;
        }
        for (const std::string& line : RenderPropValue(description)) std::printf("  %s\n", line.c_str());
      });
  // Like the record offsets, the stop position is relative to the span and needs the offset added.
  const uint64_t stop_at = offset + walk.stop_offset;
  const bool stopped_early = walk.stop != QuvUtils::PropertyStoreStop::kEnd;
  json.EndArray().Field("count", uint64_t{shown}).Field("damaged", uint64_t{damaged});
  if (stopped_early)
    json.Key("stopped").BeginObject().Field("offset", stop_at).Field("reason", StopText(walk)).EndObject();
  else
    json.Field("stopped", nullptr);
  json.EndObject();

  if (json_output) {
    PrintJson(json);
  } else {
    std::printf("%zu %s", shown, shown == 1 ? "record" : "records");
    if (damaged > 0) std::printf(", %zu of them damaged", damaged);
    std::printf("\n");
    if (stopped_early)
      std::printf("stopped at byte %llu: %s\n", static_cast<unsigned long long>(stop_at), StopText(walk).c_str());
  }
  // Damaged values and an early stop both give 1, after all output has been printed, so a script
  // can tell a clean dump from a partial one.
  return damaged > 0 || stopped_early ? 1 : 0;
}

void WriteStore(IPropertyStore* store, const std::string& out) {
  Bytes bytes;
  // Serializing into memory comes first, so a value that cannot be written throws before OUT is
  // touched.
  if (!QuvUtils::SerializePropertyStore(store, bytes)) throw CommandError("a value cannot be written as a property");
  ReplaceFileWith(out, bytes);
  DWORD count = 0;
  // Counted from the store rather than from the arguments, because a merge may fold several
  // inputs' values into one property.
  store->GetCount(&count);
  std::printf("wrote %u %s to '%s' (%zu bytes)\n", static_cast<unsigned>(count), count == 1 ? "property" : "properties",
              out.c_str(), bytes.size());
}

// Fills a store from the arguments and writes it at the end. Each argument is split, parsed and
// checked against the store before its value is set, so any bad argument ends the command with OUT
// unchanged.
int RunMake(Args args) {
  const std::string& out = Require(args, 0, "the file to make");
  if (args.size() < 2) throw UsageError("give at least one KEY=TYPE:VALUE");
  OwnedStore store;
  for (const std::string& arg : args.subspan(1)) {
    const size_t equals = arg.find('=');
    // The first ':' after the '=' ends the type, so the value may hold further colons and equals
    // signs: "...=lpwstr:a:b=c" gives the type "lpwstr" and the value "a:b=c".
    const size_t colon = equals == std::string::npos ? equals : arg.find(':', equals);
    if (colon == std::string::npos) throw UsageError("expected KEY=TYPE:VALUE, got '" + arg + "'");
    const PROPERTYKEY key = ParseKey(arg.substr(0, equals));
    PropValue value;
    // The length colon - equals - 1 leaves out both separators. The value goes in as a list of one
    // text with the vector flag off, so 'make' builds single values.
    BuildPropValue(arg.substr(equals + 1, colon - equals - 1), {arg.substr(colon + 1)}, false, value.get());
    PROPVARIANT stored;
    PropVariantInit(&stored);
    // A property store answers a key it does not hold with VT_EMPTY, so another type means that an
    // earlier argument has set this key. In the passing case `stored` is VT_EMPTY and owns nothing
    // that needs clearing.
    if (FAILED(store.get()->GetValue(key, &stored)) || stored.vt != VT_EMPTY) {
      PropVariantClear(&stored);
      throw UsageError("the key " + KeyText(key) + " is given twice");
    }
    store.get()->SetValue(key, value.get());
  }
  WriteStore(store.get(), out);
  return 0;
}

// Reads each input into a store of its own and merges it into the common one. The files are taken
// in command-line order, and that order decides whose value stays when several hold the same key.
int RunMerge(Args args) {
  const std::string& out = Require(args, 0, "the file to make");
  if (args.size() < 2) throw UsageError("give at least one IN file");
  OwnedStore merged;
  // Every input is read before OUT is written, so OUT may be one of them.
  for (const std::string& in : args.subspan(1)) {
    const Bytes bytes = ReadWholeFile(in, kLargestStore, kTooLarge);
    // Created anew for each file, so properties of one input cannot linger in the next, and its
    // memory is released before the next file is read.
    OwnedStore one;
    QuvUtils::DeserializePropertyStore(one.get(), bytes);
    QuvUtils::MergePropertyStore(merged.get(), one.get());
  }
  WriteStore(merged.get(), out);
  return 0;
}

}  // namespace

// Picks the subcommand by the first argument and hands on the rest. The result is the exit status:
// 'make' and 'merge' return 0 or throw, while 'dump' can also return 1 for damaged input.
int RunProps(Args args) {
  if (args.empty()) throw UsageError("missing 'dump', 'make' or 'merge'");
  if (ShowHelp(args, kUsage)) return 0;
  if (args[0] == "dump") return RunDump(args.subspan(1));
  if (args[0] == "make") return RunMake(args.subspan(1));
  if (args[0] == "merge") return RunMerge(args.subspan(1));
  throw UsageError("unknown 'props " + args[0] + "'");
}

}  // namespace Quv

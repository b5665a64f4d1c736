// quv stat: what the file functions report about a path: its kind, size,
// times and attributes, and its file URL.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "commands.h"
#include "file_access.h"
#include "json.h"
#include "native_facts.h"
#include "quvutils/platform/files.h"
#include "quvutils/systemio/path.h"
#include "quvutils/systemio/path_system.h"
#include "quvutils/systemio/url.h"
#include "system_message.h"

namespace Quv {

namespace {

constexpr char kUsage[] =
    "usage: quv stat PATH [--json]\n"
    "\n"
    "Prints the kind, size, times (UTC) and attributes of PATH as the\n"
    "platform's file functions report them, and its file URL. The birth\n"
    "time comes from the system (statx), \"unknown\" where the file system\n"
    "keeps none. A link whose target is missing says so. --json: one JSON\n"
    "object (docs/quv-json.md).\n";

struct AttributeName {
  DWORD bit;
  const char* name;
};

// The order here is the order of the names in both the text and the JSON output. A bit without a
// row still shows in the number, but gets no name.
constexpr AttributeName kAttributeNames[] = {
    {FILE_ATTRIBUTE_READONLY, "READONLY"},   {FILE_ATTRIBUTE_HIDDEN, "HIDDEN"},
    {FILE_ATTRIBUTE_SYSTEM, "SYSTEM"},       {FILE_ATTRIBUTE_DIRECTORY, "DIRECTORY"},
    {FILE_ATTRIBUTE_ARCHIVE, "ARCHIVE"},     {FILE_ATTRIBUTE_DEVICE, "DEVICE"},
    {FILE_ATTRIBUTE_NORMAL, "NORMAL"},       {FILE_ATTRIBUTE_TEMPORARY, "TEMPORARY"},
    {FILE_ATTRIBUTE_SPARSE_FILE, "SPARSE"},  {FILE_ATTRIBUTE_REPARSE_POINT, "REPARSE_POINT"},
    {FILE_ATTRIBUTE_COMPRESSED, "COMPRESSED"}, {FILE_ATTRIBUTE_OFFLINE, "OFFLINE"},
    {FILE_ATTRIBUTE_ENCRYPTED, "ENCRYPTED"},
};

// Gives the whole value in hexadecimal, then the name of each known bit: 0x21 becomes "0x00000021
// READONLY ARCHIVE".
std::string AttributeText(DWORD attributes) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08x", attributes);
  std::string text = hex;
  for (const auto& attribute : kAttributeNames)
    if ((attributes & attribute.bit) != 0) text += std::string(" ") + attribute.name;
  return text;
}

struct Kind {
  const char* text;  // for people
  const char* json;  // for scripts
};

// The link bit is tested before the folder bit counts, because a link to a folder carries both. A
// missing target comes first of all, since nothing can then be said about what the link leads to.
Kind KindOf(DWORD attributes, const NativeFacts& facts) {
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    if (facts.dangling_link) return {"link whose target is missing", "dangling_link"};
    return folder ? Kind{"link to a folder", "link_to_folder"} : Kind{"link to a file", "link_to_file"};
  }
  return folder ? Kind{"folder", "folder"} : Kind{"file", "file"};
}

// "2026-12-22 16:05:09.1234567 UTC", or with `iso` "2026-12-22T16:05:09.1234567Z":
// the full 100 ns resolution of FILETIME. Empty for the time 0, which
// stands for none, and for a time out of range.
std::string TimeText(FILETIME time, bool iso) {
  if (time.dwLowDateTime == 0 && time.dwHighDateTime == 0) return {};
  const auto unix_time = QuvUtils::Platform::FileTimeToUnixTime(time);
  const auto seconds = static_cast<std::time_t>(unix_time.seconds);
  std::tm parts{};
  // A year that does not fit the calendar fields makes the conversion fail, and the caller then
  // shows the time as unknown.
  if (::gmtime_r(&seconds, &parts) == nullptr) return {};
  char text[64];
  const size_t length = std::strftime(text, sizeof text, iso ? "%Y-%m-%dT%H:%M:%S" : "%Y-%m-%d %H:%M:%S", &parts);
  // The fraction is appended where the date ended, in units of 100 ns. The seven-digit padding
  // keeps leading zeros: 500 ns gives 5, written as ".0000005", and 123456700 ns gives ".1234567".
  std::snprintf(text + length, sizeof text - length, iso ? ".%07uZ" : ".%07u UTC", unix_time.nanoseconds / 100);
  return text;
}

void PrintTimeLine(const char* name, FILETIME time) {
  const std::string text = TimeText(time, false);
  std::printf("%-11s %s\n", name, text.empty() ? "unknown" : text.c_str());
}

// An absent time becomes null in JSON, where the text output says "unknown", so scripts need not
// compare words.
void TimeField(Json& out, const char* name, FILETIME time) {
  const std::string text = TimeText(time, true);
  if (text.empty())
    out.Field(name, nullptr);
  else
    out.Field(name, text);
}

}  // namespace

// Gathers all facts first and prints afterwards, so a path that cannot be read raises an error
// before any output. The JSON and the text branch show the same values and differ only in how they
// mark a missing one.
int RunStat(Args all_args) {
  if (ShowHelp(all_args, kUsage)) return 0;
  std::vector<std::string> args;
  const bool json = TakeFlag(all_args, "--json", args);
  const std::string& given = Require(args, 0, "the path");
  if (args.size() > 1) throw UsageError("'stat' takes one path");
  const std::u16string path = ToUtf16(given);

  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
    throw CommandError("cannot stat '" + given + "': " + LastErrorLine());

  // The reparse bit from the first query is passed along, so the native lookup knows whether it is
  // dealing with a link.
  const NativeFacts facts =
      LookNatively(NativePath(given), (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0);
  // The platform gives the last write where there is no birth time; this
  // command says that it does not know.
  const FILETIME birth = facts.has_birth
                             ? QuvUtils::Platform::UnixTimeToFileTime(facts.birth_seconds, facts.birth_nanoseconds)
                             : FILETIME{0, 0};
  const Kind kind = KindOf(data.dwFileAttributes, facts);
  // A dangling link reports its own size, which is no file's.
  const uint64_t size = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  // A file URL needs an absolute path, so a relative PATH is resolved against the current folder
  // before the conversion.
  const std::u16string absolute =
      SystemIO::Path::GetAbsolutePath(SystemIO::Path::GetCurrentFolder().c_str(), path.c_str());
  const std::u16string url = SystemIO::URL::FromFilePath(absolute.c_str());

  if (json) {
    Json out;
    out.BeginObject().Field("path", given).Field("kind", kind.json);
    // The key stays in the object with null, so a script finds the same keys for every kind of
    // path.
    if (facts.dangling_link)
      out.Field("size", nullptr);
    else
      out.Field("size", size);
    // A birth time that is not known was set to zero above, which turns into null here.
    TimeField(out, "created", birth);
    TimeField(out, "accessed", data.ftLastAccessTime);
    TimeField(out, "written", data.ftLastWriteTime);
    // The number holds every bit, while the array beside it names only those found in the table. A
    // path with no named bit gets an empty array.
    out.Field("attributes", data.dwFileAttributes).Key("attribute_names").BeginArray();
    for (const auto& attribute : kAttributeNames)
      if ((data.dwFileAttributes & attribute.bit) != 0) out.String(attribute.name);
    out.EndArray().Field("url", std::u16string_view(url)).EndObject();
    PrintJson(out);
    return 0;
  }
  std::printf("path        %s\n", given.c_str());
  std::printf("kind        %s\n", kind.text);
  // The same rule as in the JSON branch: the size of the link itself is not passed off as that of
  // a file.
  if (facts.dangling_link)
    std::printf("size        none (the target is missing)\n");
  else
    std::printf("size        %llu\n", static_cast<unsigned long long>(size));
  PrintTimeLine("created", birth);
  PrintTimeLine("accessed", data.ftLastAccessTime);
  PrintTimeLine("written", data.ftLastWriteTime);
  std::printf("attributes  %s\n", AttributeText(data.dwFileAttributes).c_str());
  std::printf("url         %s\n", ToUtf8(url).c_str());
  return 0;
}

}  // namespace Quv

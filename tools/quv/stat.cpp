// quv stat: what the file functions report about a path: its kind, size,
// times and attributes, and its file URL.
#include <cstdio>
#include <ctime>
#include <string>

#include "commands.h"
#include "quvutils/platform/files.h"
#include "quvutils/systemio/path.h"
#include "quvutils/systemio/path_system.h"
#include "quvutils/systemio/url.h"
#include "system_message.h"

namespace quv {

namespace {

constexpr char kUsage[] =
    "usage: quv stat PATH\n"
    "\n"
    "Prints the kind, size, times (UTC) and attributes of PATH as the\n"
    "platform's file functions report them, and its file URL.\n";

struct AttributeName {
  DWORD bit;
  const char* name;
};

constexpr AttributeName kAttributeNames[] = {
    {FILE_ATTRIBUTE_READONLY, "READONLY"},   {FILE_ATTRIBUTE_HIDDEN, "HIDDEN"},
    {FILE_ATTRIBUTE_SYSTEM, "SYSTEM"},       {FILE_ATTRIBUTE_DIRECTORY, "DIRECTORY"},
    {FILE_ATTRIBUTE_ARCHIVE, "ARCHIVE"},     {FILE_ATTRIBUTE_DEVICE, "DEVICE"},
    {FILE_ATTRIBUTE_NORMAL, "NORMAL"},       {FILE_ATTRIBUTE_TEMPORARY, "TEMPORARY"},
    {FILE_ATTRIBUTE_SPARSE_FILE, "SPARSE"},  {FILE_ATTRIBUTE_REPARSE_POINT, "REPARSE_POINT"},
    {FILE_ATTRIBUTE_COMPRESSED, "COMPRESSED"}, {FILE_ATTRIBUTE_OFFLINE, "OFFLINE"},
    {FILE_ATTRIBUTE_ENCRYPTED, "ENCRYPTED"},
};

std::string AttributeText(DWORD attributes) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08x", attributes);
  std::string text = hex;
  for (const auto& attribute : kAttributeNames)
    if ((attributes & attribute.bit) != 0) text += std::string(" ") + attribute.name;
  return text;
}

std::string KindText(DWORD attributes) {
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return folder ? "link to a folder" : "link to a file";
  return folder ? "folder" : "file";
}

// "2026-12-22 16:05:09.1234567 UTC": the full 100 ns resolution of FILETIME.
std::string TimeText(FILETIME time) {
  if (time.dwLowDateTime == 0 && time.dwHighDateTime == 0) return "none";
  const auto unix_time = QuvUtils::Platform::FileTimeToUnixTime(time);
  const std::time_t seconds = static_cast<std::time_t>(unix_time.seconds);
  std::tm parts{};
  if (::gmtime_r(&seconds, &parts) == nullptr) return "out of range";
  char text[64];
  const size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  std::snprintf(text + length, sizeof text - length, ".%07u UTC", unix_time.nanoseconds / 100);
  return text;
}

}  // namespace

int RunStat(Args args) {
  if (ShowHelp(args, kUsage)) return 0;
  const std::u16string path = ToUtf16(Require(args, 0, "the path"));
  if (args.size() > 1) throw UsageError("'stat' takes one path");

  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
    throw CommandError("cannot stat '" + ToUtf8(path) + "': " + LastErrorLine());

  const uint64_t size = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  const std::u16string absolute =
      SystemIO::Path::GetAbsolutePath(SystemIO::Path::GetCurrentFolder().c_str(), path.c_str());
  std::printf("path        %s\n", ToUtf8(path).c_str());
  std::printf("kind        %s\n", KindText(data.dwFileAttributes).c_str());
  std::printf("size        %llu\n", static_cast<unsigned long long>(size));
  std::printf("created     %s\n", TimeText(data.ftCreationTime).c_str());
  std::printf("accessed    %s\n", TimeText(data.ftLastAccessTime).c_str());
  std::printf("written     %s\n", TimeText(data.ftLastWriteTime).c_str());
  std::printf("attributes  %s\n", AttributeText(data.dwFileAttributes).c_str());
  std::printf("url         %s\n", ToUtf8(SystemIO::URL::FromFilePath(absolute.c_str())).c_str());
  return 0;
}

}  // namespace quv

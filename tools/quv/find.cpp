// quv find: the files of a folder whose names match a list of patterns, as
// SystemIO::File::Find lists them.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "json.h"
#include "quvutils/platform/files.h"
#include "quvutils/systemio/file.h"
#include "system_message.h"

namespace quv {

namespace {

constexpr char kUsage[] =
    "usage: quv find FOLDER PATTERNS [--recursive] [--json]\n"
    "\n"
    "Prints the path of every file in FOLDER whose name matches one of the\n"
    "';'-separated PATTERNS ('*' any run, '?' one character, case-blind),\n"
    "and with --recursive of every file below it. Links to folders are not\n"
    "followed. Paths are FOLDER joined to the names found ('/' between\n"
    "them unless FOLDER is written with '\\'). A folder that cannot be read,\n"
    "and a name no path can hold, are reported on standard error and make the\n"
    "exit status 1. --json: one JSON object (docs/quv-json.md).\n";

}  // namespace

// Arguments are sorted into flags and positional texts first, then the folder is checked, and then
// SystemIO::File::Find fills two lists: the matches and the entries it could not list. Both output
// forms return 1 when the second list has entries.
int RunFind(Args args) {
  bool recursive = false;
  bool json = false;
  std::vector<std::string> positional;
  for (const std::string& arg : args) {
    // Help ends the command at once, before the folder and patterns are required. An unknown
    // option standing earlier throws first.
    if (IsHelpOption(arg)) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // Options may stand before, between or after the two texts. Only an unknown argument that
    // begins with "--" is refused; one with a single dash, such as "-x", counts as a text unless
    // IsHelpOption takes it.
    if (arg == "--json")
      json = true;
    else if (arg == "--recursive" || arg == "-r")
      recursive = true;
    else if (arg.starts_with("--"))
      throw UsageError("unknown option '" + arg + "'");
    else
      positional.push_back(arg);
  }
  const std::u16string folder = ToUtf16(Require(positional, 0, "the folder"));
  const std::u16string patterns = ToUtf16(Require(positional, 1, "the patterns"));
  if (positional.size() > 2) throw UsageError("too many arguments");
  // Asked up front so that a missing path and a path that is a file each get their own message
  // instead of a search.
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) throw CommandError("no folder '" + ToUtf8(folder) + "': " + LastErrorLine());
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) throw CommandError("'" + ToUtf8(folder) + "' is not a folder");

  std::vector<std::u16string> files;
  std::vector<SystemIO::File::Unlisted> unlisted;
  SystemIO::File::Find(folder.c_str(), patterns.c_str(), files, recursive, unlisted);
  if (json) {
    Json out;
    out.BeginObject()
        .Field("folder", std::u16string_view(folder))
        .Field("patterns", std::u16string_view(patterns))
        .Field("recursive", recursive)
        .Key("files")
        .BeginArray();
    // With no match the array is still written, as [].
    for (const auto& file : files) out.String(file);
    out.EndArray().Key("unlisted").BeginArray();
    for (const auto& entry : unlisted)
      out.BeginObject()
          .Field("path", std::u16string_view(entry.path))
          .Field("error", entry.error)
          .Field("message", ErrorLine(entry.error))
          .EndObject();
    out.EndArray().EndObject();
    PrintJson(out);
    // The document is printed whole even when entries are unlisted; the status alone tells a
    // script that the list has gaps.
    return unlisted.empty() ? 0 : 1;
  }
  for (const auto& file : files) PrintLine(file);
  if (unlisted.empty()) return 0;
  std::fflush(stdout);  // the files found before what could not be listed
  for (const auto& entry : unlisted)
    std::fprintf(stderr, "quv find: cannot list '%s': %s\n", ToUtf8(entry.path).c_str(),
                 ErrorLine(entry.error).c_str());
  return 1;
}

}  // namespace quv

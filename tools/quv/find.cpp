// quv find: the files of a folder whose names match a list of patterns, as
// SystemIO::File::Find lists them.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "quvutils/systemio/file.h"
#include "quvutils/systemio/folder.h"
#include "system_message.h"

namespace quv {

namespace {

constexpr char kUsage[] =
    "usage: quv find FOLDER PATTERNS [--recursive]\n"
    "\n"
    "Prints the path of every file in FOLDER whose name matches one of the\n"
    "';'-separated PATTERNS ('*' any run, '?' one character, case-blind),\n"
    "and with --recursive of every file below it. Links to folders are not\n"
    "followed.\n";

}  // namespace

int RunFind(Args args) {
  bool recursive = false;
  std::vector<std::string> positional;
  for (const std::string& arg : args) {
    if (IsHelpOption(arg)) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--recursive" || arg == "-r")
      recursive = true;
    else if (arg.starts_with("--"))
      throw UsageError("unknown option '" + arg + "'");
    else
      positional.push_back(arg);
  }
  const std::u16string folder = ToUtf16(Require(positional, 0, "the folder"));
  const std::u16string patterns = ToUtf16(Require(positional, 1, "the patterns"));
  if (positional.size() > 2) throw UsageError("too many arguments");
  if (!SystemIO::Folder::Exists(folder.c_str()))
    throw CommandError("no folder '" + ToUtf8(folder) + "': " + LastErrorLine());

  std::vector<std::u16string> files;
  SystemIO::File::Find(folder.c_str(), patterns.c_str(), files, recursive);
  for (const auto& file : files) PrintLine(file);
  return 0;
}

}  // namespace quv

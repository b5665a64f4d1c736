// quv cmdline: shows how the library's parser cuts a command line into
// tokens, file names and switches.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "quvutils/cmdline.h"

namespace quv {
namespace {

constexpr char kUsage[] =
    "usage: quv cmdline [--skip-first] [--] TEXT\n"
    "\n"
    "Parses TEXT as one command line (quote it for your shell) and prints\n"
    "the raw tokens, the file names, the switches with their parameter\n"
    "texts, and every switch occurrence in order. --skip-first drops the\n"
    "first token, as for a process's own command line.\n";

// Appends " [text]", brackets showing where white space starts and ends.
void AppendBracketed(std::u16string& line, std::u16string_view text) {
  line += u" [";
  line += text;
  line += u']';
}

void PrintList(const char* title, const std::vector<std::u16string>& items) {
  std::printf("%-12s %zu\n", title, items.size());
  for (const auto& item : items) {
    std::u16string line(1, u' ');
    AppendBracketed(line, item);
    PrintLine(line);
  }
}

}  // namespace

int RunCmdline(Args args) {
  bool skipFirst = false;
  const std::string* text = nullptr;
  bool optionsEnded = false;
  for (const auto& arg : args) {
    if (!optionsEnded && IsHelpOption(arg)) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (!optionsEnded && arg == "--skip-first") {
      skipFirst = true;
    } else if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (text == nullptr) {
      text = &arg;
    } else {
      throw UsageError("give the command line as one argument (quote it)");
    }
  }
  if (text == nullptr) throw UsageError("missing the command-line text");

  QuvUtils::CommandLine commandLine;
  commandLine.SetCommandLine(ToUtf16(*text).c_str(), skipFirst);
  std::u16string line = u"text        ";
  AppendBracketed(line, commandLine.Get());
  PrintLine(line);
  PrintList("raw tokens", commandLine.RawParameters(false));
  PrintList("file names", commandLine.FileNames());
  const std::vector<std::u16string> switches = commandLine.Switches();
  std::printf("%-12s %zu\n", "switches", switches.size());
  for (const auto& name : switches) {
    line.assign(1, u' ');
    AppendBracketed(line, name);
    for (const auto& parameter : commandLine.SwitchParameters(name.c_str())) AppendBracketed(line, parameter);
    PrintLine(line);
  }
  const auto occurrences = commandLine.SwitchesWithParameters();
  std::printf("%-12s %zu\n", "occurrences", occurrences.size());
  for (const auto& [name, parameter] : occurrences) {
    line.assign(1, u' ');
    AppendBracketed(line, name);
    AppendBracketed(line, parameter);
    PrintLine(line);
  }
  return 0;
}

}  // namespace quv

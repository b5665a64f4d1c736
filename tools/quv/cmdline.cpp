// quv cmdline: shows how the library's parser cuts a command line into
// tokens, file names and switches.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "json.h"
#include "quvutils/cmdline.h"

namespace Quv {
namespace {

// Turns one argument into a parsed command line and prints what the parser made of it. RunCmdline
// goes over the arguments once, collecting two flags and a pointer to the TEXT. Apart from a
// request for help, which is answered on the spot, nothing is parsed or printed until the
// arguments have passed. The TEXT then goes to CommandLine as UTF-16, and either printer reads
// that one const object, so text and JSON output describe the same parse.
constexpr char kUsage[] =
    "usage: quv cmdline [--skip-first] [--json] [--] TEXT\n"
    "\n"
    "Parses TEXT as one command line (quote it for your shell) and prints\n"
    "the raw tokens, the file names, the switches with their parameter\n"
    "texts, and every switch occurrence in order. --skip-first drops the\n"
    "first token, as for a process's own command line. --json: one JSON\n"
    "object (docs/quv-json.md). A TEXT that starts with '--' goes after '--'.\n";

// Appends " [text]", brackets showing where white space starts and ends.
void AppendBracketed(std::u16string& line, std::u16string_view text) {
  // The leading space belongs to each item, so calls can be chained on one line: a line holding
  // one space, then "out" and "a.txt", becomes "  [out] [a.txt]".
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

void PrintAsJson(const QuvUtils::CommandLine& commandLine) {
  // Writes the key even when the list is empty, so that a reader of the JSON finds an empty array
  // rather than a missing member.
  const auto list = [](Json& out, std::string_view key, const std::vector<std::u16string>& items) {
    out.Key(key).BeginArray();
    for (const auto& item : items) out.String(item);
    out.EndArray();
  };
  Json out;
  out.BeginObject().Field("text", std::u16string_view(commandLine.Get()));
  list(out, "raw_tokens", commandLine.RawParameters(false));
  list(out, "file_names", commandLine.FileNames());
  // Switches are grouped, one object per name with all its parameters; the occurrences below have
  // one object per name and parameter pair.
  out.Key("switches").BeginArray();
  for (const auto& name : commandLine.Switches()) {
    out.BeginObject().Field("name", std::u16string_view(name));
    list(out, "parameters", commandLine.SwitchParameters(name.c_str()));
    out.EndObject();
  }
  out.EndArray().Key("occurrences").BeginArray();
  for (const auto& [name, parameter] : commandLine.SwitchesWithParameters())
    out.BeginObject().Field("name", std::u16string_view(name)).Field("parameter", std::u16string_view(parameter)).EndObject();
  out.EndArray().EndObject();
  PrintJson(out);
}

void PrintAsText(const QuvUtils::CommandLine& commandLine) {
  // Twelve characters, like the %-12s of the other headings, so the bracket lands in the column
  // where their counts start.
  std::u16string line = u"text        ";
  AppendBracketed(line, commandLine.Get());
  PrintLine(line);
  PrintList("raw tokens", commandLine.RawParameters(false));
  PrintList("file names", commandLine.FileNames());
  const std::vector<std::u16string> switches = commandLine.Switches();
  std::printf("%-12s %zu\n", "switches", switches.size());
  for (const auto& name : switches) {
    // The same string is reused for each line, so it is first reset to the one-space indent.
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
}

}  // namespace

// Looks for help itself instead of calling ShowHelp, which tests just the first argument: here
// "--json -h" must show help too, while in "-- --help" the second word is the TEXT.
int RunCmdline(Args args) {
  bool skipFirst = false;
  bool json = false;
  // Points into `args` without copying. Null means that no TEXT was seen, so an empty argument
  // still counts as one.
  const std::string* text = nullptr;
  bool optionsEnded = false;
  for (const auto& arg : args) {
    if (!optionsEnded && IsHelpOption(arg)) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (!optionsEnded && arg == "--skip-first") {
      skipFirst = true;
    } else if (!optionsEnded && arg == "--json") {
      json = true;
    } else if (!optionsEnded && arg == "--") {
      // Only the first "--" is swallowed; a second one is taken as the TEXT.
      optionsEnded = true;
    } else if (!optionsEnded && arg.starts_with("--")) {
      // Only a double dash is rejected. A TEXT such as "-V report.txt" falls through to the next
      // branch without needing "--".
      throw UsageError("unknown option '" + arg + "' (a TEXT that starts with '--' goes after '--')");
    } else if (text == nullptr) {
      text = &arg;
    } else {
      // An unquoted "app.exe /x" arrives from the shell as two arguments, and the second one ends
      // up here.
      throw UsageError("give the command line as one argument (quote it)");
    }
  }
  if (text == nullptr) throw UsageError("missing the command-line text");

  QuvUtils::CommandLine commandLine;
  commandLine.SetCommandLine(ToUtf16(*text).c_str(), skipFirst);
  if (json)
    PrintAsJson(commandLine);
  else
    PrintAsText(commandLine);
  return 0;
}

}  // namespace Quv

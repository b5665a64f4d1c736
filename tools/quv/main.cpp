// quv: the command-line face of QuvUtils. Every format the library reads or
// writes has a subcommand to inspect or make such data.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"

namespace {

struct Command {
  std::string_view name;
  std::string_view summary;
  // Gets the arguments after the command's name and returns the exit status of the process;
  // failures may also come as exceptions, which main turns into a status.
  int (*run)(quv::Args);
};

// The order here is the order in the help text. Names must be unique, since main runs the first
// one that matches.
constexpr Command kCommands[] = {
    {"demo", "a short tour of what the library can do", quv::RunDemo},
    {"plist", "dump or make a property list", quv::RunPList},
    {"cmdline", "show how a command line is parsed", quv::RunCmdline},
    {"guid", "make a new GUID or parse one", quv::RunGuid},
    {"error", "the system's message for an error code", quv::RunError},
    {"find", "list the files of a folder that match patterns", quv::RunFind},
    {"stat", "size, times, attributes and file URL of a path", quv::RunStat},
    {"url", "escape, combine, canonicalize and take apart URLs", quv::RunUrl},
    {"path", "take apart, join and rewrite Windows and native paths", quv::RunPath},
    {"riff", "show the chunk tree of a RIFF file", quv::RunRiff},
    {"text", "encoding and lines of a text file, or convert it", quv::RunText},
    {"variant", "show the values of a variant stream file", quv::RunVariant},
    {"varmap", "dump or make a saved variant map", quv::RunVarMap},
    {"propvar", "property values as text triples and serialized bytes", quv::RunPropVar},
    {"props", "dump, make or merge property store bytes", quv::RunProps},
};

void PrintHelp() {
  std::printf("usage: quv COMMAND [ARGS...]\n       quv --help | --version\n\ncommands:\n");
  // A string_view need not end in a null, so the summary is printed with its length, which printf
  // wants as an int.
  for (const auto& command : kCommands)
    std::printf("  %-10s %.*s\n", std::string(command.name).c_str(), static_cast<int>(command.summary.size()),
                command.summary.data());
  std::printf("\n'quv COMMAND --help' describes a command.\n");
}

}  // namespace

int main(int argc, char** argv) {
  // Owns the texts for the whole run; the commands get a view into this vector.
  std::vector<std::string> args(argv + 1, argv + argc);
  // "quv help COMMAND" is "quv COMMAND --help".
  if (args.size() == 2 && args[0] == "help") args = {args[1], "--help"};
  // "quv help find" has become "find --help" by now and passes on to the command, while "help"
  // with no or several words after it shows the general help.
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    PrintHelp();
    // A bare "quv" prints the same help but counts as a usage error, hence 2.
    return args.empty() ? 2 : 0;
  }
  if (args[0] == "--version") {
    std::printf("quv %s\n", QUV_VERSION);
    return 0;
  }
  for (const auto& command : kCommands) {
    if (command.name != args[0]) continue;
    try {
      return command.run(quv::Args(args).subspan(1));
    } catch (const quv::UsageError& error) {
      // Wrong usage gives status 2 and a pointer to the command's help; the other exceptions
      // caught below give 1.
      std::fprintf(stderr, "quv %s: %s\n(see 'quv %s --help')\n", args[0].c_str(), error.what(), args[0].c_str());
      return 2;
    } catch (const std::exception& error) {
      std::fprintf(stderr, "quv %s: %s\n", args[0].c_str(), error.what());
      return 1;
    }
  }
  std::fprintf(stderr, "quv: unknown command '%s' (see 'quv --help')\n", args[0].c_str());
  return 2;
}

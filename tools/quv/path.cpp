// quv path: every path-string operation of the library from the command
// line, on Windows paths and on this system's own.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "quvutils/systemio/path.h"

namespace Quv {

namespace {

namespace Path = SystemIO::Path;

using Lines = std::vector<std::u16string>;

// The texts an operation was given, and the options of `relative`.
struct Inputs {
  // The arguments after the operation's name, in order and as UTF-16, without the options that
  // RunPath took out.
  std::vector<std::u16string> texts;
  bool from_is_file = false;
  bool to_is_file = false;

  // Does not check the index. RunPath has compared the number of texts with min_count and
  // max_count before an operation runs, so indexes below min_count are good; a later one needs a
  // look at texts.size() first. The pointer lasts as long as the string in `texts` is unchanged.
  const char16_t* operator[](size_t index) const { return texts[index].c_str(); }
  // The optional text at `index`, null when it was not given.
  const char16_t* Optional(size_t index) const { return index < texts.size() ? texts[index].c_str() : nullptr; }
};

// One row of the table that drives both the help and the lookup. `name` is matched exactly,
// `arguments` and `summary` are shown to the user, and the two counts are the inclusive range of
// texts that `run` may be given.
struct Operation {
  const char* name;
  const char* arguments;
  const char* summary;
  size_t min_count;
  size_t max_count;
  // The lines to print, or nothing when the operation failed.
  std::function<std::optional<Lines>(const Inputs&)> run;
};

// The longest path the operations take (MAX_PATH less its terminator).
constexpr size_t kLongestPath = 259;

std::u16string Bool(bool value) { return value ? u"true" : u"false"; }

// An operation on a path in place: the path afterwards.
template <typename Edit>
Operation InPlace(const char* name, const char* summary, Edit edit) {
  // The lambda keeps its own copy of `edit`, because the Operation lives on after this function
  // has returned. Whatever `edit` may return is dropped, so these operations report no failure
  // themselves.
  return {name, "PATH", summary, 1, 1, [edit](const Inputs& in) -> std::optional<Lines> {
            // A copy, since the inputs are const and RunPath still measures the original texts
            // after the run.
            std::u16string path = in.texts[0];
            edit(path);
            return Lines{path};
          }};
}

// An operation that answers a string.
template <typename Get>
Operation Text(const char* name, const char* arguments, const char* summary, size_t count, Get get) {
  // An empty string is a valid answer here and is printed as an empty line, unless RunPath finds
  // that an input was too long. `count` serves as both minimum and maximum.
  return {name, arguments, summary, count, count,
          [get](const Inputs& in) -> std::optional<Lines> { return Lines{get(in)}; }};
}

// An operation that answers a string that is empty only when it fails.
template <typename Get>
Operation Build(const char* name, const char* arguments, const char* summary, size_t min_count, size_t max_count,
                Get get) {
  return {name, arguments, summary, min_count, max_count, [get](const Inputs& in) -> std::optional<Lines> {
            std::u16string result = get(in);
            // An empty result counts as a failure only when the first text was not empty. So
            // "without-extension" given '' may print an empty line, while an empty result for
            // 'a.txt' is reported as an error.
            if (result.empty() && !in.texts[0].empty()) return std::nullopt;
            return Lines{result};
          }};
}

// An operation that fills N outputs from one path and answers whether it
// could: the outputs, one per line.
template <size_t N, typename Fill>
Operation Outputs(const char* name, const char* summary, Fill fill) {
  return {name, "PATH", summary, 1, 1, [fill](const Inputs& in) -> std::optional<Lines> {
            // The N strings must exist before the call, because `fill` writes to them by index. N
            // therefore has to match the number of outputs the lambda names: 3 for "split", which
            // uses out[0] to out[2].
            Lines lines(N);
            // On failure the lines are dropped, even if some were filled.
            if (!fill(in[0], lines)) return std::nullopt;
            return lines;
          }};
}

// A question about one path.
Operation Question(const char* name, const char* summary, bool (*ask)(const char16_t*)) {
  // Takes a plain function pointer, so the library's predicates can be named directly in the
  // table. "false" is an answer like "true" and does not change the exit status.
  return {name, "PATH", summary, 1, 1,
          [ask](const Inputs& in) -> std::optional<Lines> { return Lines{Bool(ask(in[0]))}; }};
}

const std::vector<Operation>& Operations() {
  // Built on the first call and kept until the program ends, so the reference returned stays valid
  // and the operations are set up once.
  static const std::vector<Operation> operations = {
      InPlace("add-backslash", "add a trailing separator", Path::AddBackslash),
      InPlace("remove-backslash", "remove one trailing separator (a root keeps it)", Path::RemoveBackslash),
      InPlace("remove-extension", "cut the extension", Path::RemoveExtension),
      InPlace("make-pretty", "lower a path written in capitals", Path::MakePretty),
      InPlace("quote-spaces", "quote a path that holds a space", Path::QuoteSpaces),
      InPlace("unquote-spaces", "remove the quotes around a path", Path::UnQuoteSpaces),
      {"canonicalize", "PATH", "remove '.' and '..' components", 1, 1,
       [](const Inputs& in) -> std::optional<Lines> {
         std::u16string path = in.texts[0];
         // Success is told by the return value here, not by an empty string, so the row is written
         // out instead of using InPlace.
         if (!Path::Canonicalize(path)) return std::nullopt;
         return Lines{path};
       }},
      {"append", "PATH MORE", "append MORE and canonicalize", 2, 2,
       [](const Inputs& in) -> std::optional<Lines> {
         std::u16string path = in.texts[0];
         // The path is changed in place, so a failed call must not print it: nullopt makes RunPath
         // report the failure.
         if (!Path::Append(path, in[1])) return std::nullopt;
         return Lines{path};
       }},
      {"remove-file-name", "PATH", "keep the folder; then whether that changed the path", 1, 1,
       [](const Inputs& in) -> std::optional<Lines> {
         std::u16string path = in.texts[0];
         // The result says whether the path changed, not whether the call failed. It becomes a
         // second line, and a path that had nothing to remove is still a success.
         const bool changed = Path::RemoveFileName(path);
         return Lines{path, Bool(changed)};
       }},
      {"add-extension", "PATH EXT", "append an extension, with its dot", 2, 2,
       [](const Inputs& in) -> std::optional<Lines> {
         std::u16string path = in.texts[0];
         Path::AddExtension(path, in[1]);
         return Lines{path};
       }},
      Build("without-extension", "PATH", "the path without its extension", 1, 1,
            [](const Inputs& in) { return Path::GetPathWithoutExtension(in[0]); }),
      Text("root", "PATH", "the root ('C:\\', '\\\\server\\share', '/')", 1,
           [](const Inputs& in) { return Path::GetRoot(in[0]); }),
      Text("common-prefix", "PATH PATH", "the whole components both begin with", 2,
           [](const Inputs& in) { return Path::GetCommonPrefix(in[0], in[1]); }),
      {"relative", "FROM TO [--from-file] [--to-file]", "the path from FROM to TO (folders unless told)", 2, 2,
       [](const Inputs& in) -> std::optional<Lines> {
         // The options say "is a file" while the call is given the opposite, so without options
         // both paths are passed as folders. With --from-file alone the second argument becomes
         // false and the fourth stays true.
         return Lines{Path::GetRelativePath(in[0], !in.from_is_file, in[1], !in.to_is_file)};
       }},
      Text("make-valid-file-name", "NAME", "replace \\ / : * ? < > \" | by '_'", 1,
           [](const Inputs& in) { return Path::MakeValidFileName(in.texts[0]); }),
      Text("parent-folder", "PATH", "the folder that holds the last component", 1,
           [](const Inputs& in) { return Path::GetParentFolder(in[0]); }),
      Build("replace-extension", "PATH EXT", "replace or remove (EXT '') the extension", 2, 2,
            [](const Inputs& in) { return Path::ReplaceExtension(in[0], in[1]); }),
      Build("combine", "PATH MORE [EXT]", "join MORE to PATH, then add EXT", 2, 3, [](const Inputs& in) {
        // The size is 2 or 3 here, by the counts of this row. The third text is touched only when
        // it was given, as in[2] would otherwise read past the end.
        return in.texts.size() == 3 ? Path::Combine(in[0], in[1], in[2]) : Path::Combine(in[0], in[1]);
      }),
      Build("absolute", "BASE PATH", "a relative PATH made absolute against BASE", 2, 2,
            [](const Inputs& in) { return Path::GetAbsolutePath(in[0], in[1]); }),
      Build("replace-file-name", "PATH NAME [EXT_SOURCE]", "put NAME (with EXT_SOURCE's extension) in PATH's folder",
            2, 3, [](const Inputs& in) {
              // The same choice by count as in "combine": two texts call the two-argument
              // overload, three the other.
              return in.texts.size() == 3 ? Path::ReplaceFileName(in[0], in[1], in[2])
                                          : Path::ReplaceFileName(in[0], in[1]);
            }),
      Build("replace-folder-name", "PATH FOLDER", "put PATH's file name in FOLDER", 2, 2,
            [](const Inputs& in) { return Path::ReplaceFolderName(in[0], in[1]); }),
      Text("folder-name", "PATH", "drive and folder, with the trailing separator", 1,
           [](const Inputs& in) { return Path::GetFolderName(in[0]); }),
      Text("extension", "PATH", "the extension with its dot", 1,
           [](const Inputs& in) { return Path::GetExtension(in[0]); }),
      Text("file-name", "PATH", "name and extension", 1, [](const Inputs& in) { return Path::GetFileName(in[0]); }),
      Text("file-name-without-extension", "PATH", "the name alone", 1,
           [](const Inputs& in) { return Path::GetFileNameWithoutExtension(in[0]); }),
      Outputs<2>("name-and-extension", "the name, then the extension", [](const char16_t* path, Lines& out) {
        return Path::GetFileNameAndExtension(path, out[0], out[1]);
      }),
      Outputs<3>("split", "folder name, name and extension, one per line", [](const char16_t* path, Lines& out) {
        // The number of outputs picks the overload of Path::Split: three here, two in
        // "split-file".
        return Path::Split(path, out[0], out[1], out[2]);
      }),
      Outputs<2>("split-file", "folder name, then file name",
                 [](const char16_t* path, Lines& out) { return Path::Split(path, out[0], out[1]); }),
      Outputs<2>("split-top-folder", "the first component (a root or a folder), then the rest",
                 [](const char16_t* path, Lines& out) { return Path::SplitTopFolder(path, out[0], out[1]); }),
      Question("has-extension", "whether there is an extension", Path::HasExtension),
      Question("has-folder", "whether there is a folder name", Path::HasFolder),
      Question("has-file-name", "whether there is a file name", Path::HasFileName),
      Question("is-fully-qualified", "absolute and naming a file", Path::IsFullyQualified),
      Question("is-network-path", "a network path", Path::IsNetworkPath),
      Question("is-relative", "a relative path", Path::IsRelative),
      Question("is-root", "a root alone", Path::IsRoot),
      Question("is-unc", "begins with '\\\\'", Path::IsUNC),
      Question("is-unc-server", "'\\\\server' alone", Path::IsUNCServer),
      Question("is-unc-server-share", "'\\\\server\\share' alone", Path::IsUNCServerShare),
      {"is-same-root", "PATH PATH", "whether both stand on the same root", 2, 2,
       [](const Inputs& in) -> std::optional<Lines> { return Lines{Bool(Path::IsSameRoot(in[0], in[1]))}; }},
      {"compare", "PATH PATH", "whether the canonical forms are equal (blind to case)", 2, 2,
       [](const Inputs& in) -> std::optional<Lines> { return Lines{Bool(Path::Compare(in[0], in[1]))}; }},
      {"match", "FILE PATTERNS", "whether FILE matches one of the ';'-separated patterns", 2, 2,
       [](const Inputs& in) -> std::optional<Lines> { return Lines{Bool(Path::MatchSpec(in[0], in[1]))}; }},
  };
  return operations;
}

// Lists the operations from the same table that RunPath searches, so a new row shows up in the
// help without further work. The limits named in the closing text are written by hand and have to
// follow kLongestPath if that changes.
std::string Usage() {
  std::string usage = "usage: quv path OPERATION ARGS...\n\noperations:\n";
  for (const auto& operation : Operations())
    usage += UsageLine(std::string(operation.name) + " " + operation.arguments, operation.summary, 44);
  return usage +
         "\nPaths take '\\' or '/' as separators; a path with '/' and no '\\' keeps '/'.\n"
         "A path or result past 259 characters (a split component past 255) is a failure.\n";
}

}  // namespace

// Finds the operation by name, sorts the arguments into options and texts, checks their number,
// runs the operation and prints its lines. Nothing is printed before the result has passed all
// checks, so a failure leaves no partial output.
int RunPath(Args args) {
  // The usage text is an argument of this call, so it is built on every run and the table of
  // operations with it.
  if (ShowHelp(args, Usage())) return 0;
  if (args.empty()) throw UsageError("missing the operation");
  for (const auto& operation : Operations()) {
    if (args[0] != operation.name) continue;
    // The two options are known to "relative" alone. For other operations "--from-file" is an
    // ordinary text, as a path may begin with dashes. They may stand anywhere after the name:
    // "relative a --from-file b" gives the texts a and b with from_is_file set.
    const bool relative = std::string_view(operation.name) == "relative";
    Inputs inputs;
    for (const auto& arg : args.subspan(1)) {
      if (relative && arg == "--from-file")
        inputs.from_is_file = true;
      else if (relative && arg == "--to-file")
        inputs.to_is_file = true;
      else
        inputs.texts.push_back(ToUtf16(arg));
    }
    // Must come before the run, since the operations index the texts without a check. "combine a"
    // stops here with one text where two or three are needed.
    if (inputs.texts.size() < operation.min_count || inputs.texts.size() > operation.max_count)
      throw UsageError(std::string("'path ") + operation.name + "' takes " + operation.arguments);
    std::optional<Lines> lines = operation.run(inputs);
    // The text operations answer an empty text for a path past the limit,
    // which is no answer.
    const bool too_long = std::any_of(inputs.texts.begin(), inputs.texts.end(),
                                      [](const std::u16string& text) { return text.size() > kLongestPath; });
    // Both conditions must hold. With a text of 260 UTF-16 units and nothing but empty lines the
    // answer becomes a failure; with 259 units the empty lines are printed as they are. Operations
    // that print "true" or "false" are not affected, as those lines are never empty.
    if (lines && too_long && std::all_of(lines->begin(), lines->end(), [](const auto& line) { return line.empty(); }))
      lines.reset();
    // Reached by operations that returned nullopt as well as by the reset above, so both get the
    // same message. It is a CommandError, which main turns into status 1, unlike the usage errors
    // around it.
    if (!lines)
      throw CommandError(std::string(operation.name) + " failed: the path or the result does not fit its limit");
    for (const auto& line : *lines) PrintLine(line);
    return 0;
  }
  // Reached only when no row matched, because a matching one returns or throws inside the loop.
  throw UsageError("unknown operation '" + args[0] + "'");
}

}  // namespace Quv

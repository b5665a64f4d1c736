// quv url: every URL helper of the library from the command line, and a
// view of all the parts of a URL at once.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "commands.h"
#include "json.h"
#include "quvutils/systemio/url.h"

namespace Quv {

namespace {

namespace URL = SystemIO::URL;

// The texts an operation was given, converted once.
struct Inputs {
  std::vector<std::u16string> texts;
  // Set by --keep-extra, and only for operations that accept that option.
  bool keep_extra = false;

  // Does no range check: the caller must have compared the number of texts with the operation's
  // count. The pointer holds only as long as the texts are not changed.
  const char16_t* operator[](size_t index) const { return texts[index].c_str(); }
};

// One row of the table that serves both the dispatch and the help text, so the two cannot drift
// apart.
struct Operation {
  const char* name;
  const char* arguments;
  const char* summary;
  size_t count;        // texts the operation takes
  bool takes_keep;     // accepts --keep-extra
  bool empty_is_error; // an empty result from a non-empty text is a failure
  std::function<std::u16string(const Inputs&)> run;
};

std::u16string Bool(bool value) { return value ? u"true" : u"false"; }

// The table is built on the first call and kept for later ones. A new row is enough to add an
// operation to the command and its help; "parts" is not in it, because it takes a flag of its own
// and prints many values.
const std::vector<Operation>& Operations() {
  static const std::vector<Operation> operations = {
      {"escape", "URL", "escape '%', spaces and unsafe characters before the query", 1, true, true,
       [](const Inputs& in) { return URL::Escape(in[0], in.keep_extra); }},
      {"escape-spaces", "URL", "escape spaces only (--keep-extra: not in the query)", 1, true, true,
       [](const Inputs& in) { return URL::EscapeSpaces(in[0], in.keep_extra); }},
      {"unescape", "URL", "decode %XX escapes (--keep-extra: not in the query)", 1, true, true,
       [](const Inputs& in) { return URL::Unescape(in[0], in.keep_extra); }},
      {"combine", "BASE RELATIVE", "resolve a relative URL against a base", 2, false, true,
       [](const Inputs& in) { return URL::Combine(in[0], in[1]); }},
      {"canonicalize", "URL", "the canonical form, unsafe characters escaped", 1, false, true,
       [](const Inputs& in) {
         // The library call rewrites its argument, so it gets a copy. Failure is turned into an
         // empty text, which this row's last flag makes the caller report as an error.
         std::u16string url = in.texts[0];
         return URL::Canonicalize(url) ? url : std::u16string();
       }},
      {"from-path", "PATH", "the file URL of a Windows or native path", 1, false, true,
       [](const Inputs& in) { return URL::FromFilePath(in[0]); }},
      {"to-path", "URL", "the path of a file URL", 1, false, true,
       [](const Inputs& in) { return URL::ToFilePath(in[0]); }},
      {"protocol", "URL", "the scheme, in lower case", 1, false, false,
       [](const Inputs& in) { return URL::GetProtocol(in[0]); }},
      {"host", "URL", "the host name", 1, false, false, [](const Inputs& in) { return URL::GetHostName(in[0]); }},
      {"user", "URL", "the user name", 1, false, false, [](const Inputs& in) { return URL::GetUserNameW(in[0]); }},
      {"password", "URL", "the password", 1, false, false, [](const Inputs& in) { return URL::GetPassword(in[0]); }},
      {"port", "URL", "the port number (0 when there is none)", 1, false, false,
       [](const Inputs& in) { return ToUtf16(std::to_string(URL::GetPortNumber(in[0]))); }},
      {"is-valid", "URL", "whether the text has a scheme", 1, false, false,
       [](const Inputs& in) { return Bool(URL::IsValid(in[0])); }},
      {"is-file", "URL", "whether it is a file URL", 1, false, false,
       [](const Inputs& in) { return Bool(URL::IsFilePath(in[0])); }},
      {"is-directory", "URL", "whether it ends in '/'", 1, false, false,
       [](const Inputs& in) { return Bool(URL::IsDirectory(in[0])); }},
      {"has-query", "URL", "whether it has a query", 1, false, false,
       [](const Inputs& in) { return Bool(URL::HasQuery(in[0])); }},
      {"query", "URL", "from the first '?' or '#' to the end", 1, false, false,
       [](const Inputs& in) { return URL::GetQueryString(in[0]); }},
      {"delete-query", "URL", "the URL cut off at its first '?' or '#'", 1, false, false,
       [](const Inputs& in) {
         // Works in place as well, hence the copy. An empty result is allowed here: a text that
         // starts with '?' has nothing before its query.
         std::u16string url = in.texts[0];
         URL::DeleteQueryString(url);
         return url;
       }},
      {"path", "URL", "the path as the library's own parser finds it", 1, false, false,
       [](const Inputs& in) { return URL::GetPath(in[0]); }},
      {"replace-protocol", "URL SCHEME", "the URL rebuilt with another scheme", 2, false, true,
       [](const Inputs& in) { return URL::ReplaceProtocol(in[0], in[1]); }},
  };
  return operations;
}

// Composes the help from the table, with a line for "parts" put in by hand ahead of the rows.
std::string Usage() {
  std::string usage = "usage: quv url OPERATION ARGS...\n       quv url parts URL [--json]\n\noperations:\n";
  usage += UsageLine("parts URL [--json]", "every part of the URL, one per line (or one JSON object)", 34);
  for (const auto& operation : Operations()) {
    std::string call = std::string(operation.name) + " " + operation.arguments;
    if (operation.takes_keep) call += " [--keep-extra]";
    usage += UsageLine(call, operation.summary, 34);
  }
  return usage + "\nA result that would pass 2083 characters (a path: 259) is a failure.\n";
}

void PrintField(const char* name, std::u16string_view value) {
  std::printf("%-12s %s\n", name, ToUtf8(value).c_str());
}

int RunParts(Args all_args) {
  std::vector<std::string> args;
  const bool json = TakeFlag(all_args, "--json", args);
  const std::string& text = Require(args, 0, "the URL");
  if (args.size() > 1) throw UsageError("'url parts' takes one URL");
  const std::u16string url = ToUtf16(text);
  // Points into the string above, which therefore must stay unchanged; the canonical form is made
  // in a separate copy for that reason.
  const char16_t* u = url.c_str();
  std::u16string canonical = url;
  const bool canonicalized = URL::Canonicalize(canonical);
  // Decides in both output forms whether a file path is worth asking for.
  const bool is_file = URL::IsFilePath(u);
  if (json) {
    Json out;
    // The views may refer to temporary strings. Those live until the end of the full statement, so
    // the chain must stay one statement and no view may be stored for later.
    out.BeginObject()
        .Field("url", text)
        .Field("protocol", std::u16string_view(URL::GetProtocol(u)))
        .Field("user", std::u16string_view(URL::GetUserNameW(u)))
        .Field("password", std::u16string_view(URL::GetPassword(u)))
        .Field("host", std::u16string_view(URL::GetHostName(u)))
        .Field("port", URL::GetPortNumber(u))
        .Field("path", std::u16string_view(URL::GetPath(u)))
        .Field("query", std::u16string_view(URL::GetQueryString(u)))
        .Field("valid", URL::IsValid(u))
        .Field("file", is_file)
        .Field("directory", URL::IsDirectory(u))
        .Field("has_query", URL::HasQuery(u));
    // A failed canonicalization leaves nothing reliable in the copy, so null is written in its
    // place.
    if (canonicalized)
      out.Field("canonical", std::u16string_view(canonical));
    else
      out.Field("canonical", nullptr);
    if (is_file)
      out.Field("file_path", std::u16string_view(URL::ToFilePath(u)));
    else
      out.Field("file_path", nullptr);
    out.EndObject();
    PrintJson(out);
    return 0;
  }
  PrintField("protocol", URL::GetProtocol(u));
  PrintField("user", URL::GetUserNameW(u));
  PrintField("password", URL::GetPassword(u));
  PrintField("host", URL::GetHostName(u));
  PrintField("port", ToUtf16(std::to_string(URL::GetPortNumber(u))));
  PrintField("path", URL::GetPath(u));
  PrintField("query", URL::GetQueryString(u));
  PrintField("valid", Bool(URL::IsValid(u)));
  PrintField("file", Bool(is_file));
  PrintField("directory", Bool(URL::IsDirectory(u)));
  PrintField("has-query", Bool(URL::HasQuery(u)));
  // The text form names the failure in words where the JSON form has null.
  PrintField("canonical", canonicalized ? canonical : u"(does not fit)");
  // For other URLs this line is left out altogether, while the JSON object keeps its key with
  // null.
  if (is_file) PrintField("file-path", URL::ToFilePath(u));
  return 0;
}

}  // namespace

// Looks the operation up by name, sorts its arguments into texts and options, checks their number,
// and only then runs it. "parts" is handled before the table is searched.
int RunUrl(Args args) {
  if (ShowHelp(args, Usage())) return 0;
  if (args.empty()) throw UsageError("missing the operation");
  if (args[0] == "parts") return RunParts(args.subspan(1));
  for (const auto& operation : Operations()) {
    if (args[0] != operation.name) continue;
    Inputs inputs;
    for (const auto& arg : args.subspan(1)) {
      // The option may stand before, between or after the texts. For an operation that does not
      // take it, it counts as a text: "host URL --keep-extra" has two texts instead of one and
      // ends in the usage error below.
      if (operation.takes_keep && arg == "--keep-extra")
        inputs.keep_extra = true;
      else
        inputs.texts.push_back(ToUtf16(arg));
    }
    // This check is what allows the table's functions to index the texts without looking at how
    // many there are.
    if (inputs.texts.size() != operation.count)
      throw UsageError(std::string("'url ") + operation.name + "' takes " + operation.arguments);
    const std::u16string result = operation.run(inputs);
    // An empty result is an error only for operations that must yield something and were given
    // something. So "to-path" with an empty result fails, while "host" for a URL without a host
    // prints an empty line.
    if (operation.empty_is_error && result.empty() && !inputs.texts[0].empty())
      throw CommandError(std::string(operation.name) + " failed: the result does not fit or the text is not a URL");
    PrintLine(result);
    return 0;
  }
  // Reached only when no row has the name, since a match returns or throws inside the loop.
  throw UsageError("unknown operation '" + args[0] + "'");
}

}  // namespace Quv

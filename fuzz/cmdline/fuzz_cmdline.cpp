// The command-line parser and split on any UTF-16 text: every token is a
// piece of the text, the switch table agrees with the list of occurrences,
// and split tokens are non-empty and free of delimiters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "quvutils/cmdline.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text(size / 2, u'\0');
  if (!text.empty()) std::memcpy(text.data(), data, text.size() * 2);
  const std::u16string terminated(text.c_str());

  for (const bool skipFirst : {false, true}) {
    QuvUtils::CommandLine commandLine;
    commandLine.SetCommandLine(terminated.c_str(), skipFirst);
    Require(commandLine.Get() == terminated);
    size_t searchFrom = 0;
    size_t switchTokens = 0;
    for (const auto& token : commandLine.RawParameters(false)) {
      Require(!token.empty());
      const size_t at = terminated.find(token, searchFrom);
      Require(at != std::u16string::npos);
      searchFrom = at + token.size();
      std::u16string name, parameters;
      if (QuvUtils::CommandLine::ParseSwitch(token.c_str(), name, parameters)) {
        ++switchTokens;
        if (!name.empty()) Require(commandLine.SwitchSpecified(name.c_str()));
      }
    }
    Require(commandLine.SwitchesWithParameters().size() == switchTokens);
    Require(commandLine.RawParameters(false).size() == switchTokens + commandLine.FileNames().size());
    for (const auto& name : commandLine.Switches()) Require(!commandLine.SwitchParameters(name.c_str()).empty());
  }

  // The first few units are the delimiter set, the rest the text.
  const size_t split = terminated.size() < 4 ? terminated.size() : 4;
  const std::u16string delimiters = terminated.substr(0, split);
  const std::u16string rest = terminated.substr(split);
  for (const auto& token : QuvUtils::String::Split(rest.c_str(), delimiters.c_str())) {
    Require(!token.empty());
    Require(token.find_first_of(delimiters) == std::u16string::npos);
  }
  return 0;
}

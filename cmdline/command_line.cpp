/*
 * Splits a command line into tokens and sorts them into switches with parameters and plain file
 * names. SetCommandLine cuts the text with TokenEnd and passes each token to Record, which keeps
 * it raw and then files it by what ParseSwitchView finds. The queries answer from that stored
 * state: lookups by name ignore ASCII case, while SwitchesWithParameters parses the raw tokens
 * again to keep their order and spelling.
 */
#include "quvutils/cmdline/command_line.h"

#include <algorithm>

#include "quvutils/text_view.h"

namespace QuvUtils {
namespace {

using Text::ViewOf;

constexpr char16_t kQuote = u'"';
constexpr char16_t kParameterSeparator = u':';

constexpr bool IsWhiteSpace(char16_t c) noexcept { return (c >= 9 && c <= 13) || c == 32; }

// A slash counts as well, so an unquoted path such as /tmp/a is taken as a switch named "tmp/a".
constexpr bool IsSwitchPrefix(char16_t c) noexcept { return c == u'-' || c == u'/'; }

// The platform's "C" locale folds only the ASCII capitals.
constexpr char16_t FoldToLower(char16_t c) noexcept {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

// Strips every quote at both ends, paired or not, and keeps those inside: ""a"b" becomes a"b. Text
// made only of quotes becomes empty. The result views the argument's characters.
constexpr std::u16string_view TrimQuotes(std::u16string_view text) noexcept {
  const size_t first = text.find_first_not_of(kQuote);
  if (first == std::u16string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kQuote) - first + 1);
}

// The end of the token that starts at `start` (not white space, not the
// end): white space outside quotes ends it before itself, a closing quote
// ends it behind itself.
size_t TokenEnd(std::u16string_view text, size_t start) noexcept {
  // In -o:"a b"c the closing quote ends the token, so c starts the next one. A quote never closed
  // takes the rest of the text, white space included.
  bool insideQuotes = false;
  for (size_t i = start; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == kQuote) {
      if (insideQuotes) return i + 1;
      insideQuotes = true;
    } else if (IsWhiteSpace(c) && !insideQuotes) {
      return i;
    }
  }
  return text.size();
}

// Leaves both outputs alone when it returns false. Only the first colon separates, so -o:C:\x
// gives "o" and "C:\x". The token must not view either output, as it is still read while they are
// written.
bool ParseSwitchView(std::u16string_view token, std::u16string& name, std::u16string& parameters) {
  if (token.empty() || !IsSwitchPrefix(token.front())) return false;
  std::u16string_view body = token.substr(1);
  const size_t colon = body.find(kParameterSeparator);
  if (colon == std::u16string_view::npos) {
    name.assign(body);
    parameters.clear();
  } else {
    parameters.assign(TrimQuotes(body.substr(colon + 1)));
    name.assign(body.substr(0, colon));
  }
  return true;
}

}  // namespace

bool SwitchNameLess::operator()(std::u16string_view left, std::u16string_view right) const noexcept {
  return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(),
                                      [](char16_t a, char16_t b) { return FoldToLower(a) < FoldToLower(b); });
}

void CommandLine::SetCommandLine(const char16_t* text, bool skipFirst) {
  // Parsed aside and moved in, so that an allocation failure leaves the
  // previous state whole.
  CommandLine parsed;
  // The tokens below are views into this copy, so it must not change during the loop.
  parsed.m_text.assign(ViewOf(text));
  const std::u16string_view whole = parsed.m_text;
  // Drops only the first token, usually the program's path; it stays in the stored text but
  // appears in no list.
  bool dropNext = skipFirst;
  size_t position = 0;
  while (position < whole.size()) {
    while (position < whole.size() && IsWhiteSpace(whole[position])) ++position;
    // Behind trailing white space nothing is left: TokenEnd must not be called there, and the
    // token comes out empty and is skipped.
    const size_t end = position < whole.size() ? TokenEnd(whole, position) : position;
    const std::u16string_view token = whole.substr(position, end - position);
    if (!token.empty() && !dropNext) parsed.Record(token);
    dropNext = false;
    position = end;
  }
  *this = std::move(parsed);
}

void CommandLine::Record(std::u16string_view token) {
  rawTokens_.emplace_back(token);
  std::u16string name;
  std::u16string parameters;
  if (!ParseSwitchView(token, name, parameters)) {
    fileNames_.emplace_back(TrimQuotes(token));
    return;
  }
  // A bare prefix or a prefix followed by ':' names no switch.
  if (name.empty()) return;
  // lower_bound finds the first key not less than the name; if the name is less than that key, it
  // is absent, and the same position serves as the insertion hint. An existing key keeps its first
  // spelling: -I:a /i:b gives "I" with "a" and "b".
  auto entry = m_switches.lower_bound(name);
  if (entry == m_switches.end() || m_switches.key_comp()(name, entry->first))
    entry = m_switches.emplace_hint(entry, std::move(name), std::vector<std::u16string>());
  // Added even when empty, so every stored switch has one entry per occurrence.
  entry->second.push_back(std::move(parameters));
}

bool CommandLine::ParseSwitch(const char16_t* text, std::u16string& name, std::u16string& parameters) {
  const std::u16string_view view = ViewOf(text);
  if (view.empty() || !IsSwitchPrefix(view.front())) return false;
  // A copy, since the text may be one of the outputs' own buffers.
  return ParseSwitchView(std::u16string(view), name, parameters);
}

const std::u16string& CommandLine::Get() const { return m_text; }

const std::vector<std::u16string>& CommandLine::FileNames() const { return fileNames_; }

// Each switch once, in the order of SwitchNameLess rather than of the command line.
std::vector<std::u16string> CommandLine::Switches() const {
  std::vector<std::u16string> names;
  names.reserve(m_switches.size());
  for (const auto& entry : m_switches) names.push_back(entry.first);
  return names;
}

// Repeated switches appear once per occurrence. A bare prefix, which Record leaves out of
// m_switches, is listed here with an empty name.
std::vector<std::pair<std::u16string, std::u16string>> CommandLine::SwitchesWithParameters() const {
  std::vector<std::pair<std::u16string, std::u16string>> result;
  std::u16string name;
  std::u16string parameters;
  for (const auto& token : rawTokens_)
    if (ParseSwitchView(token, name, parameters)) result.emplace_back(name, parameters);
  return result;
}

// Removes inner quotes too, unlike TrimQuotes: -o:"a b" becomes -o:a b.
std::vector<std::u16string> CommandLine::RawParameters(bool withoutQuotes) const {
  std::vector<std::u16string> tokens = rawTokens_;
  if (withoutQuotes)
    for (auto& token : tokens) std::erase(token, kQuote);
  return tokens;
}

const std::vector<std::u16string>& CommandLine::SwitchParameters(const char16_t* name) const {
  // Static, so that the reference returned for an unknown name stays valid. An empty result always
  // means the switch was not given.
  static const std::vector<std::u16string> kNoParameters;
  const auto entry = m_switches.find(ViewOf(name));
  return entry == m_switches.end() ? kNoParameters : entry->second;
}

bool CommandLine::SwitchSpecified(const char16_t* name) const {
  return m_switches.find(ViewOf(name)) != m_switches.end();
}

}  // namespace QuvUtils

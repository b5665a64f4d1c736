// The command-line parser: one text cut into tokens, sorted into switches
// with their parameter texts and plain arguments (file names).
//
// Grammar: tokens are separated by white space (codes 9 to 13 and 32). A
// double quote opens a stretch in which white space belongs to the token;
// the next double quote closes it and ends the token at once, so text right
// behind a closing quote starts a new token. An unclosed quote runs to the
// end of the text. There is no escape character: a backslash is ordinary.
// A token whose first character is '-' or '/' is a switch: its name runs up
// to the first ':', its parameter text is everything behind that colon.
//
// Switch names are compared without regard to case: both names are folded
// to lower case and then compared unit by unit. Folding is that of the
// platform's "C" locale, which changes only 'A' to 'Z'; other letters keep
// their case, so 'É' and 'é' are two different switches.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quvutils/export.h"

namespace QuvUtils {

// The read-only queries on a parsed command line. Names of switches are
// given without their prefix character; a null name is the empty name,
// which is never in the switch table.
class QUVUTILS_API ICommandLine {
 public:
  // The command line exactly as last given, first token included.
  virtual const std::u16string& Get() const = 0;
  // The plain arguments in command-line order, leading and trailing double
  // quotes removed.
  virtual const std::vector<std::u16string>& FileNames() const = 0;
  // One entry per distinct switch name, ascending without regard to case,
  // in the letter case of its first occurrence.
  virtual std::vector<std::u16string> Switches() const = 0;
  // Every switch token as (name, parameter text), duplicates included, in
  // command-line order; unlike Switches() this lists empty names too.
  virtual std::vector<std::pair<std::u16string, std::u16string>> SwitchesWithParameters() const = 0;
  // Every recorded token as cut from the text; with `withoutQuotes` every
  // double-quote character is removed wherever it stands.
  virtual std::vector<std::u16string> RawParameters(bool withoutQuotes) const = 0;
  // The parameter texts of a switch, one per occurrence (an empty text for
  // an occurrence without ':'). For an unknown name, a shared empty vector.
  virtual const std::vector<std::u16string>& SwitchParameters(const char16_t* name) const = 0;
  virtual bool SwitchSpecified(const char16_t* name) const = 0;

 protected:
  // Not deletable through the interface: the owner holds the CommandLine.
  ICommandLine() = default;
  ICommandLine(const ICommandLine&) = default;
  ICommandLine& operator=(const ICommandLine&) = default;
  ~ICommandLine() = default;
};

// Orders switch names as the switch table does: folded to lower case, then
// compared unit by unit.
struct QUVUTILS_API SwitchNameLess {
  using is_transparent = void;
  bool operator()(std::u16string_view left, std::u16string_view right) const noexcept;
};

// References returned by Get, FileNames and SwitchParameters stay valid
// until the next SetCommandLine, assignment or destruction of the object.
class QUVUTILS_API CommandLine : public ICommandLine {
 public:
  using SwitchTable = std::map<std::u16string, std::vector<std::u16string>, SwitchNameLess>;

  // Empty; the process's own command line is never read.
  CommandLine() = default;
  CommandLine(const CommandLine&) = default;
  CommandLine& operator=(const CommandLine&) = default;
  CommandLine(CommandLine&&) noexcept = default;
  CommandLine& operator=(CommandLine&&) noexcept = default;
  ~CommandLine() = default;

  // Replaces the whole state by the result of parsing `text` (null counts
  // as empty). With `skipFirst` the first token, usually the program's own
  // name, is dropped before it is recorded anywhere; Get() still has it.
  void SetCommandLine(const char16_t* text, bool skipFirst);

  // Splits one argument by the switch rule. False, outputs untouched, when
  // its first character is neither '-' nor '/'. Otherwise `name` is the
  // text behind that one prefix character up to the first ':', and
  // `parameters` what follows the colon with leading and trailing double
  // quotes removed (empty without a colon). A null text is no switch.
  static bool ParseSwitch(const char16_t* text, std::u16string& name, std::u16string& parameters);

  const std::u16string& Get() const override;
  const std::vector<std::u16string>& FileNames() const override;
  std::vector<std::u16string> Switches() const override;
  std::vector<std::pair<std::u16string, std::u16string>> SwitchesWithParameters() const override;
  std::vector<std::u16string> RawParameters(bool withoutQuotes) const override;
  const std::vector<std::u16string>& SwitchParameters(const char16_t* name) const override;
  bool SwitchSpecified(const char16_t* name) const override;

 private:
  void Record(std::u16string_view token);

  std::u16string m_text;
  std::vector<std::u16string> rawTokens_;
  std::vector<std::u16string> fileNames_;
  SwitchTable m_switches;
};

}  // namespace QuvUtils

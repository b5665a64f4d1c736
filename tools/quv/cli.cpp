/*
 * Gives the command-line tool its text conversion, help output, argument parsing and hex
 * formatting. The parsing helpers build on each other: OffsetOption uses Require to fetch a value
 * and ParseNumber to read it, and all three report bad input by throwing UsageError.
 */
#include "cli.h"

#include <charconv>
#include <cstdio>

#include "quvutils/unicode.h"

namespace Quv {

std::u16string ToUtf16(std::string_view utf8) { return QuvUtils::Unicode::Utf8ToUtf16(utf8); }

std::string ToUtf8(std::u16string_view utf16) { return QuvUtils::Unicode::Utf16ToUtf8(utf16); }

void PrintLine(std::u16string_view text) { std::printf("%s\n", ToUtf8(text).c_str()); }

bool IsHelpOption(std::string_view arg) noexcept { return arg == "--help" || arg == "-h"; }

bool ShowHelp(Args args, std::string_view usage) {
  // Help counts only as the first argument.
  if (args.empty() || !IsHelpOption(args[0])) return false;
  std::fwrite(usage.data(), 1, usage.size(), stdout);
  return true;
}

std::string UsageLine(std::string_view call, std::string_view summary, size_t width) {
  std::string line = "  ";
  line += call;
  // A call of 4 characters in a width of 10 gets 6 spaces; a longer one gets none, as the unsigned
  // difference would wrap. The single space that follows keeps the columns apart either way.
  line.append(call.size() < width ? width - call.size() : 0, ' ');
  line += ' ';
  line += summary;
  line += '\n';
  return line;
}

uint64_t OffsetOption(Args args, size_t first) {
  uint64_t offset = 0;
  for (size_t i = first; i < args.size(); ++i) {
    if (args[i] != "--offset") throw UsageError("unknown argument '" + args[i] + "'");
    // The increment steps onto the value, so the loop goes on behind it. If the option is
    // repeated, the last value wins.
    offset = ParseNumber(Require(args, ++i, "the offset after --offset"), "--offset");
  }
  return offset;
}

const std::string& Require(Args args, size_t index, std::string_view what) {
  if (index >= args.size()) throw UsageError("missing " + std::string(what));
  return args[index];
}

uint64_t ParseNumber(std::string_view text, std::string_view what) {
  std::string_view digits = text;
  int base = 10;
  if (digits.starts_with("0x") || digits.starts_with("0X")) {
    // The prefix has to go because from_chars does not accept it; "0x1F" is read as 1F in base 16
    // and gives 31.
    digits.remove_prefix(2);
    base = 16;
  }
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // This turns away a bare "0x", values beyond 64 bits, and text with a tail such as "12k".
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size())
    throw UsageError("not a number for " + std::string(what) + ": '" + std::string(text) + "'");
  return value;
}

std::string HexPreview(const void* data, size_t size, size_t limit) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const auto* bytes = static_cast<const uint8_t*>(data);
  std::string out;
  for (size_t i = 0; i < size && i < limit; ++i) {
    if (i) out.push_back(' ');
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 15]);
  }
  // Five bytes 01 to 05 with a limit of 3 give "01 02 03 ...".
  if (size > limit) out += " ...";
  return out;
}

std::string HexString(const void* data, size_t size) {
  // With the limit equal to the size no dots are added, so only the spaces need to go.
  std::string out = HexPreview(data, size, size);
  std::erase(out, ' ');
  return out;
}

bool TakeFlag(Args args, std::string_view flag, std::vector<std::string>& rest) {
  bool present = false;
  rest.clear();
  // Each occurrence of the flag is dropped, and the other arguments keep their order.
  for (const std::string& arg : args) {
    if (arg == flag)
      present = true;
    else
      rest.push_back(arg);
  }
  return present;
}

}  // namespace Quv

// Shared plumbing of the quv subcommands: argument access, printing UTF-16
// text to a UTF-8 terminal, and the error type that becomes exit status 2.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Quv {

using Args = std::span<const std::string>;

// A mistake in how quv was called: printed with the command's usage hint.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failure of the operation itself (a file that cannot be read, data that
// is not of the expected format).
class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::u16string ToUtf16(std::string_view utf8);
std::string ToUtf8(std::u16string_view utf16);

// Prints UTF-16 text as UTF-8 followed by a newline.
void PrintLine(std::u16string_view text);

// "--help" or "-h".
bool IsHelpOption(std::string_view arg) noexcept;

// Every command's first step: when its first argument asks for help, prints
// `usage` and answers true (the command then exits with 0). `quv help
// COMMAND` arrives here as `quv COMMAND --help`.
bool ShowHelp(Args args, std::string_view usage);

// One line of a usage text: two spaces, `call` padded to `width`, `summary`.
std::string UsageLine(std::string_view call, std::string_view summary, size_t width);

// The argument at `index`, or a UsageError naming what was expected.
const std::string& Require(Args args, size_t index, std::string_view what);

// The N of an "--offset N" among the arguments from `first` on, 0 without
// one; UsageError for any other argument there.
uint64_t OffsetOption(Args args, size_t first);

// Parses a decimal or 0x-prefixed number, or throws UsageError.
uint64_t ParseNumber(std::string_view text, std::string_view what);

// "0a 1b ..." for at most `limit` bytes, with "..." when cut.
std::string HexPreview(const void* data, size_t size, size_t limit = 16);

// "0a1b2c": every byte, as the --json output writes bytes.
std::string HexString(const void* data, size_t size);

// Whether `flag` is among the arguments; `rest` gets the others, in order.
bool TakeFlag(Args args, std::string_view flag, std::vector<std::string>& rest);

}  // namespace Quv

// quv error: the system's message for an error code, as the library's
// SystemIO::Error::GetMessageW gives it.
#include <cstdio>
#include <limits>
#include <string>

#include "commands.h"
#include "system_message.h"

namespace Quv {

namespace {

// Turns one argument into a 32-bit code and prints it with the system's message. A missing, extra
// or malformed argument is a UsageError; a valid number without a message is a CommandError.
constexpr char kUsage[] =
    "usage: quv error CODE\n"
    "\n"
    "Prints the code as given, in hex, and the system's message for it: a\n"
    "Win32 error code (decimal or 0x hex).\n";

}  // namespace

int RunError(Args args) {
  if (ShowHelp(args, kUsage)) return 0;
  const std::string& text = Require(args, 0, "the error code");
  if (args.size() > 1) throw UsageError("'error' takes one code");
  const uint64_t number = ParseNumber(text, "the error code");
  // ParseNumber returns 64 bits, and the cast below would silently drop the upper half:
  // 0x100000005 would be looked up as 5.
  if (number > std::numeric_limits<DWORD>::max()) throw UsageError("an error code has 32 bits: '" + text + "'");
  const auto code = static_cast<DWORD>(number);
  const std::string message = SystemMessageLine(code);
  if (message.empty()) throw CommandError("the system has no message for code " + text);
  // Repeats the code as typed, so "5" prints as "5 (0x00000005): " and the message.
  std::printf("%s (0x%08x): %s\n", text.c_str(), code, message.c_str());
  return 0;
}

}  // namespace Quv

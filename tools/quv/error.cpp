// quv error: the system's message for an error code, as the library's
// SystemIO::Error::GetMessageW gives it.
#include <cstdio>
#include <limits>
#include <string>

#include "commands.h"
#include "quvutils/systemio/error.h"

namespace quv {

namespace {

constexpr char kUsage[] =
    "usage: quv error CODE\n"
    "\n"
    "Prints the system's message for a Win32 error code (decimal or 0x hex).\n";

}  // namespace

int RunError(Args args) {
  if (!args.empty() && args[0] == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const std::string& text = Require(args, 0, "the error code");
  if (args.size() > 1) throw UsageError("'error' takes one code");
  const uint64_t number = ParseNumber(text, "the error code");
  if (number > std::numeric_limits<DWORD>::max()) throw UsageError("an error code has 32 bits: '" + text + "'");
  const auto code = static_cast<DWORD>(number);
  std::u16string message = SystemIO::Error::GetMessageW(code);
  if (message.empty()) throw CommandError("the system has no message for code " + std::to_string(code));
  // The system ends its texts with a line break of its own.
  while (!message.empty() && (message.back() == u'\n' || message.back() == u'\r')) message.pop_back();
  std::printf("%u (0x%08x): ", code, code);
  PrintLine(message);
  return 0;
}

}  // namespace quv

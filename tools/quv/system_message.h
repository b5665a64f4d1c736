// The system's message texts as one line for the terminal: the line break
// that the system ends them with is dropped.
#pragma once

#include <string>

#include "cli.h"
#include "quvutils/platform/errors.h"
#include "quvutils/systemio/error.h"

namespace quv {

inline std::string SystemMessageLine(DWORD code) {
  std::u16string message = SystemIO::Error::GetMessageW(code);
  while (!message.empty() && (message.back() == u'\n' || message.back() == u'\r')) message.pop_back();
  return ToUtf8(message);
}

// The message of a code, or "error N" for a code without one.
inline std::string ErrorLine(DWORD code) {
  const std::string message = SystemMessageLine(code);
  return message.empty() ? "error " + std::to_string(code) : message;
}

// Why the last failing call of this thread failed.
inline std::string LastErrorLine() { return ErrorLine(GetLastError()); }

}  // namespace quv

// The system's message text for an error code, as it stands: a text that
// the system ends with a line break keeps it. Codes without a message give
// the empty string.
#pragma once

#include <string>

#include "quvutils/export.h"
#include "quvutils/platform/types.h"

namespace SystemIO::Error {

QUVUTILS_API std::u16string GetMessageW(DWORD code);

// The message of the calling thread's last error code.
QUVUTILS_API std::u16string GetLastMessage();

}  // namespace SystemIO::Error

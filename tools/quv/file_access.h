// Opening the files quv is given, with the messages a user needs when that
// fails.
#pragma once

#include <cstdint>
#include <string>

#include "quvutils/streams.h"

namespace quv {

// An existing file, read-only; CommandError names the path and the reason.
QuvUtils::Stream OpenFileStream(const std::string& path);

// The stream's size in bytes; CommandError when it cannot be told.
uint64_t StreamSize(QuvUtils::Stream& stream, const std::string& path);

}  // namespace quv

// Opening the files quv is given, with the messages a user needs when that
// fails.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quvutils/streams.h"

namespace quv {

// An existing file, read-only; CommandError names the path and the reason.
QuvUtils::Stream OpenFileStream(const std::string& path);

// Why `path` could not be opened as a file, right after the call that
// failed: "it is a folder" where it is one (the system says "permission
// denied" then, even to root), else the system's message.
std::string OpenFailureReason(const std::string& path);

// Every byte of an existing file, which may be no larger than `limit`
// bytes; CommandError names the path and the reason (`what` ends the
// message for a larger file: "a property-list entry can be (4 GiB)").
std::vector<uint8_t> ReadWholeFile(const std::string& path, uint64_t limit, std::string_view what);

// Writes a new file beside `path` and renames it over `path`: a failure
// leaves an older file at `path` as it was. CommandError with the reason.
void ReplaceFileWith(const std::string& path, const std::vector<uint8_t>& bytes);

// The stream's size in bytes; CommandError when it cannot be told.
uint64_t StreamSize(QuvUtils::Stream& stream, const std::string& path);

// The path as the library's file functions hand it to the system: every
// '\' a '/'. For the few calls quv makes to the system itself.
std::string NativePath(std::string path);

}  // namespace quv

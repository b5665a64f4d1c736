#include "file_access.h"

#include <algorithm>

#include "cli.h"
#include "quvutils/platform/files.h"
#include "system_message.h"

namespace quv {

std::string OpenFailureReason(const std::string& path) {
  const std::string message = LastErrorLine();
  const DWORD attributes = GetFileAttributesW(ToUtf16(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "it is a folder";
  return message;
}

QuvUtils::Stream OpenFileStream(const std::string& path) {
  QuvUtils::Stream stream = QuvUtils::FileStream::Open(ToUtf16(path).c_str());
  if (!stream) throw CommandError("cannot open '" + path + "': " + OpenFailureReason(path));
  return stream;
}

uint64_t StreamSize(QuvUtils::Stream& stream, const std::string& path) {
  STATSTG record{};
  if (FAILED(stream->Stat(&record, STATFLAG_NONAME))) throw CommandError("cannot tell the size of '" + path + "'");
  return record.cbSize.QuadPart;
}

std::string NativePath(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

}  // namespace quv

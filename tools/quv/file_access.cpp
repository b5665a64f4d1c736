#include "file_access.h"

#include "cli.h"
#include "system_message.h"

namespace quv {

QuvUtils::Stream OpenFileStream(const std::string& path) {
  QuvUtils::Stream stream = QuvUtils::FileStream::Open(ToUtf16(path).c_str());
  if (!stream) throw CommandError("cannot open '" + path + "': " + LastErrorLine());
  return stream;
}

uint64_t StreamSize(QuvUtils::Stream& stream, const std::string& path) {
  STATSTG record{};
  if (FAILED(stream->Stat(&record, STATFLAG_NONAME))) throw CommandError("cannot tell the size of '" + path + "'");
  return record.cbSize.QuadPart;
}

}  // namespace quv

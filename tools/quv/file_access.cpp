/*
 * Opens, measures, reads and replaces files for the quv commands, turning failures into errors
 * that name the path. Reading goes from OpenFileStream through StreamSize to a loop of partial
 * reads. Writing goes through a ReplacingFile, which takes the place of the target only at
 * PutInPlace.
 */
#include "file_access.h"

#include <algorithm>

#include "cli.h"
#include "quvutils/platform/files.h"
#include "replacing_file.h"
#include "system_message.h"

namespace quv {

std::string OpenFailureReason(const std::string& path) {
  // Taken before the attribute lookup, which is a system call itself and may replace the last
  // error.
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

std::vector<uint8_t> ReadWholeFile(const std::string& path, uint64_t limit, std::string_view what) {
  QuvUtils::Stream stream = OpenFileStream(path);
  const uint64_t size = StreamSize(stream, path);
  // Checked before the buffer is allocated; a file of exactly `limit` bytes passes.
  if (size > limit)
    throw CommandError("'" + path + "' is larger than " + std::string(what));
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  // Read reads in pieces of at most 4 GiB - 1, as the stream counts.
  for (size_t done = 0; done < bytes.size();) {
    // For 5 GiB the first piece is at most 4294967295 bytes, which leaves 1073741825 for later
    // rounds.
    const auto piece = static_cast<unsigned>(std::min<size_t>(bytes.size() - done, 0xFFFFFFFFu));
    unsigned read = 0;
    // A read of 0 bytes before the expected end counts as a failure; without that the loop would
    // never finish.
    if (!stream.Read(bytes.data() + done, piece, read) || read == 0)
      throw CommandError("cannot read '" + path + "': " + LastErrorLine());
    done += read;
  }
  return bytes;
}

void ReplaceFileWith(const std::string& path, const std::vector<uint8_t>& bytes) {
  ReplacingFile file(path);
  // Empty `bytes` skip the loop, and PutInPlace still runs.
  for (size_t done = 0; done < bytes.size();) {
    const auto piece = static_cast<ULONG>(std::min<size_t>(bytes.size() - done, 0xFFFFFFFFu));
    ULONG written = 0;
    // A failed write is remembered by the file and reported by PutInPlace.
    if (FAILED(file.Stream()->Write(bytes.data() + done, piece, &written)) || written == 0) break;
    done += written;
  }
  file.PutInPlace();
}

std::string NativePath(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

}  // namespace quv

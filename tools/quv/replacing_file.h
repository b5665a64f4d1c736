// The files quv writes: a new file beside the destination, renamed over it
// once every byte has arrived. A failure on the way (a full disk, bad input
// found midway) leaves the destination as it was and removes the new file,
// and a command may read the destination while it writes.
#pragma once

#include <string>

#include "quvutils/platform/handle.h"
#include "quvutils/streams.h"

namespace Quv {

class ReplacingFile {
 public:
  // Creates the new file in the destination's folder (through a link, in
  // the folder of the file it names), with the permission bits of the file
  // it replaces. CommandError names the destination and the reason.
  explicit ReplacingFile(const std::string& destination);
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  // Removes the new file unless it was put in place.
  ~ReplacingFile();

  // Where the bytes go: a buffered stream that remembers the first write
  // that failed, for writers that do not check (the text writer).
  IStream* Stream() const { return m_checked; }

  // Writes out what is buffered, makes it durable and renames the new file
  // over the destination. CommandError with the reason when any write
  // failed, now or before; the destination is then untouched.
  void PutInPlace();

 private:
  void Discard() noexcept;

  std::string m_destination;  // as the user wrote it, for messages
  std::u16string m_target;  // the file to replace (a link resolved)
  std::u16string m_temporary;
  HANDLE m_handle = nullptr;  // owned by m_file
  QuvUtils::Stream m_file;
  QuvUtils::Stream m_checked;
};

}  // namespace Quv

// An open file: what every handle made by CreateFileW and its duplicates
// names. Positions belong to the open file; the read buffer belongs to the
// file itself and is shared by every open file on it in this process, so
// that no handle ever reads bytes that another handle has since changed.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "handle_table.h"
#include "share_mode.h"
#include "quvutils/platform/files.h"

namespace QuvUtils::Platform {

// The access rights of a handle, reduced to the two the layer checks.
inline constexpr DWORD kReadAccess = GENERIC_READ;
inline constexpr DWORD kWriteAccess = GENERIC_WRITE;
DWORD NormalizeFileAccess(DWORD access) noexcept;

class SharedFile;

// How a copy made by the system went: done (all, or to the end of the
// source), not possible between these files (what was copied stands; the
// rest is the caller's to copy), or failed with a Win32 error.
struct KernelCopy {
  enum Outcome { kDone, kUnsupported, kFailed } outcome;
  DWORD error;
};

// Reads this small are copied inline; ReadFromBuffer serves only these,
// so that the file stream's path for them makes no call at all.
inline constexpr DWORD kSmallRead = 16;

// The bytes of a file that the process has read ahead: `length` bytes of
// the file from `offset`.
struct ReadBuffer {
  std::unique_ptr<uint8_t[]> bytes;
  int64_t offset = 0;
  int64_t length = 0;
};

// What an open asks of the sharing rules (see share_mode.h).
struct OpenSharing {
  DWORD rights = 0;                 // SharingRights of the open
  DWORD share = kShareableRights;   // the share rights it grants
  int open_flags = 0;               // the flags its descriptor was opened with
};

class OpenFile final : public KernelObject {
 public:
  // Takes over the descriptor unless it answers null, with `error` set:
  // ERROR_SHARING_VIOLATION when the sharing rules refuse the open (see
  // share_mode.h), ERROR_NOT_ENOUGH_MEMORY. `delete_on_close` names the
  // file to remove when the last open file on it closes (empty for none).
  static OpenFile* Create(int descriptor, bool is_folder, const std::string& delete_on_close,
                          const OpenSharing& sharing, DWORD& error) noexcept;
  ~OpenFile() override;

  bool is_folder() const noexcept { return m_isFolder; }

  // A read served from the buffer alone, without a lock while the process
  // has one thread: the text readers' one byte at a time. False: the full
  // path has to serve it.
  bool ReadBuffered(void* out, DWORD count, DWORD& read) noexcept {
    if (!IsSingleThreaded()) return false;
    const uint8_t* from = m_cursor;
    if (static_cast<size_t>(m_limit - from) < count) return false;  // also when no window is placed
    if (count == 1) {
      *static_cast<uint8_t*>(out) = *from;
    } else if (count <= kSmallRead) {
      for (DWORD i = 0; i < count; ++i) static_cast<uint8_t*>(out)[i] = from[i];
    } else {
      std::memcpy(out, from, count);
    }
    m_cursor = from + count;
    m_position += count;
    read = count;
    return true;
  }

  // The same for one byte, the text readers' read: the shortest path.
  bool ReadOneBuffered(void* out) noexcept {
    if (!IsSingleThreaded() || m_cursor == m_limit) return false;
    *static_cast<uint8_t*>(out) = *m_cursor++;
    ++m_position;
    return true;
  }

  // The window itself, for a reader that scans it in place; ConsumeWindow
  // takes bytes off its front and must follow every ReadWindow before any
  // other call on the file. While other threads may be about, the file's
  // lock is held from the one to the other, so that the bytes scanned are
  // the file's bytes even while another handle writes to it.
  void ReadWindow(const uint8_t*& begin, const uint8_t*& end) noexcept {
    if (!IsSingleThreaded()) LockWindow();
    begin = m_cursor;
    end = m_limit;
  }
  void ConsumeWindow(size_t count) noexcept {
    m_cursor += count;
    m_position += static_cast<int64_t>(count);
    if (m_windowLock != nullptr) UnlockWindow();
  }

  // The shared file drops every window when its buffer changes.
  void ForgetWindow() noexcept { m_cursor = m_limit = nullptr; }

  // Each answers the Win32 error of a failure, or ERROR_SUCCESS.
  DWORD Read(void* buffer, DWORD count, DWORD& read) noexcept;
  DWORD Write(const void* buffer, DWORD count, DWORD& written) noexcept;
  DWORD Seek(int64_t move, DWORD method, int64_t& position) noexcept;
  DWORD SetEnd() noexcept;
  DWORD Size(int64_t& size) noexcept;
  DWORD Flush() noexcept;
  // Up to `count` bytes from this file's position to the target's, by the
  // system (copy_file_range, which clones where the file system can);
  // both positions move by what was copied.
  KernelCopy CopyTo(OpenFile& target, uint64_t count, uint64_t& copied) noexcept;

 private:
  OpenFile(int descriptor, bool is_folder, std::shared_ptr<SharedFile> shared, const OpenSharing& sharing,
           ShareLocks locks) noexcept;
  // Points the window at the position's byte when the buffer holds it.
  void PlaceWindow() noexcept;
  void LockWindow() noexcept;
  void UnlockWindow() noexcept;

  const int m_descriptor;
  const bool m_isFolder;
  int64_t m_position = 0;  // guarded by the shared file's lock
  const std::shared_ptr<SharedFile> m_shared;
  ReadBuffer& m_buffer;  // the shared file's, which lives as long as m_shared
  // The buffered bytes from the position on, [m_cursor, m_limit): what the
  // small reads take without any arithmetic on offsets. Empty when the
  // buffer does not hold the position.
  const uint8_t* m_cursor = nullptr;
  const uint8_t* m_limit = nullptr;
  // The shared file's lock while a window is out under it.
  std::mutex* m_windowLock = nullptr;
  // Its place among the opens of the file, given up when it closes.
  const OpenSharing m_sharing;
  ShareLocks m_shareLocks;
};

// A copy by the system between the files behind two handles (the source
// must be readable, the target writable); kUnsupported also when either
// handle names no file, so that the caller copies through a buffer and
// meets the handle's error there.
KernelCopy CopyBetweenHandles(HANDLE source, HANDLE target, uint64_t count, uint64_t& copied) noexcept;

// For a writer that changes a file's bytes without an open file of the
// layer (a copy onto it): the open files on it forget what they buffered.
void ForgetBufferedBytes(int descriptor) noexcept;

// ReadFile's first step, inline for the file stream: a small read that
// the handle's buffer serves at once. False: ReadFile has to serve it.
inline bool ReadFromBuffer(HANDLE handle, void* buffer, DWORD count, DWORD& read) noexcept {
  if (!IsSingleThreaded() || buffer == nullptr || count == 0 || count > kSmallRead) return false;
  const HandleEntry entry = FindHandle(handle, ObjectKind::kFile);
  return entry.object != nullptr && (entry.access & kReadAccess) != 0 &&
         As<OpenFile>(entry)->ReadBuffered(buffer, count, read);
}

// A counted reference on the open file behind a handle that may read, for
// a file stream that owns the handle: it reads through the object without
// looking the handle up each time. Null for any other handle.
inline OpenFile* PinReadableFile(HANDLE handle) noexcept {
  HandleEntry entry = FindHandle(handle, ObjectKind::kFile);
  if (entry.object == nullptr || (entry.access & kReadAccess) == 0) return nullptr;
  return static_cast<OpenFile*>(entry.TakeReference());
}

inline bool ReadFromBuffer(OpenFile& file, void* buffer, DWORD count, DWORD& read) noexcept {
  if (buffer == nullptr) return false;
  if (count == 1) {
    read = 1;
    return file.ReadOneBuffered(buffer);
  }
  return count != 0 && count <= kSmallRead && file.ReadBuffered(buffer, count, read);
}

}  // namespace QuvUtils::Platform

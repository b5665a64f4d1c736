// The platform's sharing modes: which opens of one file may stand beside
// each other. Every open that holds read, write or delete access counts,
// with the rights it holds and the share rights it grants; an open that
// holds none of the three (attributes only) neither counts nor is checked.
// A new open fails with ERROR_SHARING_VIOLATION when it asks for a right
// that an open standing withholds, or withholds a right that an open
// standing holds.
//
// Within the process the counts of the file's record decide. Between
// processes, open-file-description locks on bytes far beyond any data
// carry the same rules: one byte for each right an open holds and one for
// each share right it withholds, each held as a shared lock for as long as
// the open stands. Only processes that use this layer take them, so only
// those see each other's sharing modes.
#pragma once

#include <cstdint>

#include "quvutils/platform/files.h"

namespace QuvUtils::Platform {

// Rights and share rights alike, in the layout of the FILE_SHARE_* flags.
inline constexpr DWORD kShareableRights = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The rights an open holds for the sharing rules: reading (execution
// included), writing (appending included) and deleting, which
// FILE_FLAG_DELETE_ON_CLOSE asks for as well.
DWORD SharingRights(DWORD access, DWORD flags_and_attributes) noexcept;

// The opens of one file in this process, as the sharing rules count them.
class ShareCounts {
 public:
  bool Admits(DWORD rights, DWORD share) const noexcept;
  void Add(DWORD rights, DWORD share) noexcept;
  void Remove(DWORD rights, DWORD share) noexcept;

 private:
  uint32_t m_opens = 0;
  // Per right (read, write, delete): the opens holding it, and the opens
  // granting it to others.
  uint32_t m_holding[3] = {};
  uint32_t m_granting[3] = {};
};

// An open's locks among processes: shared locks on the open's own
// descriptor when it reads, otherwise on a second descriptor of the file
// that this object owns and closes. Closing the descriptor that holds them
// lets them go. The gate byte is taken, exclusively and only for the
// length of Take, by an open whose descriptor writes.
class ShareLocks {
 public:
  ShareLocks() noexcept = default;
  ~ShareLocks();
  ShareLocks(ShareLocks&& other) noexcept;
  ShareLocks& operator=(ShareLocks&& other) noexcept;
  ShareLocks(const ShareLocks&) = delete;
  ShareLocks& operator=(const ShareLocks&) = delete;

  // Takes the open's locks on the file behind `descriptor` (opened with
  // `open_flags`): ERROR_SUCCESS, or ERROR_SHARING_VIOLATION when an open
  // of another process stands against it (nothing is then held). A file
  // that cannot carry the locks (no `regular_file`, a file system without
  // them, an open that neither reads nor may open the file for reading)
  // is let through unlocked.
  DWORD Take(int descriptor, int open_flags, bool regular_file, DWORD rights, DWORD share) noexcept;

  // Lets the locks go at once (else they go with the descriptor).
  void Drop() noexcept;

 private:
  int m_heldOn = -1;  // the descriptor that holds the locks, or -1
  int m_own = -1;      // a descriptor of this object's own, or -1
};

}  // namespace QuvUtils::Platform

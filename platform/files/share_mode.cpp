#include "share_mode.h"

// <fcntl.h> after the layer's headers: it defines LOCK_WRITE.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <limits>
#include <string>
#include <thread>

namespace QuvUtils::Platform {

namespace {

constexpr DWORD kReadingAccess = GENERIC_READ | GENERIC_EXECUTE | GENERIC_ALL | FILE_READ_DATA | FILE_EXECUTE;
constexpr DWORD kWritingAccess = GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA;
constexpr DWORD kDeletingAccess = DELETE | GENERIC_ALL;

constexpr int kRightCount = 3;
constexpr DWORD RightBit(int index) noexcept { return DWORD{1} << index; }

// The bytes of the locks, at the very end of the largest file: the gate,
// then one byte per right held, then one per share right withheld.
constexpr off_t kGate = std::numeric_limits<off_t>::max() - 8;
constexpr off_t kHolding = kGate + 1;
constexpr off_t kWithholding = kHolding + kRightCount;
constexpr off_t kOwnBytes = 2 * kRightCount;
// About 20 ms in all.
constexpr int kGateAttempts = 200;
constexpr std::chrono::microseconds kGatePause{100};

enum class LockAnswer { kDone, kRefused, kUnsupported };

LockAnswer SetLock(int descriptor, short type, off_t start, off_t length) noexcept {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  for (;;) {
    if (::fcntl(descriptor, F_OFD_SETLK, &lock) == 0) return LockAnswer::kDone;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EACCES ? LockAnswer::kRefused : LockAnswer::kUnsupported;
  }
}

// Another open holds the gate for a few system calls. A process stopped
// while it holds it must not stop this one: after a short wait the open
// goes on without the gate, which is safe (see Take).
bool TakeGate(int descriptor) noexcept {
  for (int attempt = 0; attempt < kGateAttempts; ++attempt) {
    const LockAnswer answer = SetLock(descriptor, F_WRLCK, kGate, 1);
    if (answer != LockAnswer::kRefused) return answer == LockAnswer::kDone;
    std::this_thread::sleep_for(kGatePause);
  }
  return false;
}

// Whether another open file description holds a lock on the byte.
LockAnswer IsHeldElsewhere(int descriptor, off_t at, bool& held) noexcept {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = at;
  lock.l_len = 1;
  if (::fcntl(descriptor, F_OFD_GETLK, &lock) != 0) return LockAnswer::kUnsupported;
  held = lock.l_type != F_UNLCK;
  return LockAnswer::kDone;
}

// kRefused when an open elsewhere stands against these rights.
LockAnswer TestOthers(int descriptor, DWORD rights, DWORD share) noexcept {
  for (int index = 0; index < kRightCount; ++index) {
    const DWORD bit = RightBit(index);
    bool held = false;
    if ((rights & bit) != 0) {
      if (IsHeldElsewhere(descriptor, kWithholding + index, held) != LockAnswer::kDone) return LockAnswer::kUnsupported;
      if (held) return LockAnswer::kRefused;
    }
    if ((share & bit) == 0) {
      if (IsHeldElsewhere(descriptor, kHolding + index, held) != LockAnswer::kDone) return LockAnswer::kUnsupported;
      if (held) return LockAnswer::kRefused;
    }
  }
  return LockAnswer::kDone;
}

LockAnswer TakeOwn(int descriptor, DWORD rights, DWORD share) noexcept {
  for (int index = 0; index < kRightCount; ++index) {
    const DWORD bit = RightBit(index);
    if ((rights & bit) != 0) {
      if (const LockAnswer answer = SetLock(descriptor, F_RDLCK, kHolding + index, 1); answer != LockAnswer::kDone)
        return answer;
    }
    if ((share & bit) == 0) {
      if (const LockAnswer answer = SetLock(descriptor, F_RDLCK, kWithholding + index, 1);
          answer != LockAnswer::kDone)
        return answer;
    }
  }
  return LockAnswer::kDone;
}

void UnlockOwn(int descriptor) noexcept { SetLock(descriptor, F_UNLCK, kHolding, kOwnBytes); }

// A second open file description of the file, for shared locks that the
// first cannot take.
int Reopen(int descriptor, int access_mode) noexcept {
  const std::string path = "/proc/self/fd/" + std::to_string(descriptor);
  int reopened;
  do {
    reopened = ::open(path.c_str(), access_mode | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (reopened < 0 && errno == EINTR);
  return reopened;
}

}  // namespace

DWORD SharingRights(DWORD access, DWORD flags_and_attributes) noexcept {
  DWORD rights = 0;
  if ((access & kReadingAccess) != 0) rights |= FILE_SHARE_READ;
  if ((access & kWritingAccess) != 0) rights |= FILE_SHARE_WRITE;
  if ((access & kDeletingAccess) != 0 || (flags_and_attributes & FILE_FLAG_DELETE_ON_CLOSE) != 0)
    rights |= FILE_SHARE_DELETE;
  return rights;
}

bool ShareCounts::Admits(DWORD rights, DWORD share) const noexcept {
  if (rights == 0) return true;
  for (int index = 0; index < kRightCount; ++index) {
    const DWORD bit = RightBit(index);
    if ((rights & bit) != 0 && m_granting[index] < m_opens) return false;
    if ((share & bit) == 0 && m_holding[index] != 0) return false;
  }
  return true;
}

void ShareCounts::Add(DWORD rights, DWORD share) noexcept {
  if (rights == 0) return;
  ++m_opens;
  for (int index = 0; index < kRightCount; ++index) {
    if ((rights & RightBit(index)) != 0) ++m_holding[index];
    if ((share & RightBit(index)) != 0) ++m_granting[index];
  }
}

void ShareCounts::Remove(DWORD rights, DWORD share) noexcept {
  if (rights == 0) return;
  --m_opens;
  for (int index = 0; index < kRightCount; ++index) {
    if ((rights & RightBit(index)) != 0) --m_holding[index];
    if ((share & RightBit(index)) != 0) --m_granting[index];
  }
}

ShareLocks::~ShareLocks() {
  if (m_own >= 0) ::close(m_own);
}

ShareLocks::ShareLocks(ShareLocks&& other) noexcept : m_heldOn(other.m_heldOn), m_own(other.m_own) {
  other.m_heldOn = other.m_own = -1;
}

ShareLocks& ShareLocks::operator=(ShareLocks&& other) noexcept {
  if (this != &other) {
    if (m_own >= 0) ::close(m_own);
    m_heldOn = other.m_heldOn;
    m_own = other.m_own;
    other.m_heldOn = other.m_own = -1;
  }
  return *this;
}

void ShareLocks::Drop() noexcept {
  if (m_own >= 0) {
    ::close(m_own);
  } else if (m_heldOn >= 0) {
    UnlockOwn(m_heldOn);
  }
  m_heldOn = m_own = -1;
}

DWORD ShareLocks::Take(int descriptor, int open_flags, bool regular_file, DWORD rights, DWORD share) noexcept {
  Drop();
  if (rights == 0 || !regular_file) return ERROR_SUCCESS;

  // Shared locks need a description open for reading: the open's own, or
  // a second one for an open that does not read. The gate needs one open
  // for writing; no second one is made for it, since opening a file for
  // writing is seen by others (notifications of a write, refused
  // execution). An open without the gate still takes its bytes before it
  // looks at the others', as every open does: of two opens racing each
  // other both may be refused, never may both stand against the rules.
  const bool path_only = (open_flags & O_PATH) != 0;
  const int access_mode = open_flags & O_ACCMODE;
  const bool readable = !path_only && (access_mode == O_RDONLY || access_mode == O_RDWR);
  const bool writable = !path_only && (access_mode == O_WRONLY || access_mode == O_RDWR);
  if (readable) {
    m_heldOn = descriptor;
  } else if ((m_own = Reopen(descriptor, O_RDONLY)) >= 0) {
    m_heldOn = m_own;
  } else {
    return ERROR_SUCCESS;  // nothing can hold the locks
  }

  const bool gated = writable && TakeGate(descriptor);
  LockAnswer answer = TakeOwn(m_heldOn, rights, share);
  if (answer == LockAnswer::kDone) answer = TestOthers(m_heldOn, rights, share);
  if (gated) SetLock(descriptor, F_UNLCK, kGate, 1);
  if (answer == LockAnswer::kDone) return ERROR_SUCCESS;
  Drop();
  // A file system without these locks leaves the processes unaware of
  // each other, as without the layer.
  return answer == LockAnswer::kRefused ? ERROR_SHARING_VIOLATION : ERROR_SUCCESS;
}

}  // namespace QuvUtils::Platform

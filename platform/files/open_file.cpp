#include "open_file.h"

// <fcntl.h> after the layer's headers: it defines LOCK_WRITE.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <utility>
#include <vector>

namespace QuvUtils::Platform {

DWORD NormalizeFileAccess(DWORD access) noexcept {
  DWORD rights = 0;
  if ((access & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA)) != 0) rights |= kReadAccess;
  if ((access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0) rights |= kWriteAccess;
  return rights;
}

namespace {

// Enough for the library's one-byte text reads to touch the system once
// per 64 KiB, and for a 64 KiB copy piece to pass by the buffer.
constexpr size_t kBufferSize = 64 * 1024;

// Skipped while the process has a single thread.
class FileLock {
 public:
  explicit FileLock(std::mutex& mutex) noexcept : m_mutex(IsSingleThreaded() ? nullptr : &mutex) {
    if (m_mutex != nullptr) m_mutex->lock();
  }
  ~FileLock() {
    if (m_mutex != nullptr) m_mutex->unlock();
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  std::mutex* m_mutex;
};

ssize_t ReadAt(int descriptor, void* buffer, size_t count, int64_t offset) noexcept {
  ssize_t result;
  do {
    result = ::pread(descriptor, buffer, count, static_cast<off_t>(offset));
  } while (result < 0 && errno == EINTR);
  return result;
}

struct FileIdentity {
  dev_t device;
  ino_t inode;
  auto operator<=>(const FileIdentity&) const = default;
};

}  // namespace

// One per file that is open in this process: the read buffer and the lock
// that orders every transfer on the file.
class SharedFile {
 public:
  explicit SharedFile(FileIdentity identity) noexcept : m_identity(identity) {}
  ~SharedFile();
  SharedFile(const SharedFile&) = delete;
  SharedFile& operator=(const SharedFile&) = delete;

  static std::shared_ptr<SharedFile> For(FileIdentity identity);

  // Enters an open among the file's opens when the sharing rules let it
  // stand beside them, here and in other processes; the locks it takes
  // among processes go to `locks`.
  DWORD Admit(int descriptor, bool regular_file, const OpenSharing& sharing, ShareLocks& locks) noexcept {
    std::lock_guard lock(m_shareMutex);
    if (!m_shares.Admits(sharing.rights, sharing.share)) return ERROR_SHARING_VIOLATION;
    if (const DWORD error = locks.Take(descriptor, sharing.open_flags, regular_file, sharing.rights, sharing.share);
        error != ERROR_SUCCESS)
      return error;
    m_shares.Add(sharing.rights, sharing.share);
    return ERROR_SUCCESS;
  }
  void Leave(const OpenSharing& sharing) noexcept {
    std::lock_guard lock(m_shareMutex);
    m_shares.Remove(sharing.rights, sharing.share);
  }

  void RemoveOnLastClose(const std::string& path) {
    FileLock lock(mutex);
    if (m_deleteOnClose.empty()) m_deleteOnClose = path;
  }

  // Copies buffered bytes at `offset`; answers how many (0: not buffered).
  size_t CopyBuffered(int64_t offset, uint8_t* out, size_t count) const noexcept {
    if (offset < buffer.offset || offset >= buffer.offset + buffer.length) return 0;
    const size_t available = static_cast<size_t>(buffer.offset + buffer.length - offset);
    const size_t n = std::min(count, available);
    std::memcpy(out, buffer.bytes.get() + (offset - buffer.offset), n);
    return n;
  }

  // Every open file on this file, whose windows show buffered bytes.
  // Room first (which may fail), so that adding cannot.
  void ReserveUser() {
    FileLock lock(mutex);
    m_users.reserve(m_users.size() + 1);
  }
  void AddUser(OpenFile* user) noexcept {
    FileLock lock(mutex);
    m_users.push_back(user);
  }
  void RemoveUser(OpenFile* user) noexcept {
    FileLock lock(mutex);
    std::erase(m_users, user);
  }

  // Fills the buffer from `offset`; answers the bytes read or -1 (errno).
  ssize_t Refill(int descriptor, int64_t offset) noexcept {
    ForgetWindows();
    if (buffer.bytes == nullptr) {
      buffer.bytes.reset(new (std::nothrow) uint8_t[kBufferSize]);
      if (buffer.bytes == nullptr) {
        errno = ENOMEM;
        return -1;
      }
    }
    buffer.length = 0;
    const ssize_t result = ReadAt(descriptor, buffer.bytes.get(), kBufferSize, offset);
    if (result > 0) {
      buffer.offset = offset;
      buffer.length = result;
    }
    return result;
  }

  // Keeps buffered bytes equal to what a write just put in the file.
  void Written(int64_t offset, const uint8_t* data, size_t count) noexcept {
    if (buffer.length == 0) return;
    const int64_t begin = std::max(offset, buffer.offset);
    const int64_t end = std::min(offset + static_cast<int64_t>(count), buffer.offset + buffer.length);
    if (begin < end)
      std::memcpy(buffer.bytes.get() + (begin - buffer.offset), data + (begin - offset), static_cast<size_t>(end - begin));
  }

  // Forgets the buffer when bytes in [offset, offset + count) changed
  // without passing through it (a copy made by the system).
  void Overwritten(int64_t offset, int64_t count) noexcept {
    if (buffer.length == 0 || offset >= buffer.offset + buffer.length || offset + count <= buffer.offset) return;
    ForgetWindows();
    buffer.length = 0;
  }

  // Forgets buffered bytes at or after a new end of the file.
  void Truncated(int64_t size) noexcept {
    if (buffer.offset + buffer.length <= size) return;
    ForgetWindows();
    buffer.length = std::max<int64_t>(0, size - buffer.offset);
  }

  mutable std::mutex mutex;
  ReadBuffer buffer;  // guarded by the mutex

 private:
  void ForgetWindows() noexcept {
    for (OpenFile* user : m_users) user->ForgetWindow();
  }

  const FileIdentity m_identity;
  // Apart from the transfers' lock: opens are rare, and their locks among
  // processes may wait for another process.
  std::mutex m_shareMutex;
  ShareCounts m_shares;
  std::string m_deleteOnClose;
  std::vector<OpenFile*> m_users;
};

namespace {

// The files open in this process, so that every open file on one file
// shares its buffer.
struct Registry {
  std::mutex mutex;
  std::map<FileIdentity, std::weak_ptr<SharedFile>> files;
};

Registry& OpenFiles() {
  static Registry* registry = new Registry;  // never destroyed: handles may outlive static destructors
  return *registry;
}

}  // namespace

std::shared_ptr<SharedFile> SharedFile::For(FileIdentity identity) {
  Registry& registry = OpenFiles();
  std::lock_guard lock(registry.mutex);
  std::weak_ptr<SharedFile>& entry = registry.files[identity];
  std::shared_ptr<SharedFile> shared = entry.lock();
  if (shared == nullptr) {
    shared = std::make_shared<SharedFile>(identity);
    entry = shared;
  }
  return shared;
}

SharedFile::~SharedFile() {
  Registry& registry = OpenFiles();
  {
    std::lock_guard lock(registry.mutex);
    const auto it = registry.files.find(m_identity);
    if (it != registry.files.end() && it->second.expired()) registry.files.erase(it);
  }
  if (!m_deleteOnClose.empty()) {
    // Only if the name still names this file: it may have been moved away.
    struct stat info {};
    if (::lstat(m_deleteOnClose.c_str(), &info) == 0 && info.st_dev == m_identity.device &&
        info.st_ino == m_identity.inode)
      ::unlink(m_deleteOnClose.c_str());
  }
}

OpenFile::OpenFile(int descriptor, bool is_folder, std::shared_ptr<SharedFile> shared, const OpenSharing& sharing,
                   ShareLocks locks) noexcept
    : KernelObject(ObjectKind::kFile),
      m_descriptor(descriptor),
      m_isFolder(is_folder),
      m_shared(std::move(shared)),
      m_buffer(m_shared->buffer),
      m_sharing(sharing),
      m_shareLocks(std::move(locks)) {}

OpenFile* OpenFile::Create(int descriptor, bool is_folder, const std::string& delete_on_close,
                           const OpenSharing& sharing, DWORD& error) noexcept {
  error = ERROR_NOT_ENOUGH_MEMORY;
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) return nullptr;
  try {
    std::shared_ptr<SharedFile> shared = SharedFile::For(FileIdentity{info.st_dev, info.st_ino});
    shared->ReserveUser();
    ShareLocks locks;
    if (const DWORD refused = shared->Admit(descriptor, S_ISREG(info.st_mode), sharing, locks); refused != ERROR_SUCCESS) {
      error = refused;
      return nullptr;
    }
    OpenFile* file = nullptr;
    try {
      if (!delete_on_close.empty()) shared->RemoveOnLastClose(delete_on_close);
      file = new OpenFile(descriptor, is_folder, shared, sharing, std::move(locks));
    } catch (const std::bad_alloc&) {
      shared->Leave(sharing);
      return nullptr;
    }
    {
      // An open that emptied the file leaves the other open files nothing
      // of the old bytes to read.
      FileLock lock(shared->mutex);
      shared->Truncated(info.st_size);
    }
    shared->AddUser(file);
    error = ERROR_SUCCESS;
    return file;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

OpenFile::~OpenFile() {
  m_shared->RemoveUser(this);
  m_shared->Leave(m_sharing);
  ::close(m_descriptor);
}

void OpenFile::PlaceWindow() noexcept {
  const int64_t at = m_position - m_buffer.offset;
  if (m_buffer.bytes != nullptr && at >= 0 && at < m_buffer.length) {
    m_cursor = m_buffer.bytes.get() + at;
    m_limit = m_buffer.bytes.get() + m_buffer.length;
  } else {
    ForgetWindow();
  }
}

void OpenFile::LockWindow() noexcept {
  m_shared->mutex.lock();
  m_windowLock = &m_shared->mutex;
}

void OpenFile::UnlockWindow() noexcept {
  std::exchange(m_windowLock, nullptr)->unlock();
}

DWORD OpenFile::Read(void* buffer, DWORD count, DWORD& read) noexcept {
  auto* out = static_cast<uint8_t*>(buffer);
  FileLock lock(m_shared->mutex);
  const int64_t start = m_position;
  size_t done = 0;
  while (done < count) {
    if (const size_t n = m_shared->CopyBuffered(m_position, out + done, count - done); n != 0) {
      done += n;
      m_position += static_cast<int64_t>(n);
      continue;
    }
    const size_t remaining = count - done;
    // Large reads go straight to the caller: copying them twice gains nothing.
    const ssize_t result = remaining >= kBufferSize ? ReadAt(m_descriptor, out + done, remaining, m_position)
                                                    : m_shared->Refill(m_descriptor, m_position);
    if (result < 0) {
      const int error = errno;
      m_position = start;
      PlaceWindow();
      return Win32ErrorFromErrno(error);
    }
    if (result == 0) break;
    if (remaining >= kBufferSize) {
      done += static_cast<size_t>(result);
      m_position += result;
    }
  }
  read = static_cast<DWORD>(done);
  PlaceWindow();
  return ERROR_SUCCESS;
}

namespace {

// Both files' locks, in one order whatever the order of the files, or one
// lock when both are the same file; none while the process has one thread.
class PairLock {
 public:
  PairLock(std::mutex& first, std::mutex& second) noexcept {
    if (IsSingleThreaded()) return;
    if (&first == &second) {
      first.lock();
      m_first = &first;
      return;
    }
    std::lock(first, second);
    m_first = &first;
    m_second = &second;
  }
  ~PairLock() {
    if (m_first != nullptr) m_first->unlock();
    if (m_second != nullptr) m_second->unlock();
  }
  PairLock(const PairLock&) = delete;
  PairLock& operator=(const PairLock&) = delete;

 private:
  std::mutex* m_first = nullptr;
  std::mutex* m_second = nullptr;
};

// The errors that say only that the system will not copy between these
// two files (another file system on an old kernel, a file system or file
// kind without support, overlapping ranges of one file).
bool MeansUnsupported(int error) noexcept {
  return error == EXDEV || error == ENOSYS || error == EOPNOTSUPP || error == EINVAL || error == ETXTBSY;
}

}  // namespace

KernelCopy OpenFile::CopyTo(OpenFile& target, uint64_t count, uint64_t& copied) noexcept {
  copied = 0;
  PairLock lock(m_shared->mutex, target.m_shared->mutex);
  const int64_t target_start = target.m_position;
  KernelCopy outcome{KernelCopy::kDone, ERROR_SUCCESS};
  while (copied < count) {
    off64_t from = m_position, to = target.m_position;
    // One call moves at most this much; where the file system shares
    // extents, the system clones each piece instead of copying it.
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(count - copied, size_t{1} << 30));
    const ssize_t result = ::copy_file_range(m_descriptor, &from, target.m_descriptor, &to, piece, 0);
    if (result < 0) {
      if (errno == EINTR) continue;
      outcome = MeansUnsupported(errno) ? KernelCopy{KernelCopy::kUnsupported, ERROR_SUCCESS}
                                        : KernelCopy{KernelCopy::kFailed, Win32ErrorFromErrno(errno)};
      break;
    }
    if (result == 0) break;  // the end of the source
    copied += static_cast<uint64_t>(result);
    m_position += result;
    target.m_position += result;
  }
  target.m_shared->Overwritten(target_start, static_cast<int64_t>(copied));
  PlaceWindow();
  target.PlaceWindow();
  return outcome;
}

DWORD OpenFile::Write(const void* buffer, DWORD count, DWORD& written) noexcept {
  const auto* data = static_cast<const uint8_t*>(buffer);
  FileLock lock(m_shared->mutex);
  size_t done = 0;
  DWORD error = ERROR_SUCCESS;
  while (done < count) {
    const ssize_t result = ::pwrite(m_descriptor, data + done, count - done, static_cast<off_t>(m_position + done));
    if (result < 0) {
      if (errno == EINTR) continue;
      error = Win32ErrorFromErrno(errno);
      break;
    }
    if (result == 0) {
      error = ERROR_DISK_FULL;
      break;
    }
    done += static_cast<size_t>(result);
  }
  m_shared->Written(m_position, data, done);
  m_position += static_cast<int64_t>(done);
  PlaceWindow();
  written = static_cast<DWORD>(done);
  return error;
}

DWORD OpenFile::Seek(int64_t move, DWORD method, int64_t& position) noexcept {
  FileLock lock(m_shared->mutex);
  int64_t base = 0;
  switch (method) {
    case FILE_BEGIN:
      break;
    case FILE_CURRENT:
      base = m_position;
      break;
    case FILE_END: {
      struct stat info {};
      if (::fstat(m_descriptor, &info) != 0) return Win32ErrorFromErrno(errno);
      base = info.st_size;
      break;
    }
    default:
      return ERROR_INVALID_PARAMETER;
  }
  int64_t target = 0;
  if (__builtin_add_overflow(base, move, &target)) return move < 0 ? ERROR_NEGATIVE_SEEK : ERROR_INVALID_PARAMETER;
  if (target < 0) return ERROR_NEGATIVE_SEEK;
  if (target > std::numeric_limits<off_t>::max()) return ERROR_INVALID_PARAMETER;
  m_position = target;
  position = target;
  PlaceWindow();
  return ERROR_SUCCESS;
}

DWORD OpenFile::SetEnd() noexcept {
  FileLock lock(m_shared->mutex);
  int result;
  do {
    result = ::ftruncate(m_descriptor, static_cast<off_t>(m_position));
  } while (result != 0 && errno == EINTR);
  if (result != 0) return Win32ErrorFromErrno(errno);
  m_shared->Truncated(m_position);
  return ERROR_SUCCESS;
}

DWORD OpenFile::Size(int64_t& size) noexcept {
  struct stat info {};
  if (::fstat(m_descriptor, &info) != 0) return Win32ErrorFromErrno(errno);
  size = m_isFolder ? 0 : info.st_size;
  return ERROR_SUCCESS;
}

DWORD OpenFile::Flush() noexcept {
  if (::fsync(m_descriptor) != 0 && errno != EINVAL) return Win32ErrorFromErrno(errno);
  return ERROR_SUCCESS;
}

}  // namespace QuvUtils::Platform

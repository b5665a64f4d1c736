#include "replacing_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>

#include "cli.h"
#include "file_access.h"
#include "quvutils/platform/errors.h"
#include "quvutils/platform/files.h"
#include "system_message.h"

namespace Quv {
namespace {

// Passes writes on and remembers the first one that failed or fell short,
// with the reason the system gave.
class CheckedWrites : public QuvUtils::StreamBase {
 public:
  static QuvUtils::Stream Create(QuvUtils::Stream inner) { return {new CheckedWrites(std::move(inner)), false}; }

  HRESULT Write(const void* buffer, ULONG count, ULONG* written) override {
    ULONG done = 0;
    const HRESULT status = m_inner->Write(buffer, count, &done);
    if ((FAILED(status) || done != count) && m_failure.empty())
      m_failure = FAILED(status) ? LastErrorLine() : "the system wrote fewer bytes than asked";
    if (written != nullptr) *written = done;
    return status;
  }
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
    return m_inner->Seek(move, origin, position);
  }
  HRESULT Commit(DWORD flags) override { return m_inner->Commit(flags); }
  HRESULT Stat(STATSTG* record, DWORD flags) override { return m_inner->Stat(record, flags); }

  // Empty while every write succeeded.
  const std::string& Failure() const { return m_failure; }

 private:
  explicit CheckedWrites(QuvUtils::Stream inner) : m_inner(std::move(inner)) {}

  QuvUtils::Stream m_inner;
  std::string m_failure;
};

CheckedWrites& Checker(const QuvUtils::Stream& stream) { return *static_cast<CheckedWrites*>(stream.operator->()); }

// The file a destination stands for: the file a link names, so that the
// link stays a link; the destination itself when it does not exist yet.
std::string ResolveLinks(const std::string& native) {
  struct stat entry {};
  if (::lstat(native.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode)) return native;
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(native.c_str(), nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : native;
}

}  // namespace

ReplacingFile::ReplacingFile(const std::string& destination) : m_destination(destination) {
  const std::string target = ResolveLinks(NativePath(destination));
  m_target = ToUtf16(target);
  const DWORD attributes = GetFileAttributesW(m_target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    throw CommandError("cannot write '" + destination + "': it is a folder");
  // The library refuses to replace a read-only file, as the platform does;
  // better said before anything is written.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
    throw CommandError("cannot write '" + destination + "': it is read-only");

  // A name no one else uses, tried until one is free.
  for (unsigned attempt = 0; m_handle == nullptr; ++attempt) {
    m_temporary = ToUtf16(target + ".quv-" + std::to_string(::getpid()) + "-" + std::to_string(attempt));
    const HANDLE handle = CreateFileW(m_temporary.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      m_handle = handle;
    } else if (GetLastError() != ERROR_FILE_EXISTS || attempt == 100) {
      throw CommandError("cannot create '" + destination + "': " + LastErrorLine());
    }
  }
  m_file = QuvUtils::FileStream::CreateEx(m_handle, true, m_temporary.c_str());
  if (!m_file) {
    ::unlink(ToUtf8(m_temporary).c_str());
    throw CommandError("cannot create '" + destination + "': out of memory");
  }
  // A private file stays private once replaced.
  struct stat old {};
  if (::stat(target.c_str(), &old) == 0 && ::chmod(ToUtf8(m_temporary).c_str(), old.st_mode & 07777) != 0) {
    Discard();
    throw CommandError("cannot give '" + destination + "' the permissions of the file it replaces");
  }
  m_checked = CheckedWrites::Create(QuvUtils::BufferedStream::Create(m_file));
  if (!m_checked) {
    Discard();
    throw CommandError("cannot create '" + destination + "': out of memory");
  }
}

ReplacingFile::~ReplacingFile() {
  if (m_file) Discard();
}

void ReplacingFile::Discard() noexcept {
  m_checked.Release();
  m_file.Release();
  // Natively: the layer would refuse a file whose permissions say read-only.
  ::unlink(ToUtf8(m_temporary).c_str());
}

void ReplacingFile::PutInPlace() {
  std::string failure = Checker(m_checked).Failure();
  if (failure.empty() && FAILED(m_checked->Commit(STGC_DEFAULT))) failure = LastErrorLine();
  if (failure.empty() && !FlushFileBuffers(m_handle)) failure = LastErrorLine();
  if (!failure.empty()) {
    Discard();
    throw CommandError("cannot write '" + m_destination + "': " + failure);
  }
  m_checked.Release();
  m_file.Release();
  if (!MoveFileExW(m_temporary.c_str(), m_target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    const std::string reason = LastErrorLine();
    ::unlink(ToUtf8(m_temporary).c_str());
    throw CommandError("cannot replace '" + m_destination + "': " + reason);
  }
}

}  // namespace Quv

// An open file: what every handle made by CreateFileW and its duplicates
// names. Positions belong to the open file; the read buffer belongs to the
// file itself and is shared by every open file on it in this process, so
// that no handle ever reads bytes that another handle has since changed.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/handle_table.h"
#include "quvutils/platform/files.h"

namespace QuvUtils::Platform {

// The access rights of a handle, reduced to the two the layer checks.
inline constexpr DWORD kReadAccess = GENERIC_READ;
inline constexpr DWORD kWriteAccess = GENERIC_WRITE;
DWORD NormalizeFileAccess(DWORD access) noexcept;

class SharedFile;

class OpenFile final : public KernelObject {
 public:
  // Takes over the descriptor unless it answers null (no memory);
  // `delete_on_close` names the file to remove when the last open file on
  // it closes (empty for none).
  static OpenFile* Create(int descriptor, bool is_folder, const std::string& delete_on_close) noexcept;
  ~OpenFile() override;

  bool is_folder() const noexcept { return is_folder_; }

  // Each answers the Win32 error of a failure, or ERROR_SUCCESS.
  DWORD Read(void* buffer, DWORD count, DWORD& read) noexcept;
  DWORD Write(const void* buffer, DWORD count, DWORD& written) noexcept;
  DWORD Seek(int64_t move, DWORD method, int64_t& position) noexcept;
  DWORD SetEnd() noexcept;
  DWORD Size(int64_t& size) noexcept;
  DWORD Flush() noexcept;

 private:
  OpenFile(int descriptor, bool is_folder, std::shared_ptr<SharedFile> shared) noexcept;

  const int descriptor_;
  const bool is_folder_;
  int64_t position_ = 0;  // guarded by the shared file's lock
  const std::shared_ptr<SharedFile> shared_;
};

}  // namespace QuvUtils::Platform

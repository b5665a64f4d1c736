#include "quvutils/systemio/folder.h"

#include <optional>
#include <random>
#include <string>

#include "platform/files/internal.h"
#include "quvutils/platform/files.h"
#include "quvutils/systemio/path_system.h"
#include "systemio/folder_walk.h"

namespace SystemIO::Folder {

using Detail::OrEmpty;
using Detail::WithoutTrailingSeparator;

namespace {

constexpr char16_t kWriteProbeName[] = u"$tmp$file.tmp";
// Fresh names tried when the probe's own name is taken; each is free with
// near certainty, so a few suffice.
constexpr int kFreshProbeAttempts = 8;

bool IsNameTaken(DWORD error) noexcept { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

// Creates the file only if nothing bears its name, and removes it again on
// closing: an entry that is already there is never opened, so never lost.
bool CreateAndRemoveProbe(const std::u16string& path) {
  const HANDLE probe = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return false;
  CloseHandle(probe);
  return true;
}

bool IsWritableWithFreshProbe(const std::u16string& folder) {
  std::random_device source;
  std::uniform_int_distribution<UINT> numbers(1, 0xFFFF);
  for (int attempt = 0; attempt < kFreshProbeAttempts; ++attempt) {
    const std::u16string name = Path::GetTempFileNameW(folder.c_str(), Path::kDefaultTempPrefix, numbers(source));
    if (name.empty()) return false;
    if (CreateAndRemoveProbe(name)) return true;
    if (!IsNameTaken(GetLastError())) return false;
  }
  return false;
}

}  // namespace

bool IsEmpty(const char16_t* path) { return PathIsDirectoryEmptyW(OrEmpty(path)) != FALSE; }

bool Create(const char16_t* path) {
  return CreateDirectoryW(WithoutTrailingSeparator(path).c_str(), nullptr) != FALSE;
}

bool Delete(const char16_t* path) { return RemoveDirectoryW(WithoutTrailingSeparator(path).c_str()) != FALSE; }

bool Exists(const char16_t* path) {
  const DWORD attributes = GetFileAttributesW(WithoutTrailingSeparator(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && Detail::IsFolderEntry(attributes);
}

bool EnsureExists(const char16_t* path, bool& created) {
  const std::u16string folder = WithoutTrailingSeparator(path);
  const int result = SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  if (result == static_cast<int>(ERROR_SUCCESS)) {
    created = true;
    return true;
  }
  // The system reports the last level as there whatever it is; a file in
  // its place is no folder.
  if (result == static_cast<int>(ERROR_ALREADY_EXISTS) && Exists(folder.c_str())) {
    created = false;
    return true;
  }
  SetLastError(static_cast<DWORD>(result));
  return false;
}

bool EnsureExists(const char16_t* path) {
  bool created = false;
  return EnsureExists(path, created);
}

bool DeleteRecursive(const char16_t* path, bool clear_read_only) {
  const std::u16string folder = OrEmpty(path);
  // An empty path would name the current folder's entries: nothing a caller
  // means to delete by passing no path.
  if (folder.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  const std::optional<std::string> native = QuvUtils::Platform::ToNativePath(folder.c_str());
  if (!native) return false;
  // A path that is no folder, or a link to one, is not emptied: the removal
  // below then fails as the platform fails it, or takes the link alone.
  if (QuvUtils::Platform::EmptyFolderTree(*native, clear_read_only) == QuvUtils::Platform::TreeEmptying::kFailed)
    return false;
  return Delete(folder.c_str());
}

bool IsWritable(const char16_t* path) {
  const std::u16string folder = OrEmpty(path);
  const std::u16string probe = Detail::JoinEntry(folder, kWriteProbeName);
  if (CreateAndRemoveProbe(probe)) return true;
  return IsNameTaken(GetLastError()) && IsWritableWithFreshProbe(folder);
}

std::vector<std::u16string> GetSubFolders(const char16_t* path, bool full_paths) {
  const std::u16string folder = OrEmpty(path);
  std::vector<std::u16string> folders;
  Detail::ForEachEntry(folder, [&](const WIN32_FIND_DATAW& entry) {
    if (!Detail::IsFolderEntry(entry.dwFileAttributes)) return true;
    std::u16string joined = Detail::JoinEntry(folder, entry.cFileName);
    if (joined.empty()) return true;  // a name no path can reach
    folders.push_back(full_paths ? std::move(joined) : std::u16string(entry.cFileName));
    return true;
  });
  return folders;
}

}  // namespace SystemIO::Folder

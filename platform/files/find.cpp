// <fcntl.h> after the layer's headers: it defines LOCK_WRITE.
#include "descriptor.h"
#include "handle_table.h"
#include "native_path.h"
#include "tree_walk.h"
#include "quvutils/platform/files.h"
#include "quvutils/platform/shell_path.h"
#include "quvutils/unicode.h"

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <new>
#include <string>
#include <vector>

using namespace QuvUtils::Platform;

namespace {

// Searches one folder for a name or wildcard pattern and hands out the matches through a handle.
// FindFirstFileW splits the pattern at its last separator, collects and sorts the matches, stores
// them in a Search and reports the first. FindNextFileW reports one more entry per call from that
// stored list, so attributes and sizes are those read at the start. FindClose takes the handle out
// of the table and releases the Search.
struct FoundEntry {
  std::u16string name;
  EntryInfo info;
};

// A search: the entries are read and sorted when it starts, so that it
// reports a stable list whatever changes in the folder meanwhile.
class Search final : public KernelObject {
 public:
  explicit Search(std::vector<FoundEntry> entries) noexcept
      : KernelObject(ObjectKind::kSearch), m_entries(std::move(entries)) {}

  // The lock covers m_next, so threads sharing a handle get different entries. The pointer stays
  // valid as long as the Search does, because m_entries is not changed after construction.
  const FoundEntry* Next() noexcept {
    std::lock_guard lock(m_mutex);
    return m_next < m_entries.size() ? &m_entries[m_next++] : nullptr;
  }

 private:
  std::mutex m_mutex;
  std::vector<FoundEntry> m_entries;
  size_t m_next = 0;
};

void Fill(const FoundEntry& entry, WIN32_FIND_DATAW& data) noexcept {
  // Zeroing everything first also supplies the terminator for cFileName, since the copy below
  // writes at most MAX_PATH - 1 units and cuts longer names.
  data = WIN32_FIND_DATAW{};
  data.dwFileAttributes = entry.info.attributes;
  data.ftCreationTime = entry.info.creation;
  data.ftLastAccessTime = entry.info.last_access;
  data.ftLastWriteTime = entry.info.last_write;
  // A size of 5368709120 bytes (0x140000000) is split into high 1 and low 1073741824.
  data.nFileSizeHigh = static_cast<DWORD>(entry.info.size >> 32);
  data.nFileSizeLow = static_cast<DWORD>(entry.info.size);
  data.dwReserved0 = entry.info.is_link ? IO_REPARSE_TAG_SYMLINK : 0;
  const size_t length = std::min<size_t>(entry.name.size(), MAX_PATH - 1);
  std::char_traits<char16_t>::copy(data.cFileName, entry.name.data(), length);
}

bool HasWildcards(std::u16string_view spec) noexcept { return spec.find_first_of(u"*?") != std::u16string_view::npos; }

// A missing folder gets its own error, distinct from the ERROR_FILE_NOT_FOUND of a folder without
// a match.
DWORD FolderOpenError(int error) noexcept {
  if (error == ENOENT) return ERROR_PATH_NOT_FOUND;
  if (error == ENOTDIR) return ERROR_INVALID_NAME;
  return Win32ErrorFromErrno(error);
}

// The entries of the folder whose names match, or a Win32 error.
DWORD Collect(const std::string& folder, std::u16string_view spec, std::vector<FoundEntry>& found) {
  const std::u16string pattern(spec);
  if (!HasWildcards(spec)) {
    // A plain name finds that entry itself.
    const UniqueDescriptor folder_descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder_descriptor.valid()) return FolderOpenError(errno);
    // The name reported is the caller's spelling, not one read back from the folder.
    FoundEntry item{pattern, {}};
    const int error = DescribeEntry(folder_descriptor.get(), QuvUtils::Unicode::Utf16ToUtf8(spec).c_str(), item.info);
    if (error == ENOENT) return ERROR_FILE_NOT_FOUND;
    if (error != 0) return Win32ErrorFromErrno(error);
    found.push_back(std::move(item));
    return ERROR_SUCCESS;
  }
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return FolderOpenError(errno);
  while (const dirent* entry = ::readdir(listing)) {
    std::u16string name = FromNativePath(entry->d_name);
    // "." and ".." get no special treatment here; they are matched like other names.
    if (PathMatchSpecExW(name.c_str(), pattern.c_str(), 0) != S_OK) continue;
    FoundEntry item{std::move(name), {}};
    // An entry that vanished since the folder was read is not reported.
    if (DescribeEntry(::dirfd(listing), entry->d_name, item.info) == 0) found.push_back(std::move(item));
  }
  ::closedir(listing);
  return found.empty() ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
}

HANDLE FailSearch(DWORD error) noexcept {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

}  // namespace

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) noexcept {
  if (data == nullptr) return FailSearch(ERROR_INVALID_PARAMETER);
  try {
    const std::u16string_view text = pattern == nullptr ? std::u16string_view() : std::u16string_view(pattern);
    if (text.empty()) return FailSearch(ERROR_PATH_NOT_FOUND);
    // For "logs\*.txt" the separator is at 4, giving folder "logs" and spec "*.txt". A bare
    // "*.txt" searches ".", and "logs\" fails because its spec is empty.
    const size_t separator = text.find_last_of(u"\\/");
    const std::u16string_view spec = separator == std::u16string_view::npos ? text : text.substr(separator + 1);
    if (spec.empty()) return FailSearch(ERROR_FILE_NOT_FOUND);
    std::u16string_view folder_text = u".";
    if (separator == 0) {
      folder_text = u"/";
    } else if (separator != std::u16string_view::npos) {
      folder_text = text.substr(0, separator);
    }
    const std::optional<std::string> folder = ToNativePath(folder_text);
    if (!folder) return INVALID_HANDLE_VALUE;

    std::vector<FoundEntry> entries;
    if (const DWORD error = Collect(*folder, spec, entries); error != ERROR_SUCCESS) return FailSearch(error);
    // readdir promises no order, so sorting gives callers a defined one.
    std::sort(entries.begin(), entries.end(),
              [](const FoundEntry& a, const FoundEntry& b) { return ListedBefore(a.name, b.name); });
    auto* search = new Search(std::move(entries));
    // Next() cannot be null here, because Collect succeeds only with at least one entry.
    Fill(*search->Next(), *data);
    HANDLE handle = InsertHandle(search, 0);
    // InsertHandle signals failure with null, but callers of this function test for
    // INVALID_HANDLE_VALUE.
    return handle == nullptr ? INVALID_HANDLE_VALUE : handle;
  } catch (const std::bad_alloc&) {
    return FailSearch(ERROR_NOT_ENOUGH_MEMORY);
  }
}

BOOL FindNextFileW(HANDLE search, LPWIN32_FIND_DATAW data) noexcept {
  const HandleEntry entry = LookupHandle(search, ObjectKind::kSearch);
  if (entry.object == nullptr) return FALSE;
  if (data == nullptr) return FailWith(ERROR_INVALID_PARAMETER);
  const FoundEntry* next = As<Search>(entry)->Next();
  // m_next stays at the end, so further calls give the same answer and leave data untouched.
  if (next == nullptr) return FailWith(ERROR_NO_MORE_FILES);
  Fill(*next, *data);
  return TRUE;
}

BOOL FindClose(HANDLE search) noexcept {
  KernelObject* removed = RemoveHandle(search, ObjectKind::kSearch);
  if (removed == nullptr) return FALSE;
  removed->Release();
  return TRUE;
}

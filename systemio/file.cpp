#include "quvutils/systemio/file.h"

#include "quvutils/platform/files.h"
#include "quvutils/platform/shell_path.h"
#include "systemio/folder_walk.h"

namespace SystemIO::File {

using Detail::OrEmpty;

namespace {

bool ReadStandardInformation(const char16_t* path, WIN32_FILE_ATTRIBUTE_DATA& data) {
  return GetFileAttributesExW(OrEmpty(path), GetFileExInfoStandard, &data) != FALSE;
}

bool Matches(const char16_t* name, const char16_t* patterns) {
  return PathMatchSpecExW(name, patterns, PMSF_MULTIPLE) == S_OK;
}

void FindIn(std::u16string_view folder, const char16_t* patterns, std::vector<std::u16string>& files,
            bool recursive) {
  Detail::ForEachEntry(folder, [&](const WIN32_FIND_DATAW& entry) {
    const bool is_folder = Detail::IsFolderEntry(entry.dwFileAttributes);
    // Links to folders are not walked: that alone keeps a cycle of links
    // from being walked forever.
    const bool walk = is_folder && recursive && !Detail::IsLink(entry.dwFileAttributes);
    const bool list = !is_folder && Matches(entry.cFileName, patterns);
    if (!walk && !list) return true;
    std::u16string path = Detail::JoinEntry(folder, entry.cFileName);
    if (path.empty()) return true;  // a name no path can reach
    if (walk)
      FindIn(path, patterns, files, recursive);
    else
      files.push_back(std::move(path));
    return true;
  });
}

}  // namespace

bool Copy(const char16_t* source, const char16_t* target) {
  return CopyFileW(OrEmpty(source), OrEmpty(target), FALSE) != FALSE;
}

bool Move(const char16_t* source, const char16_t* target) {
  return MoveFileExW(OrEmpty(source), OrEmpty(target), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) != FALSE;
}

bool Rename(const char16_t* source, const char16_t* target) {
  return MoveFileW(OrEmpty(source), OrEmpty(target)) != FALSE;
}

bool Replace(const char16_t* replacement, const char16_t* file_to_replace, const char16_t* backup) {
  return ReplaceFileW(OrEmpty(file_to_replace), OrEmpty(replacement), backup, REPLACEFILE_IGNORE_MERGE_ERRORS,
                      nullptr, nullptr) != FALSE;
}

bool Delete(const char16_t* path) { return DeleteFileW(OrEmpty(path)) != FALSE; }

bool Exists(const char16_t* path) {
  const DWORD attributes = GetFileAttributesW(OrEmpty(path));
  return attributes != INVALID_FILE_ATTRIBUTES && !Detail::IsFolderEntry(attributes);
}

int64_t GetSize(const char16_t* path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!ReadStandardInformation(path, data)) return -1;
  return static_cast<int64_t>(static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow);
}

FILETIME GetLastWriteTime(const char16_t* path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!ReadStandardInformation(path, data)) return FILETIME{0, 0};
  return data.ftLastWriteTime;
}

void Find(const char16_t* folder, const char16_t* patterns, std::vector<std::u16string>& files, bool recursive) {
  FindIn(OrEmpty(folder), OrEmpty(patterns), files, recursive);
}

}  // namespace SystemIO::File

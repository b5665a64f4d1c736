/*
 * Wraps the platform's file calls in functions that take a null path as an empty one and report
 * failure through their result. The two Find overloads share FindIn, which lists either one folder
 * or a whole tree and applies the same pattern test in both cases. Paths found are appended to the
 * caller's vector, which is not cleared first; entries that cannot be given a path go to a
 * separate list with an error code.
 */
#include "quvutils/systemio/file.h"

#include <optional>
#include <string>
#include <vector>

#include "quvutils/platform/files.h"
#include "quvutils/platform/shell_path.h"
#include "platform/files/internal.h"
#include "systemio/folder_walk.h"

namespace SystemIO::File {

using Detail::OrEmpty;

namespace {

bool ReadStandardInformation(const char16_t* path, WIN32_FILE_ATTRIBUTE_DATA& data) {
  return GetFileAttributesExW(OrEmpty(path), GetFileExInfoStandard, &data) != FALSE;
}

bool Matches(const char16_t* name, const char16_t* patterns) {
  // Several patterns are separated by semicolons, as in "*.txt;*.md". A mismatch is reported as
  // S_FALSE, which is a success code, so the test must be for S_OK itself.
  return PathMatchSpecExW(name, patterns, PMSF_MULTIPLE) == S_OK;
}

// The path of an entry met by the walk: the folder the caller gave joined
// with each folder name on the way down, then the entry's name. Empty when
// a name holds a '\\'.
std::u16string PathOf(std::u16string_view root, const std::vector<std::u16string>& folders, const std::u16string* name) {
  std::u16string path(root);
  for (const std::u16string& folder : folders) {
    path = Detail::JoinEntry(path, folder.c_str());
    // Going on from an empty path would join the next name as if no folder came before it, giving
    // a wrong relative path.
    if (path.empty()) return path;
  }
  return name != nullptr ? Detail::JoinEntry(path, name->c_str()) : path;
}

void FindIn(std::u16string_view folder, const char16_t* patterns, std::vector<std::u16string>& files,
            bool recursive, std::vector<Unlisted>& unlisted) {
  if (!recursive) {
    Detail::ForEachEntry(folder, [&](const WIN32_FIND_DATAW& entry) {
      // Answering true means "go on", for skipped entries as well; false would end the listing at
      // the first one.
      if (Detail::IsFolderEntry(entry.dwFileAttributes) || !Matches(entry.cFileName, patterns)) return true;
      std::u16string path = Detail::JoinEntry(folder, entry.cFileName);
      if (path.empty()) {
        // JoinEntry refuses such a name, so the text for the report is put together by hand.
        unlisted.push_back({std::u16string(folder) + u'/' + entry.cFileName, ERROR_INVALID_NAME});
      } else {
        files.push_back(std::move(path));
      }
      return true;
    });
    return;
  }
  const std::optional<std::string> native = QuvUtils::Platform::ToNativePath(folder);
  if (!native) return;
  // Links to folders are not walked: that alone keeps a cycle of links
  // from being walked forever.
  QuvUtils::Platform::WalkFolderTree(
      *native,
      [&](const std::vector<std::u16string>& folders, const QuvUtils::Platform::WalkedEntry& entry) {
        const bool is_folder = Detail::IsFolderEntry(entry.info.attributes);
        // Folders are entered whatever their name, so "*.txt" also finds files below "docs". A
        // link to a folder is neither entered nor listed, while a link to a file is treated like a
        // file.
        const bool walk = is_folder && !entry.info.is_link;
        if (!walk && (is_folder || !Matches(entry.name.c_str(), patterns))) return false;
        std::u16string path = PathOf(folder, folders, &entry.name);
        if (path.empty()) {
          unlisted.push_back({PathOf(folder, folders, nullptr) + u'/' + entry.name, ERROR_INVALID_NAME});
          // A folder that cannot be named is not entered, because nothing below it could be given
          // a path either.
          return false;
        }
        if (!walk) files.push_back(std::move(path));
        return walk;
      },
      [&](const std::vector<std::u16string>& folders, DWORD error) {
        // When `folders` is empty, the path reported is that of the starting folder.
        unlisted.push_back({PathOf(folder, folders, nullptr), error});
      });
}

}  // namespace

bool Copy(const char16_t* source, const char16_t* target) {
  // FALSE lets the copy overwrite an existing target.
  return CopyFileW(OrEmpty(source), OrEmpty(target), FALSE) != FALSE;
}

bool Move(const char16_t* source, const char16_t* target) {
  // Replaces an existing target file and falls back to copying and deleting when the target is on
  // another volume.
  return MoveFileExW(OrEmpty(source), OrEmpty(target), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) != FALSE;
}

bool Rename(const char16_t* source, const char16_t* target) {
  // Unlike Move, this fails when the target already exists.
  return MoveFileW(OrEmpty(source), OrEmpty(target)) != FALSE;
}

bool Replace(const char16_t* replacement, const char16_t* file_to_replace, const char16_t* backup) {
  // The platform takes the file to be replaced first, the reverse of this function's order.
  // `backup` is passed on even when null, which means that no backup is kept.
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
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  // High 1 and low 5 give 4294967301. Failure is -1, so that it differs from an empty file's 0.
  return static_cast<int64_t>(static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow);
}

FILETIME GetLastWriteTime(const char16_t* path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  // A zero time stands for failure.
  if (!ReadStandardInformation(path, data)) return FILETIME{0, 0};
  return data.ftLastWriteTime;
}

void Find(const char16_t* folder, const char16_t* patterns, std::vector<std::u16string>& files, bool recursive) {
  std::vector<Unlisted> unlisted;
  // This overload drops the list of unlisted entries, so its caller cannot tell that a search was
  // incomplete.
  FindIn(OrEmpty(folder), OrEmpty(patterns), files, recursive, unlisted);
}

void Find(const char16_t* folder, const char16_t* patterns, std::vector<std::u16string>& files, bool recursive,
          std::vector<Unlisted>& unlisted) {
  FindIn(OrEmpty(folder), OrEmpty(patterns), files, recursive, unlisted);
}

}  // namespace SystemIO::File

#include "quvutils/systemio/path_system.h"

#include "platform/files/internal.h"
#include "quvutils/platform/files.h"
#include "quvutils/systemio/folder.h"
#include "quvutils/systemio/path.h"
#include "systemio/folder_walk.h"

namespace SystemIO::Path {

using Detail::OrEmpty;
using Detail::WithoutTrailingSeparator;

namespace {

using PathBuffer = char16_t[MAX_PATH];

// Names that another process may take between our choosing one and making
// the folder; so many clashes in a row mean something else is wrong.
constexpr int kTempFolderAttempts = 64;

// A system answer of the GetTempPathW kind: the length stored, or the size
// it would need (which never fits), or 0 on failure.
std::u16string StoredText(const char16_t* buffer, DWORD answer) {
  if (answer == 0 || answer >= MAX_PATH) return {};
  return std::u16string(buffer, answer);
}

std::u16string WithTrailingSeparator(std::u16string path) {
  if (!path.empty()) AddBackslash(path);
  return path;
}

}  // namespace

bool Exists(const char16_t* path) {
  return GetFileAttributesW(WithoutTrailingSeparator(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolder(const char16_t* path) { return PathIsDirectoryW(WithoutTrailingSeparator(path).c_str()) != FALSE; }

bool IsFile(const char16_t* path) {
  const DWORD attributes = GetFileAttributesW(WithoutTrailingSeparator(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !Detail::IsFolderEntry(attributes);
}

std::u16string GetTempFolder() {
  PathBuffer buffer{};
  return WithTrailingSeparator(StoredText(buffer, GetTempPathW(MAX_PATH, buffer)));
}

std::u16string GetCurrentFolder() {
  PathBuffer buffer{};
  return WithTrailingSeparator(StoredText(buffer, GetCurrentDirectoryW(MAX_PATH, buffer)));
}

std::u16string GetProcessFileName() {
  PathBuffer buffer{};
  // A name that fills the whole buffer has been cut.
  return StoredText(buffer, GetModuleFileNameW(nullptr, buffer, MAX_PATH));
}

std::u16string GetSpecialFolder(int32_t csidl) {
  char16_t buffer[MAX_PATH + 1] = {};
  if (!SHGetSpecialFolderPathW(nullptr, buffer, csidl, FALSE)) return {};
  if (!Folder::Exists(buffer)) return {};
  return buffer;
}

std::u16string ExpandEnvStrings(const char16_t* text) {
  PathBuffer buffer{};
  const DWORD needed = ExpandEnvironmentStringsW(OrEmpty(text), buffer, MAX_PATH);
  // The answer counts the terminator; anything larger than the buffer was
  // not stored.
  if (needed == 0 || needed > MAX_PATH) return {};
  return buffer;
}

std::u16string UnExpandEnvStrings(const char16_t* path) {
  PathBuffer buffer{};
  if (!PathUnExpandEnvStringsW(OrEmpty(path), buffer, MAX_PATH)) return {};
  return buffer;
}

std::u16string GetTempFileNameW(const char16_t* folder, const char16_t* prefix, UINT unique) {
  const char16_t* chosen_prefix = prefix != nullptr && *prefix != 0 ? prefix : kDefaultTempPrefix;
  PathBuffer buffer{};
  if (::GetTempFileNameW(OrEmpty(folder), chosen_prefix, unique, buffer) == 0) return {};
  // With no number of its own (the system looks at the low 16 bits only)
  // the system made the file to reserve its name; the caller asked for a
  // name only.
  if ((unique & 0xFFFFu) == 0) DeleteFileW(buffer);
  return buffer;
}

std::u16string GetTempFileNameW(const char16_t* prefix, UINT unique) {
  return GetTempFileNameW(GetTempFolder().c_str(), prefix, unique);
}

std::u16string GetTempFileNameW(const char16_t* folder) { return GetTempFileNameW(folder, nullptr, 0); }

std::u16string GetTempFileNameW() { return GetTempFileNameW(GetTempFolder().c_str(), nullptr, 0); }

std::u16string CreateNewTempFolder() {
  for (int attempt = 0; attempt < kTempFolderAttempts; ++attempt) {
    const std::u16string name = GetTempFileNameW();
    // No name means the temporary folder is missing or cannot be written:
    // asking again would never end.
    if (name.empty()) return {};
    // A name taken in the meantime belongs to someone else: take another.
    if (QuvUtils::Platform::CreateOwnerOnlyDirectory(name.c_str())) return WithTrailingSeparator(name);
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return {};
  }
  return {};
}

}  // namespace SystemIO::Path

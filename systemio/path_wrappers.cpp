// The path operations that hand a path to one platform function.
#include "quvutils/platform/shell_path.h"
#include "quvutils/systemio/path.h"
#include "systemio/path_buffer.h"

namespace SystemIO::Path {

using Detail::EditInPlace;
using Detail::PathBuffer;
using Detail::ViewOf;

namespace {

// A null argument reaches the platform as an empty string, so the queries below need no null check
// of their own.
const char16_t* OrEmpty(const char16_t* text) noexcept { return text ? text : u""; }

}  // namespace

// PathAddBackslashW leaves a text that already ends in a backslash alone, so a repeated call
// changes nothing.
void AddBackslash(std::u16string& path) {
  EditInPlace(path, [](char16_t* buffer) { PathAddBackslashW(buffer); });
}

void RemoveBackslash(std::u16string& path) {
  EditInPlace(path, [](char16_t* buffer) { PathRemoveBackslashW(buffer); });
}

void RemoveExtension(std::u16string& path) { EditInPlace(path, PathRemoveExtensionW); }

void MakePretty(std::u16string& path) { EditInPlace(path, PathMakePrettyW); }

void QuoteSpaces(std::u16string& path) { EditInPlace(path, PathQuoteSpacesW); }

void UnQuoteSpaces(std::u16string& path) { EditInPlace(path, PathUnquoteSpacesW); }

// The result is built in a separate buffer and copied back only on success, so a failed call
// leaves `path` as it was. 'C:\a\..\b' becomes 'C:\b'.
bool Canonicalize(std::u16string& path) {
  PathBuffer canonical;
  if (!PathCanonicalizeW(canonical.data(), path.c_str())) return false;
  path = canonical.str();
  return true;
}

// Joins through a buffer and stores the result last: whenever the answer is false, `path` still
// holds its old text.
bool Append(std::u16string& path, const char16_t* more) {
  // An empty path takes the addition exactly as given, without PathAppendW.
  if (path.empty()) {
    const std::u16string_view added = ViewOf(more);
    // One unit stays free for the terminator: 259 units are accepted, 260 are refused.
    if (added.size() >= MAX_PATH) return false;
    path = added;
    return true;
  }
  PathBuffer buffer;
  if (!buffer.Assign(path) || !PathAppendW(buffer.data(), OrEmpty(more))) return false;
  path = buffer.str();
  return true;
}

// Works on a copy, so the caller's text is not changed. A path that the buffer does not accept
// gives the empty string.
std::u16string GetPathWithoutExtension(const char16_t* path) {
  PathBuffer buffer;
  if (!buffer.Assign(ViewOf(path))) return {};
  PathRemoveExtensionW(buffer.data());
  return buffer.str();
}

// 'C:\a\b' gives 'C:\'. A path without a root makes PathStripToRootW fail and gives the empty
// string.
std::u16string GetRoot(const char16_t* path) {
  PathBuffer buffer;
  if (!buffer.Assign(ViewOf(path)) || !PathStripToRootW(buffer.data())) return {};
  return buffer.str();
}

std::u16string GetCommonPrefix(const char16_t* first, const char16_t* second) {
  PathBuffer prefix;
  if (PathCommonPrefixW(OrEmpty(first), OrEmpty(second), prefix.data()) == 0) return {};
  return prefix.str();
}

// The two flags matter because the platform judges by them, not by the disk, whether the last name
// is a folder. From 'C:\a\b' to 'C:\a\c' the answer is '..\c' when `from` is a folder, but '.\c'
// when it is a file.
std::u16string GetRelativePath(const char16_t* from, bool from_is_folder, const char16_t* to, bool to_is_folder) {
  auto attributes = [](bool folder) { return folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL; };
  PathBuffer relative;
  // Paths on different drives have no relative form. The target then comes back unchanged, so the
  // caller still gets a usable path.
  if (!PathRelativePathToW(relative.data(), OrEmpty(from), attributes(from_is_folder), OrEmpty(to),
                           attributes(to_is_folder)) ||
      relative.data()[0] == 0)
    return std::u16string(ViewOf(to));
  return relative.str();
}

std::u16string GetRelativePath(const char16_t* from, const char16_t* to) {
  return GetRelativePath(from, true, to, true);
}

bool IsNetworkPath(const char16_t* path) { return PathIsNetworkPathW(OrEmpty(path)); }
bool IsRelative(const char16_t* path) { return PathIsRelativeW(OrEmpty(path)); }
bool IsRoot(const char16_t* path) { return PathIsRootW(OrEmpty(path)); }
bool IsSameRoot(const char16_t* first, const char16_t* second) {
  return PathIsSameRootW(OrEmpty(first), OrEmpty(second));
}
bool IsUNC(const char16_t* path) { return PathIsUNCW(OrEmpty(path)); }
bool IsUNCServer(const char16_t* path) { return PathIsUNCServerW(OrEmpty(path)); }
bool IsUNCServerShare(const char16_t* path) { return PathIsUNCServerShareW(OrEmpty(path)); }
bool MatchSpec(const char16_t* file, const char16_t* pattern) {
  return PathMatchSpecW(OrEmpty(file), OrEmpty(pattern));
}

}  // namespace SystemIO::Path

// The path operations on the split rule, and SplitTopFolder.
#include "quvutils/platform/shell_path.h"
#include "quvutils/systemio/path.h"
#include "systemio/path_buffer.h"
#include "systemio/path_parts.h"

namespace SystemIO::Path {

namespace Detail {

bool SplitInto(const char16_t* path, unsigned wanted, Parts& parts) {
  char16_t drive[_MAX_DRIVE];
  char16_t folder[_MAX_DIR];
  char16_t name[_MAX_FNAME];
  char16_t extension[_MAX_EXT];
  // The platform function accepts an unwanted component only as a null buffer together with size
  // 0; one without the other is an error. The two lambdas test the same bit, which keeps each pair
  // consistent.
  auto buffer = [wanted](unsigned part, char16_t* units) { return (wanted & part) ? units : nullptr; };
  auto size = [wanted](unsigned part, size_t units) { return (wanted & part) ? units : size_t{0}; };
  if (_wsplitpath_s(path ? path : u"", buffer(kDrive, drive), size(kDrive, _MAX_DRIVE), buffer(kFolder, folder),
                    size(kFolder, _MAX_DIR), buffer(kName, name), size(kName, _MAX_FNAME),
                    buffer(kExtension, extension), size(kExtension, _MAX_EXT)) != 0)
    return false;
  // Copying starts only after the whole split has succeeded, so a failure leaves `parts` as it
  // was.
  if (wanted & kDrive) parts.drive = drive;
  if (wanted & kFolder) parts.folder = folder;
  if (wanted & kName) parts.name = name;
  if (wanted & kExtension) parts.extension = extension;
  return true;
}

}  // namespace Detail

using Detail::Parts;
using Detail::SplitInto;
using enum Detail::Want;

std::u16string GetFolderName(const char16_t* path) {
  Parts parts;
  // A failed split looks like an empty folder here. Code that rebuilds a path calls SplitInto
  // directly to tell the two apart.
  if (!SplitInto(path, kDrive | kFolder, parts)) return {};
  return parts.drive + parts.folder;
}

std::u16string GetExtension(const char16_t* path) {
  Parts parts;
  if (!SplitInto(path, kExtension, parts)) return {};
  // The extension includes its dot: "a.txt" gives ".txt".
  return parts.extension;
}

std::u16string GetFileName(const char16_t* path) {
  Parts parts;
  if (!SplitInto(path, kName | kExtension, parts)) return {};
  return parts.name + parts.extension;
}

std::u16string GetFileNameWithoutExtension(const char16_t* path) {
  Parts parts;
  if (!SplitInto(path, kName, parts)) return {};
  return parts.name;
}

bool GetFileNameAndExtension(const char16_t* path, std::u16string& name, std::u16string& extension) {
  Parts parts;
  // On failure both outputs keep their former values.
  if (!SplitInto(path, kName | kExtension, parts)) return false;
  name = std::move(parts.name);
  extension = std::move(parts.extension);
  return true;
}

bool Split(const char16_t* path, std::u16string& folder, std::u16string& name, std::u16string& extension) {
  Parts parts;
  // All four components are asked for, so a single over-long one fails the whole split and leaves
  // the outputs untouched.
  if (!SplitInto(path, kAll, parts)) return false;
  folder = parts.drive + parts.folder;
  name = std::move(parts.name);
  extension = std::move(parts.extension);
  return true;
}

bool Split(const char16_t* path, std::u16string& folder, std::u16string& file_name) {
  Parts parts;
  if (!SplitInto(path, kAll, parts)) return false;
  folder = parts.drive + parts.folder;
  file_name = parts.name + parts.extension;
  return true;
}

// Moves folders from the end of `top` to the front of `rest` until `top` is a root or a single
// name. "C:\a\b\c.txt" starts as "C:\a\b" and "c.txt", passes through "C:\a" and "b\c.txt", and
// ends as "C:\" and "a\b\c.txt". The relative "a\b\c.txt" ends as "a" and "b\c.txt". On failure
// `top` is empty and `rest` holds the whole path.
bool SplitTopFolder(const char16_t* path, std::u16string& top, std::u16string& rest) {
  rest = Detail::ViewOf(path);
  top.clear();
  // Split writes to `rest`, so it reads from this copy, which also serves to restore `rest` if a
  // later join fails.
  const std::u16string whole = rest;
  if (!Split(whole.c_str(), top, rest)) return false;
  // A bare file name has no top folder, and a root has nothing above it to walk.
  if (top.empty() || PathIsRootW(whole.c_str())) return true;
  RemoveBackslash(top);
  // A native path ('/' and no '\') is joined with '/', which Append keeps
  // only when the text it appends to already holds one.
  const bool native = whole.find(u'\\') == whole.npos && whole.find(u'/') != whole.npos;
  // Walk up one folder per pass. A drive-relative top ('C:') is no root and
  // splits into itself: the walk ends with the first pass that changes
  // nothing.
  while (!PathIsRootW(top.c_str())) {
    std::u16string folder;
    std::u16string file_name;
    // An empty folder means that `top` is down to its first name, as with "a".
    if (!Split(top.c_str(), folder, file_name) || folder.empty()) break;
    const std::u16string before = top;
    std::u16string joined = file_name;
    // For "a/b/c.txt" this makes "b/" before "c.txt" is appended. With an empty `rest` nothing
    // follows, so no separator is added.
    if (native && !joined.empty() && !rest.empty()) joined += u'/';
    if (!Append(joined, rest.c_str())) {
      top.clear();
      rest = whole;
      return false;
    }
    top = std::move(folder);
    rest = std::move(joined);
    RemoveBackslash(top);
    if (top == before) break;
  }
  return true;
}

}  // namespace SystemIO::Path

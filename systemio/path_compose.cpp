// The path operations that the library builds from the others: names,
// extensions, folders, joins and comparisons.
#include <algorithm>

#include "platform/shell/internal.h"
#include "quvutils/platform/shell_path.h"
#include "quvutils/systemio/path.h"
#include "systemio/path_buffer.h"
#include "systemio/path_parts.h"

namespace SystemIO::Path {

using Detail::PathBuffer;
using Detail::Parts;
using Detail::SplitInto;
using enum Detail::Want;
using Detail::ViewOf;

namespace {

// Combine, with its failure told apart from an empty result.
bool TryCombine(const char16_t* first, const char16_t* second, std::u16string& out) {
  // `out` already holds `first` when Append fails, so callers must discard it on false; they
  // return an empty string instead.
  out = ViewOf(first);
  return Append(out, second ? second : u"");
}

// The parts of a path that the operations rebuilding a path take from it:
// false when the split rule fails for a part they take, so that no part of
// the path is silently dropped. Only the parts taken are asked for.
bool FolderOf(const char16_t* path, std::u16string& folder) {
  Parts parts;
  if (!SplitInto(path, kDrive | kFolder, parts)) return false;
  // The drive keeps its colon and the folder its last separator: "C:\a\b.txt" gives "C:\a\".
  folder = parts.drive + parts.folder;
  return true;
}

bool FileNameOf(const char16_t* path, std::u16string& file_name) {
  Parts parts;
  if (!SplitInto(path, kName | kExtension, parts)) return false;
  file_name = parts.name + parts.extension;
  return true;
}

}  // namespace

bool RemoveFileName(std::u16string& path) {
  const std::u16string original = path;
  PathBuffer buffer;
  if (!buffer.Assign(path) || !PathRemoveFileSpecW(buffer.data())) return false;
  PathAddBackslashW(buffer.data());
  path = buffer.str();
  // Success means that the text changed. "C:\a\b.txt" is cut to "C:\a" and becomes "C:\a\", which
  // is true. "C:\a\" loses its separator and gets it back, which is false although the platform
  // call succeeded. A path too long for the buffer is left alone.
  return path != original;
}

std::u16string MakeValidFileName(const std::u16string& name) {
  std::u16string valid = name;
  constexpr std::u16string_view kInvalid = u"\\/:*?<>\"|";
  // Replaces one character by one, so the length stays the same: "a:b?.txt" becomes "a_b_.txt".
  std::replace_if(valid.begin(), valid.end(), [&](char16_t c) { return kInvalid.find(c) != kInvalid.npos; }, u'_');
  return valid;
}

std::u16string GetParentFolder(const char16_t* path) {
  std::u16string copy(ViewOf(path));
  // With its last separator left on, "C:\a\b\" would count as its own folder; without it the
  // result is "C:\a\".
  RemoveBackslash(copy);
  return GetFolderName(copy.c_str());
}

// These three tests also answer false when the split fails, since the getters return an empty
// string for that too.
bool HasExtension(const char16_t* path) { return !GetExtension(path).empty(); }
bool HasFolder(const char16_t* path) { return !GetFolderName(path).empty(); }
bool HasFileName(const char16_t* path) { return !GetFileName(path).empty(); }

// A file name is required as well, so "C:\a\" does not pass even though it is absolute.
bool IsFullyQualified(const char16_t* path) { return !IsRelative(path) && HasFileName(path); }

bool Compare(const char16_t* first, const char16_t* second) {
  auto normal = [](const char16_t* text) {
    std::u16string copy(ViewOf(text));
    Canonicalize(copy);
    RemoveBackslash(copy);
    return copy;
  };
  const std::u16string a = normal(first);
  const std::u16string b = normal(second);
  // The comparison ignores case and one trailing separator, so "C:\Docs\" equals "c:\docs".
  // Passing both end iterators makes a difference in length count, so a mere prefix does not
  // match.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), QuvUtils::ShellPath::EqualNoCase);
}

bool AddExtension(std::u16string& path, const char16_t* extension) {
  const std::u16string_view added = ViewOf(extension);
  if (added.empty()) return true;
  // Both "txt" and ".txt" turn "a" into "a.txt". An extension already present is kept: "a.txt"
  // with "bak" becomes "a.txt.bak".
  if (added.front() != u'.') path += u'.';
  path += added;
  return true;
}

std::u16string ReplaceExtension(const char16_t* path, const char16_t* extension) {
  // The argument may be a whole file name, a dotted extension or a bare one: "b.md", ".md" and
  // "md" all yield ".md". Null or empty text removes the extension of `path`.
  std::u16string replacement = GetExtension(extension);
  if (replacement.empty() && !ViewOf(extension).empty()) replacement = u"." + std::u16string(ViewOf(extension));
  PathBuffer buffer;
  if (!buffer.Assign(ViewOf(path))) return {};
  if (replacement.empty())
    PathRemoveExtensionW(buffer.data());
  else if (!PathRenameExtensionW(buffer.data(), replacement.c_str()))
    return {};
  return buffer.str();
}

std::u16string Combine(const char16_t* first, const char16_t* second) {
  std::u16string combined;
  if (!TryCombine(first, second, combined)) return {};
  return combined;
}

std::u16string Combine(const char16_t* first, const char16_t* second, const char16_t* extension) {
  std::u16string combined;
  if (!TryCombine(first, second, combined)) return {};
  AddExtension(combined, extension);
  return combined;
}

std::u16string GetAbsolutePath(const char16_t* base, const char16_t* path) {
  // A path that is already absolute is returned as written, without being canonicalized.
  if (!IsRelative(path)) return std::u16string(ViewOf(path));
  std::u16string absolute;
  if (!TryCombine(base, path, absolute) || !Canonicalize(absolute)) return {};
  return absolute;
}

std::u16string ReplaceFileName(const char16_t* path, const char16_t* name) {
  std::u16string folder;
  std::u16string file_name;
  // Only the last component of `name` is used: "C:\a\x.txt" with "D:\q\y.md" gives "C:\a\y.md". If
  // either split fails the result is empty, so no half-built path gets out.
  if (!FolderOf(path, folder) || !FileNameOf(name, file_name)) return {};
  return Combine(folder.c_str(), file_name.c_str());
}

std::u16string ReplaceFileName(const char16_t* path, const char16_t* name_source, const char16_t* extension_source) {
  Parts name;
  Parts extension;
  if (!SplitInto(name_source, kName, name) || !SplitInto(extension_source, kExtension, extension)) return {};
  // The split leaves the dot on the extension, so no second one is added. "y.txt" as name source
  // and "z.md" as extension source make "y.md", which then replaces the file name of `path`.
  AddExtension(name.name, extension.extension.c_str());
  return ReplaceFileName(path, name.name.c_str());
}

std::u16string ReplaceFolderName(const char16_t* path, const char16_t* folder) {
  std::u16string file_name;
  if (!FileNameOf(path, file_name)) return {};
  // A path that ends in a separator has no file name to carry over, so the new folder is returned
  // with a separator of its own: "C:\a\" with "D:\b" gives "D:\b\".
  if (file_name.empty()) {
    std::u16string result(ViewOf(folder));
    AddBackslash(result);
    return result;
  }
  return Combine(folder, file_name.c_str());
}

}  // namespace SystemIO::Path

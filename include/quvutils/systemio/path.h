// Path strings: taking Windows paths apart, putting them together and
// rewriting them, on their text alone (nothing here asks the file system).
//
// Vocabulary: the folder name is the drive and the folder part with its
// trailing separator ('C:\a\' for 'C:\a\b.txt'); the file name is name and
// extension ('b.txt'); the extension runs from its dot ('.txt').
//
// Separators: '\' and '/'. A path written with '/' and no '\' is native and
// keeps '/' where a separator is added ('/tmp/x' and 'a' combine to
// '/tmp/x/a'); a leading '/' makes it absolute.
//
// Limits: paths have at most 259 characters (MAX_PATH with the terminator);
// the split rule takes components of at most 255 characters (the drive 2),
// and an operation asks it only for the components it uses. An operation
// whose input or result passes a limit fails: it answers false or an empty
// string and leaves its in/out path and outputs unchanged. It never answers
// a cut text. Two append text without any limit: AddExtension, and so the
// extension step of the three-argument Combine, whose result may pass 259
// characters. A null text counts as an empty path.
#pragma once

#include <string>

#include "quvutils/export.h"

namespace SystemIO::Path {

// --- In place ------------------------------------------------------------------

// Adds a separator unless the path is empty or ends in one.
QUVUTILS_API void AddBackslash(std::u16string& path);
// Removes one trailing separator; a root such as 'C:\' keeps it.
QUVUTILS_API void RemoveBackslash(std::u16string& path);
QUVUTILS_API void RemoveExtension(std::u16string& path);
// Lowers the letters of a path written in capitals alone.
QUVUTILS_API void MakePretty(std::u16string& path);
// Quotes a path that contains a space.
QUVUTILS_API void QuoteSpaces(std::u16string& path);
// Removes the quotes around a path.
QUVUTILS_API void UnQuoteSpaces(std::u16string& path);
// Removes '.' and '..' components; the path changes only on success.
QUVUTILS_API bool Canonicalize(std::u16string& path);
// Appends `more` with a separator and canonicalizes; an empty path becomes
// `more` as it stands. The path changes only on success.
QUVUTILS_API bool Append(std::u16string& path, const char16_t* more);
// Removes the last component and keeps the folder with its separator
// ('C:\a\b.txt' becomes 'C:\a\'); false when that changes nothing.
QUVUTILS_API bool RemoveFileName(std::u16string& path);
// Appends the extension, with a '.' in front unless it has one. The path's
// own extension stays ('a.txt' and 'bak' give 'a.txt.bak'). Always true,
// whatever the length of the result.
QUVUTILS_API bool AddExtension(std::u16string& path, const char16_t* extension);

// --- New strings ---------------------------------------------------------------

QUVUTILS_API std::u16string GetPathWithoutExtension(const char16_t* path);
// The root ('C:\', '\\server\share'); empty when there is none.
QUVUTILS_API std::u16string GetRoot(const char16_t* path);
// The whole components both paths begin with (blind to case).
QUVUTILS_API std::u16string GetCommonPrefix(const char16_t* first, const char16_t* second);
// The path from `from` to `to` ('..\c\d.txt'); `to` unchanged when there is
// none (different drives or servers).
QUVUTILS_API std::u16string GetRelativePath(const char16_t* from, bool from_is_folder, const char16_t* to,
                                            bool to_is_folder);
// The same with both paths taken as folders.
QUVUTILS_API std::u16string GetRelativePath(const char16_t* from, const char16_t* to);
// The name with each of \ / : * ? < > " | replaced by '_'.
QUVUTILS_API std::u16string MakeValidFileName(const std::u16string& name);
// The folder name of the path without its trailing separator: 'C:\a\' for
// 'C:\a\b' and for 'C:\a\b\'.
QUVUTILS_API std::u16string GetParentFolder(const char16_t* path);
// The path with its extension replaced: by the extension of `extension`
// read as a path, or by '.' and the whole text when that has none ('txt',
// '.txt' and 'report.txt' all give '.txt'). An empty one removes it.
QUVUTILS_API std::u16string ReplaceExtension(const char16_t* path, const char16_t* extension);
// `first` with `second` appended (see Append).
QUVUTILS_API std::u16string Combine(const char16_t* first, const char16_t* second);
// The same, then AddExtension: only the join is held to the path limit.
QUVUTILS_API std::u16string Combine(const char16_t* first, const char16_t* second, const char16_t* extension);
// A relative `path` combined with `base` and canonicalized; any other path
// unchanged.
QUVUTILS_API std::u16string GetAbsolutePath(const char16_t* base, const char16_t* path);
// The path's folder name combined with the file name of `name` (a folder in
// `name` is ignored).
QUVUTILS_API std::u16string ReplaceFileName(const char16_t* path, const char16_t* name);
// The same with the name of `name_source` and the extension of
// `extension_source`.
QUVUTILS_API std::u16string ReplaceFileName(const char16_t* path, const char16_t* name_source,
                                            const char16_t* extension_source);
// The path's file name in `folder` ('C:\a\b.txt' and 'D:\x' give
// 'D:\x\b.txt'); `folder` with a separator when the path has no file name.
QUVUTILS_API std::u16string ReplaceFolderName(const char16_t* path, const char16_t* folder);

// --- The split rule ------------------------------------------------------------

QUVUTILS_API std::u16string GetFolderName(const char16_t* path);
QUVUTILS_API std::u16string GetExtension(const char16_t* path);
QUVUTILS_API std::u16string GetFileName(const char16_t* path);
QUVUTILS_API std::u16string GetFileNameWithoutExtension(const char16_t* path);
// On success sets both outputs.
QUVUTILS_API bool GetFileNameAndExtension(const char16_t* path, std::u16string& name, std::u16string& extension);
// On success sets every output: the folder name, the name and the extension.
QUVUTILS_API bool Split(const char16_t* path, std::u16string& folder, std::u16string& name,
                        std::u16string& extension);
// On success sets the folder name and the file name.
QUVUTILS_API bool Split(const char16_t* path, std::u16string& folder, std::u16string& file_name);
// Splits off the first component: the root of an absolute path
// ('C:\', '\\server\share'), the first folder of a relative one ('a' of
// 'a\b\c.txt'), the drive of a drive-relative one ('C:' of 'C:a\b.txt').
// `rest` gets what follows it. False when the path cannot be split, with
// `top` empty and `rest` the whole path.
QUVUTILS_API bool SplitTopFolder(const char16_t* path, std::u16string& top, std::u16string& rest);

// --- Questions -----------------------------------------------------------------

QUVUTILS_API bool HasExtension(const char16_t* path);
QUVUTILS_API bool HasFolder(const char16_t* path);
QUVUTILS_API bool HasFileName(const char16_t* path);
// Not relative and naming a file: 'C:\a\b.txt', not 'C:\a\' nor 'a\b.txt'.
QUVUTILS_API bool IsFullyQualified(const char16_t* path);
// Whether the canonical forms are equal, blind to case and to one trailing
// separator.
QUVUTILS_API bool Compare(const char16_t* first, const char16_t* second);
QUVUTILS_API bool IsNetworkPath(const char16_t* path);
QUVUTILS_API bool IsRelative(const char16_t* path);
QUVUTILS_API bool IsRoot(const char16_t* path);
QUVUTILS_API bool IsSameRoot(const char16_t* first, const char16_t* second);
QUVUTILS_API bool IsUNC(const char16_t* path);
QUVUTILS_API bool IsUNCServer(const char16_t* path);
QUVUTILS_API bool IsUNCServerShare(const char16_t* path);
// Whether the file name matches one of the ';'-separated patterns.
QUVUTILS_API bool MatchSpec(const char16_t* file, const char16_t* pattern);

}  // namespace SystemIO::Path

// The shell's path functions and the run-time library's path splitter, with
// the platform's answers for Windows paths ('C:\a\b.txt', '\\server\share').
//
// Separators: '\' as on the platform, and '/' as well, so that this
// system's own paths work. A path written with '/' and no '\' is native:
// where a function adds a separator it adds '/' ('/tmp' gets '/tmp/'), and
// a leading '/' makes it rooted as a leading '\' does ('/tmp' is not
// relative, '/' is a root). A leading '//' counts as '\\', the start of a
// network path. Texts without '/' get exactly the platform's answers.
//
// Buffers: every function that writes a path assumes a buffer of MAX_PATH
// units, terminator included, and never writes past it. A result that would
// not fit makes the function fail (NULL or FALSE, as documented for each);
// the text is left as it was unless the function says otherwise.
// Null texts make the functions fail or answer FALSE.
//
// Letter case: comparisons and matching are blind to case through the
// platform's simple upper-case pairs of the Basic Multilingual Plane (no
// pair for sharp s, dotless i, final sigma or title-case digraphs);
// PathMakePrettyW lowers ASCII letters only.
#pragma once

#include "quvutils/export.h"
#include "quvutils/platform/com.h"
#include "quvutils/platform/file_attributes.h"
#include "quvutils/platform/types.h"

// Flags of PathMatchSpecExW.
inline constexpr DWORD PMSF_NORMAL = 0x00000000;
inline constexpr DWORD PMSF_MULTIPLE = 0x00000001;
inline constexpr DWORD PMSF_DONT_STRIP_SPACES = 0x00010000;

// The splitter's own buffer sizes, terminator included.
inline constexpr size_t _MAX_DRIVE = 3;
inline constexpr size_t _MAX_DIR = 256;
inline constexpr size_t _MAX_FNAME = 256;
inline constexpr size_t _MAX_EXT = 256;

using errno_t = int;

extern "C" {

// --- Editing a path in place (a buffer of MAX_PATH units) ------------------

// Adds a separator unless the path is empty or ends in one. Answers the
// terminator's address, or NULL when the result would not fit.
QUVUTILS_API LPWSTR PathAddBackslashW(LPWSTR path) noexcept;
// Removes one trailing separator unless the path is a root. Answers the
// terminator's address when one was removed, else the last character's.
QUVUTILS_API LPWSTR PathRemoveBackslashW(LPWSTR path) noexcept;
// Cuts the extension (see PathFindExtensionW).
QUVUTILS_API void PathRemoveExtensionW(LPWSTR path) noexcept;
// Replaces the extension by `extension` as given (or appends it); FALSE and
// no change when the result would not fit.
QUVUTILS_API BOOL PathRenameExtensionW(LPWSTR path, LPCWSTR extension) noexcept;
// Cuts the last component and its separator (a root keeps its own). TRUE
// when something was removed.
QUVUTILS_API BOOL PathRemoveFileSpecW(LPWSTR path) noexcept;
// Leaves only the root; FALSE (with what is left) when there is none.
QUVUTILS_API BOOL PathStripToRootW(LPWSTR path) noexcept;
// Lowers the ASCII letters after the first character of a path that has no
// lower-case letter; TRUE when it had none.
QUVUTILS_API BOOL PathMakePrettyW(LPWSTR path) noexcept;
// Puts quotes around a path that contains a space; TRUE when it did.
QUVUTILS_API BOOL PathQuoteSpacesW(LPWSTR path) noexcept;
// Removes one pair of quotes around the path; TRUE when it did.
QUVUTILS_API BOOL PathUnquoteSpacesW(LPWSTR path) noexcept;

// --- Building paths ----------------------------------------------------------

// Removes '.' and '..' components of `path` into `out` (MAX_PATH units).
// An empty path gives '\'. FALSE, with `out` empty, when the result would
// not fit.
QUVUTILS_API BOOL PathCanonicalizeW(LPWSTR out, LPCWSTR path) noexcept;
// Joins `more` to `path` with a separator and canonicalizes the result; a
// `more` with a drive or a network prefix replaces the path. FALSE, with
// `path` emptied, when the result would not fit; FALSE and no change for a
// null argument.
QUVUTILS_API BOOL PathAppendW(LPWSTR path, LPCWSTR more) noexcept;
// Writes the longest run of whole components the two paths share (blind to
// case, in the first path's spelling) into `out` (MAX_PATH units, may be
// null) and answers its length; 0 when there is none.
QUVUTILS_API int PathCommonPrefixW(LPCWSTR path1, LPCWSTR path2, LPWSTR out) noexcept;
// The path that leads from `from` to `to` ('..\c\d.txt'), into `out`
// (MAX_PATH units). An attribute with FILE_ATTRIBUTE_DIRECTORY says the
// path is a folder; otherwise its last component is a file. FALSE when the
// two share no prefix or the result would not fit.
QUVUTILS_API BOOL PathRelativePathToW(LPWSTR out, LPCWSTR from, DWORD from_attributes, LPCWSTR to,
                                      DWORD to_attributes) noexcept;

// --- Finding parts -----------------------------------------------------------

// The '.' that starts the extension of the last component (one without a
// space after the dot), or the terminator. NULL for a null path.
QUVUTILS_API LPWSTR PathFindExtensionW(LPCWSTR path) noexcept;
// The start of the last component. NULL for a null path.
QUVUTILS_API LPWSTR PathFindFileNameW(LPCWSTR path) noexcept;

// --- Questions ---------------------------------------------------------------

// Neither rooted ('\', '/') nor with a drive ('X:'); TRUE for null.
QUVUTILS_API BOOL PathIsRelativeW(LPCWSTR path) noexcept;
// '\', 'X:\', '\\server', '\\server\share' and the like, alone.
QUVUTILS_API BOOL PathIsRootW(LPCWSTR path) noexcept;
// The first path has a drive root ('C:\') or a share ('\\server\share\')
// that the second begins with too (blind to case). A lone leading '\' is
// no such root; a leading '/' is the native root, which every native
// absolute path shares.
QUVUTILS_API BOOL PathIsSameRootW(LPCWSTR path1, LPCWSTR path2) noexcept;
// Begins with '\\' (device and long-path prefixes included).
QUVUTILS_API BOOL PathIsUNCW(LPCWSTR path) noexcept;
// '\\' followed by a server name and nothing else.
QUVUTILS_API BOOL PathIsUNCServerW(LPCWSTR path) noexcept;
// '\\server\share' and nothing else.
QUVUTILS_API BOOL PathIsUNCServerShareW(LPCWSTR path) noexcept;
// A network path: there are no network drives here, so a UNC path.
QUVUTILS_API BOOL PathIsNetworkPathW(LPCWSTR path) noexcept;

// --- Matching ----------------------------------------------------------------

// Whether `file` matches one of the ';'-separated patterns of `spec` ('*'
// any run, '?' one unit, blind to case; '*.*' matches every name). Leading
// spaces of each pattern are skipped; an empty pattern matches only an
// empty name, and an empty `spec` nothing.
QUVUTILS_API BOOL PathMatchSpecW(LPCWSTR file, LPCWSTR spec) noexcept;
// S_OK on a match, S_FALSE otherwise, E_INVALIDARG for a null text or an
// unknown flag. Without PMSF_MULTIPLE `spec` is one pattern, ';' included;
// with it a list as for PathMatchSpecW, whose patterns lose their leading
// spaces unless PMSF_DONT_STRIP_SPACES is given.
QUVUTILS_API HRESULT PathMatchSpecExW(LPCWSTR file, LPCWSTR spec, DWORD flags) noexcept;

// --- The run-time library's path splitter -------------------------------------

// Splits `path` into drive ('X:' when the second unit is ':'), folder (up
// to the last '\' or '/'), name and extension (from the last '.' of the
// last component). A component may be skipped with a null buffer and a size
// of 0. Answers 0; EINVAL (every buffer given emptied) for a null path or a
// buffer whose pointer and size disagree; ERANGE (likewise) when a component
// asked for does not fit its buffer.
QUVUTILS_API errno_t _wsplitpath_s(LPCWSTR path, LPWSTR drive, size_t drive_size, LPWSTR dir, size_t dir_size,
                                   LPWSTR fname, size_t fname_size, LPWSTR ext, size_t ext_size) noexcept;

}  // extern "C"

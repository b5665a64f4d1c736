// The shell's URL functions: escaping, canonical forms, relative URLs,
// file URLs and the parts of a URL, with the platform's answers for the
// texts ported code hands them.
//
// Every function writes its result with a terminator into the caller's
// buffer of *size units and sets *size to the length written (terminator
// excluded). A result that does not fit gives E_POINTER, leaves the buffer
// as it was and sets *size to the units needed, terminator included.
//
// Native paths: a path written with '/' and no '\' is this system's own.
// UrlCreateFromPathW turns '/tmp/a b' into 'file:///tmp/a%20b', and
// PathCreateFromUrlW turns a file URL whose path has no drive back into the
// native path ('/tmp/a b') instead of a rooted Windows path ('\tmp\a b').
#pragma once

#include "quvutils/export.h"
#include "quvutils/platform/com.h"
#include "quvutils/platform/types.h"

// A scheme (32), "://" with its terminator (4) and a path (2048).
inline constexpr DWORD INTERNET_MAX_SCHEME_LENGTH = 32;
inline constexpr DWORD INTERNET_MAX_PATH_LENGTH = 2048;
inline constexpr DWORD INTERNET_MAX_URL_LENGTH = INTERNET_MAX_SCHEME_LENGTH + 4 + INTERNET_MAX_PATH_LENGTH;

// Flags of UrlEscapeW, UrlUnescapeW, UrlCanonicalizeW and UrlCombineW.
inline constexpr DWORD URL_ESCAPE_UNSAFE = 0x20000000;
inline constexpr DWORD URL_UNESCAPE = 0x10000000;
inline constexpr DWORD URL_DONT_SIMPLIFY = 0x08000000;
inline constexpr DWORD URL_NO_META = URL_DONT_SIMPLIFY;
inline constexpr DWORD URL_ESCAPE_SPACES_ONLY = 0x04000000;
inline constexpr DWORD URL_DONT_ESCAPE_EXTRA_INFO = 0x02000000;
inline constexpr DWORD URL_DONT_UNESCAPE_EXTRA_INFO = 0x02000000;
inline constexpr DWORD URL_BROWSER_MODE = 0x02000000;
inline constexpr DWORD URL_UNESCAPE_INPLACE = 0x00100000;
inline constexpr DWORD URL_ESCAPE_AS_UTF8 = 0x00040000;
inline constexpr DWORD URL_UNESCAPE_AS_UTF8 = URL_ESCAPE_AS_UTF8;
inline constexpr DWORD URL_ESCAPE_SEGMENT_ONLY = 0x00002000;
inline constexpr DWORD URL_ESCAPE_PERCENT = 0x00001000;

// Flag of UrlGetPartW: prefix the part with its scheme and ':'.
inline constexpr DWORD URL_PARTFLAG_KEEPSCHEME = 0x00000001;

enum URL_PART : DWORD {
  URL_PART_NONE = 0,
  URL_PART_SCHEME = 1,
  URL_PART_HOSTNAME = 2,
  URL_PART_USERNAME = 3,
  URL_PART_PASSWORD = 4,
  URL_PART_PORT = 5,
  URL_PART_QUERY = 6,
};

enum URLIS : DWORD {
  URLIS_URL = 0,
  URLIS_OPAQUE = 1,
  URLIS_NOHISTORY = 2,
  URLIS_FILEURL = 3,
  URLIS_APPLIABLE = 4,
  URLIS_DIRECTORY = 5,
  URLIS_HASQUERY = 6,
};

// Escapes the unsafe characters of a URL up to its first '?' or '#'
// (URL_ESCAPE_SEGMENT_ONLY: of the whole text, '/', '?' and '#' included).
// URL_ESCAPE_PERCENT escapes '%' as well; URL_ESCAPE_SPACES_ONLY escapes
// spaces only, in the query and fragment too unless
// URL_DONT_ESCAPE_EXTRA_INFO; URL_ESCAPE_AS_UTF8 escapes non-ASCII
// characters as their UTF-8 bytes instead of leaving those above U+00FF.
QUVUTILS_API HRESULT UrlEscapeW(LPCWSTR url, LPWSTR escaped, DWORD* size, DWORD flags) noexcept;

// Turns each '%XX' into the code unit XX; invalid escapes stay as written.
// URL_DONT_UNESCAPE_EXTRA_INFO stops at the first '?' or '#';
// URL_UNESCAPE_INPLACE writes into `url` (then `unescaped` and `size` may be
// null); URL_UNESCAPE_AS_UTF8 decodes runs of escapes as UTF-8.
QUVUTILS_API HRESULT UrlUnescapeW(LPWSTR url, LPWSTR unescaped, DWORD* size, DWORD flags) noexcept;

// The canonical form: '\' becomes '/' in hierarchical URLs, '.' and '..'
// segments go (URL_DONT_SIMPLIFY keeps them), drive paths become file URLs;
// URL_UNESCAPE unescapes first, URL_ESCAPE_* escape afterwards.
QUVUTILS_API HRESULT UrlCanonicalizeW(LPCWSTR url, LPWSTR canonicalized, DWORD* size, DWORD flags) noexcept;

// Resolves `relative` against `base` and canonicalizes the result with
// `flags`.
QUVUTILS_API HRESULT UrlCombineW(LPCWSTR base, LPCWSTR relative, LPWSTR combined, DWORD* size,
                                 DWORD flags) noexcept;

// A file URL for a path; S_FALSE and a copy when the text is a URL already.
// `flags` must be 0.
QUVUTILS_API HRESULT UrlCreateFromPathW(LPCWSTR path, LPWSTR url, DWORD* size, DWORD flags) noexcept;

// The path of a file URL; E_INVALIDARG for any other text. `flags` must be 0.
QUVUTILS_API HRESULT PathCreateFromUrlW(LPCWSTR url, LPWSTR path, DWORD* size, DWORD flags) noexcept;

// One part of a URL. E_INVALIDARG when the URL lacks the user name,
// password or port asked for; E_FAIL when its scheme has no such part.
QUVUTILS_API HRESULT UrlGetPartW(LPCWSTR url, LPWSTR out, DWORD* size, DWORD part, DWORD flags) noexcept;

QUVUTILS_API BOOL UrlIsW(LPCWSTR url, URLIS test) noexcept;

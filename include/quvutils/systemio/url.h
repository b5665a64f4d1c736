// URL helpers: escaping, combining, canonical forms, file URLs and the
// parts of a URL. Texts are null-terminated UTF-16; a null text counts as
// an empty one except where a function says otherwise.
//
// No function reports an error code: a failure gives an empty string,
// false or 0. Results are bounded as the platform bounds them: a URL result
// holds at most INTERNET_MAX_URL_LENGTH - 1 (2083) characters and a path
// MAX_PATH - 1 (259); a longer result is a failure, never a cut text.
#pragma once

#include <cstdint>
#include <string>

#include "quvutils/export.h"
#include "quvutils/platform/types.h"

namespace SystemIO::URL {

// Escapes '%', spaces and unsafe characters up to the first '?' or '#'.
QUVUTILS_API std::u16string Escape(LPCWSTR url, bool keepExtraInfo);
// Escapes spaces only; with keepExtraInfo the query and fragment keep theirs.
QUVUTILS_API std::u16string EscapeSpaces(LPCWSTR url, bool keepExtraInfo);
// Decodes '%XX' escapes; with keepExtraInfo it stops at the first '?' or '#'.
QUVUTILS_API std::u16string Unescape(LPCWSTR url, bool keepExtraInfo);

QUVUTILS_API std::u16string Combine(LPCWSTR base, LPCWSTR relative);

// Replaces `url` by its canonical form (unsafe characters escaped); leaves
// it as it was and returns false when that fails.
QUVUTILS_API bool Canonicalize(std::u16string& url);

// 'C:\a b.txt' gives 'file:///C:/a%20b.txt', the native '/tmp/a b.txt'
// gives 'file:///tmp/a%20b.txt'; a text that is a URL already is returned
// as it is.
QUVUTILS_API std::u16string FromFilePath(LPCWSTR path);
// The inverse: 'file:///C:/a%20b.txt' gives 'C:\a b.txt' and a file URL
// without a drive the native path ('file:///tmp/a' gives '/tmp/a').
QUVUTILS_API std::u16string ToFilePath(LPCWSTR url);

// The scheme in lower case ('HTTP://h/' gives 'http').
QUVUTILS_API std::u16string GetProtocol(LPCWSTR url);
QUVUTILS_API std::u16string GetHostName(LPCWSTR url);
QUVUTILS_API std::u16string GetUserNameW(LPCWSTR url);
QUVUTILS_API std::u16string GetPassword(LPCWSTR url);
// The port as written, read as a decimal number (its leading digits); 0
// when the URL has none.
QUVUTILS_API int32_t GetPortNumber(LPCWSTR url);

QUVUTILS_API bool IsValid(LPCWSTR url);
QUVUTILS_API bool IsFilePath(LPCWSTR url);
QUVUTILS_API bool IsDirectory(LPCWSTR url);
QUVUTILS_API bool HasQuery(LPCWSTR url);

// From the first '?' or '#' (included) to the end; empty when there is none.
QUVUTILS_API std::u16string GetQueryString(LPCWSTR url);
// Cuts `url` off at its first '?' or '#'.
QUVUTILS_API void DeleteQueryString(std::u16string& url);

// The path of a URL as the library's own parser finds it, leading '/'
// included ('http://host/a/b?x=1' gives '/a/b'); empty when the URL does
// not parse or has no path. Throws QuvUtils::ComError (E_FAIL) for a null
// URL.
QUVUTILS_API std::u16string GetPath(LPCWSTR url);

// The URL rebuilt with another scheme, whose default port replaces a port
// written in the URL ('http://host:8080/a' with 'https' gives
// 'https://host/a'). The parser keeps 16 bits of a port, so a number past
// 65535 fails neither this nor GetPath. Empty when the URL does not parse, the scheme is longer
// than 32 characters or the result would pass 2083 characters. Throws
// QuvUtils::ComError (E_FAIL) for a null URL or scheme.
QUVUTILS_API std::u16string ReplaceProtocol(LPCWSTR url, LPCWSTR scheme);

}  // namespace SystemIO::URL

// What the shell's URL functions share: schemes, the characters they
// escape, and the rule by which results reach the caller's buffer.
#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <string_view>

#include "quvutils/platform/shell_url.h"
#include "quvutils/text_view.h"
#include "url_text.h"

namespace QuvUtils::ShellUrl {

// The schemes the shell tells apart; everything else is kUnknown.
enum class Scheme {
  kNone,
  kUnknown,
  kFtp,
  kHttp,
  kGopher,
  kMailto,
  kNews,
  kNntp,
  kTelnet,
  kWais,
  kFile,
  kMk,
  kHttps,
  kShell,
  kSnews,
  kLocal,
  kJavascript,
  kVbscript,
  kAbout,
  kRes,
};

using Text::ViewOf;

// Length of the scheme name that starts `url` and is followed by ':', or 0.
// A name has at least two characters, ASCII letters, digits, '+', '-' and
// '.': a single letter before ':' is a drive.
size_t SchemeLength(std::u16string_view url) noexcept;

Scheme SchemeOf(std::u16string_view name) noexcept;

// The scheme of `url`, kNone when it has none.
Scheme SchemeOfUrl(std::u16string_view url) noexcept;

// Schemes whose URLs have no hierarchy: their '/' are data.
bool IsOpaqueScheme(Scheme scheme) noexcept;

// Schemes in whose URLs '\' stands for '/'.
bool TakesBackslashForSlash(Scheme scheme) noexcept;

// Turns every '\' from `from` on into '/'.
void ForwardSlashes(UrlString& text, size_t from = 0) noexcept;

// 'C:' at the start, whatever follows.
bool StartsWithDrive(std::u16string_view path) noexcept;

constexpr bool IsAsciiLetter(char16_t c) noexcept { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
constexpr bool IsAsciiDigit(char16_t c) noexcept { return c >= u'0' && c <= u'9'; }
using Text::AsciiLower;

// Case-blind comparison of ASCII letters; other units must match exactly.
bool EqualsAsciiNoCase(std::u16string_view a, std::u16string_view b) noexcept;

// The value of a hexadecimal digit, or -1.
constexpr int HexValue(char16_t c) noexcept {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The value of the escape '%XX' at text[index], or -1 when there is none.
constexpr int EscapeAt(std::u16string_view text, size_t index) noexcept {
  if (index + 2 >= text.size() || text[index] != u'%') return -1;
  const int high = HexValue(text[index + 1]);
  const int low = HexValue(text[index + 2]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// Characters the shell escapes in a URL: controls, space, '"', '<', '>',
// '[', ']', '^', '`', '{', '|', '}', '&', DEL and U+0080 to U+00FF.
// Units above U+00FF are left as they are.
bool IsUnsafe(char16_t c) noexcept;

// Appends '%XX' (upper-case digits) for a value below 256.
void AppendEscape(UrlString& out, unsigned value);

// Appends the '%XX' escapes of the UTF-8 form of the character at
// text[index] (a surrogate pair counts as one), and returns the units used.
size_t AppendUtf8Escapes(UrlString& out, std::u16string_view text, size_t index);

// Builds unescaped text unit by unit. With `utf8`, consecutive escapes of
// bytes above 0x7F are UTF-8 sequences (a byte that is no part of one
// becomes U+FFFD); without, every escape is one unit.
class UnescapedText {
 public:
  explicit UnescapedText(bool utf8, size_t expected_size) : m_utf8(utf8) { m_text.reserve(expected_size); }

  void AddEscape(unsigned value);
  void AddUnit(char16_t unit);
  void AddRest(std::u16string_view rest);
  UrlString Take();

 private:
  void FlushBytes();

  bool m_utf8;
  UrlString m_text;
  std::basic_string<char, std::char_traits<char>, UrlAllocator<char>> m_bytes;  // UTF-8 bytes not yet converted
};

// Writes a result into the caller's buffer by the shell's rule: the text and
// its terminator when they fit in *size units (then *size is the length),
// else E_POINTER with *size set to the units needed and the buffer untouched.
HRESULT DeliverResult(std::u16string_view result, LPWSTR buffer, DWORD* size) noexcept;

// The flags that ask for escaping.
constexpr DWORD kEscapeFlags = URL_ESCAPE_UNSAFE | URL_ESCAPE_PERCENT | URL_ESCAPE_SPACES_ONLY;

// Escaping of one run of text (used by UrlEscapeW, UrlCanonicalizeW and
// UrlCreateFromPathW).
struct EscapeRules {
  bool percent = false;      // escape '%' too
  bool spaces_only = false;  // escape nothing but spaces
  bool utf8 = false;         // non-ASCII as UTF-8 escapes
  bool slash = false;        // escape '/' (opaque data)
  bool markers = false;      // escape '?' and '#'
};
void AppendEscaped(UrlString& out, std::u16string_view text, const EscapeRules& rules);

// Runs the body of a URL function, turning an allocation failure into
// E_OUTOFMEMORY: the functions are noexcept, as their C callers expect.
// Its strings work in an arena on this frame.
template <typename Body>
HRESULT Guarded(Body&& body) noexcept {
  try {
    UrlArena arena;
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// The file URL of a path, as UrlCreateFromPathW makes it (which escapes
// '%' as well; UrlCanonicalizeW keeps the escapes of a drive path).
UrlString FileUrlFromPath(std::u16string_view path, bool escape_percent);

// A URL without tabs and line breaks, and without trailing blanks.
UrlString CleanUrl(LPCWSTR url);

// The canonical form of a URL, as UrlCanonicalizeW gives it.
UrlString CanonicalUrl(LPCWSTR url, DWORD flags);

// The same for a URL that is clean already (as CleanUrl leaves it), which
// spares the copy that cleaning takes.
UrlString CanonicalCleanUrl(UrlString url, DWORD flags);

// Where the path of a URL starts behind its scheme and authority, as far as
// they come from a canonical URL that CanonicalUrl gave without flags.
struct CanonicalOrigin {
  Scheme scheme;         // of the scheme name, the URL's first scheme_length units
  size_t scheme_length;
  size_t path_begin;
};

// The same as CanonicalCleanUrl for a clean URL that starts with such an
// origin (a relative URL joined to its base): where nothing else could
// change, only the path is walked again.
UrlString CanonicalBehindOrigin(UrlString url, const CanonicalOrigin& origin, DWORD flags);

// Unescapes every escape but those of '?' and '#', which would change the
// URL's structure and stay, as URL_UNESCAPE is documented.
UrlString UnescapeKeepingStructure(std::u16string_view url);

// Drops the dot segments of a text without a scheme that starts with '/' at
// `from`, as CanonicalUrl does.
void RemoveSchemelessDotSegments(UrlString& text, size_t from);

// Drops the blanks and controls at the end.
void DropTrailingBlanks(UrlString& text) noexcept;

// Where the query or fragment starts: the first '?' or '#', or npos.
size_t ExtraInfoStart(std::u16string_view url) noexcept;

// The same in what follows a URL's authority: a file URL has no fragment,
// its '#' belongs to the path.
size_t ExtraInfoStart(std::u16string_view tail, bool file) noexcept;

}  // namespace QuvUtils::ShellUrl

/*
 * Supplies the text steps that the URL functions share: recognising a scheme, escaping and
 * unescaping characters, finding the query, and handing a result to the caller. Input comes in as
 * views; escaped output is appended to the caller's UrlString, and DeliverResult copies a finished
 * text out. UrlString storage is taken from the thread's current arena while Guarded has one in
 * place, and from the heap otherwise. UnescapedText holds bytes back between calls, so its text is
 * complete only once Take has run.
 */
#include "url_common.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "quvutils/unicode.h"

namespace QuvUtils::ShellUrl {

// Top of this thread's chain of arenas: the constructor pushes, the destructor pops. While it is
// null, Allocate goes straight to operator new.
thread_local UrlArena* UrlArena::m_current = nullptr;

namespace {

struct SchemeName {
  std::u16string_view name;
  Scheme scheme;
};

// The order carries no meaning, because SchemeOf compares whole names: "https" can't be taken for
// "http".
constexpr std::array kSchemeNames = {
    SchemeName{u"ftp", Scheme::kFtp},
    SchemeName{u"http", Scheme::kHttp},
    SchemeName{u"gopher", Scheme::kGopher},
    SchemeName{u"mailto", Scheme::kMailto},
    SchemeName{u"news", Scheme::kNews},
    SchemeName{u"nntp", Scheme::kNntp},
    SchemeName{u"telnet", Scheme::kTelnet},
    SchemeName{u"wais", Scheme::kWais},
    SchemeName{u"file", Scheme::kFile},
    SchemeName{u"mk", Scheme::kMk},
    SchemeName{u"https", Scheme::kHttps},
    SchemeName{u"shell", Scheme::kShell},
    SchemeName{u"snews", Scheme::kSnews},
    SchemeName{u"local", Scheme::kLocal},
    SchemeName{u"javascript", Scheme::kJavascript},
    SchemeName{u"vbscript", Scheme::kVbscript},
    SchemeName{u"about", Scheme::kAbout},
    SchemeName{u"res", Scheme::kRes},
};

constexpr bool IsSchemeCharacter(char16_t c) noexcept {
  return IsAsciiLetter(c) || IsAsciiDigit(c) || c == u'+' || c == u'-' || c == u'.';
}

constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

}  // namespace

size_t SchemeLength(std::u16string_view url) noexcept {
  size_t length = 0;
  while (length < url.size() && IsSchemeCharacter(url[length])) ++length;
  // 'C:\x' stops at length 1 and 'http' has no colon, so both give 0; 'http:' gives 4. The colon
  // isn't counted, and callers step over it with + 1.
  if (length < 2 || length >= url.size() || url[length] != u':') return 0;
  return length;
}

bool EqualsAsciiNoCase(std::u16string_view a, std::u16string_view b) noexcept {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return AsciiLower(x) == AsciiLower(y); });
}

Scheme SchemeOf(std::u16string_view name) noexcept {
  // SchemeOfUrl relies on this: a URL without a scheme arrives here as an empty name and must not
  // become kUnknown.
  if (name.empty()) return Scheme::kNone;
  for (const auto& entry : kSchemeNames)
    if (EqualsAsciiNoCase(entry.name, name)) return entry.scheme;
  return Scheme::kUnknown;
}

Scheme SchemeOfUrl(std::u16string_view url) noexcept { return SchemeOf(url.substr(0, SchemeLength(url))); }

bool IsOpaqueScheme(Scheme scheme) noexcept {
  switch (scheme) {
    case Scheme::kMailto:
    case Scheme::kJavascript:
    case Scheme::kVbscript:
    case Scheme::kAbout:
    case Scheme::kShell:
      return true;
    default:
      return false;
  }
}

bool TakesBackslashForSlash(Scheme scheme) noexcept {
  return scheme == Scheme::kHttp || scheme == Scheme::kHttps || scheme == Scheme::kFile;
}

void ForwardSlashes(UrlString& text, size_t from) noexcept {
  // A select without a branch, which the compiler runs on many units at once.
  for (size_t i = from; i < text.size(); ++i) text[i] = text[i] == u'\\' ? u'/' : text[i];
}

bool StartsWithDrive(std::u16string_view path) noexcept {
  return path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == u':';
}

bool IsUnsafe(char16_t c) noexcept {
  static constexpr auto kUnsafeAscii = [] {
    std::array<bool, 128> table{};
    for (int i = 0; i <= ' '; ++i) table[i] = true;
    for (char c : std::string_view("\"<>[]^`{|}&")) table[static_cast<unsigned char>(c)] = true;
    table[0x7F] = true;
    return table;
  }();
  // The test against 0x80 keeps the index inside the table.
  return c < 0x80 ? kUnsafeAscii[c] : c <= 0xFF;
}

void AppendEscape(UrlString& out, unsigned value) {
  out += u'%';
  out += kHexDigits[(value >> 4) & 0xF];
  out += kHexDigits[value & 0xF];
}

size_t AppendUtf8Escapes(UrlString& out, std::u16string_view text, size_t index) {
  char32_t code = text[index];
  size_t used = 1;
  if (code >= 0xD800 && code <= 0xDBFF && index + 1 < text.size() && text[index + 1] >= 0xDC00 &&
      text[index + 1] <= 0xDFFF) {
    // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, which leaves
    // below as %F0%9F%98%80.
    code = 0x10000 + ((code - 0xD800) << 10) + (text[index + 1] - 0xDC00);
    used = 2;
  } else if (code >= 0xD800 && code <= 0xDFFF) {
    code = 0xFFFD;  // a lone surrogate has no UTF-8 form
  }
  if (code < 0x80) {
    AppendEscape(out, code);
  } else if (code < 0x800) {
    AppendEscape(out, 0xC0 | (code >> 6));
    AppendEscape(out, 0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    AppendEscape(out, 0xE0 | (code >> 12));
    AppendEscape(out, 0x80 | ((code >> 6) & 0x3F));
    AppendEscape(out, 0x80 | (code & 0x3F));
  } else {
    AppendEscape(out, 0xF0 | (code >> 18));
    AppendEscape(out, 0x80 | ((code >> 12) & 0x3F));
    AppendEscape(out, 0x80 | ((code >> 6) & 0x3F));
    AppendEscape(out, 0x80 | (code & 0x3F));
  }
  // One or two units; the caller must advance by this, or it would escape the second half of a
  // pair again.
  return used;
}

HRESULT DeliverResult(std::u16string_view result, LPWSTR buffer, DWORD* size) noexcept {
  // The terminator counts here but not in the length reported on success: "abc" needs *size to be
  // 4 and sets it to 3.
  const size_t needed = result.size() + 1;
  if (needed > *size) {
    *size = needed > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(needed);
    return E_POINTER;
  }
  std::copy(result.begin(), result.end(), buffer);
  buffer[result.size()] = u'\0';
  *size = static_cast<DWORD>(result.size());
  return S_OK;
}

void AppendEscaped(UrlString& out, std::u16string_view text, const EscapeRules& rules) {
  const auto escaped = [&rules](char16_t c) {
    // This rule overrides the others: even '%', '\' and non-ASCII units then stay as they are.
    if (rules.spaces_only) return c == u' ';
    // A '\' is escaped whatever the other rules say, so callers that want it as '/' convert it
    // first.
    return IsUnsafe(c) || c == u'\\' || (rules.percent && c == u'%') || (rules.slash && c == u'/') ||
           (rules.markers && (c == u'#' || c == u'?')) || (rules.utf8 && c >= 0x80);
  };
  out.reserve(out.size() + text.size());
  for (size_t i = 0; i < text.size();) {
    // What stays as it is goes in runs.
    const size_t run = i;
    while (i < text.size() && !escaped(text[i])) ++i;
    out.append(text.substr(run, i - run));
    if (i == text.size()) break;
    if (rules.utf8 && !rules.spaces_only && text[i] >= 0x80) {
      i += AppendUtf8Escapes(out, text, i);
    } else {
      // Without utf8 no unit above U+00FF is selected, so the value fits the two digits.
      AppendEscape(out, text[i]);
      ++i;
    }
  }
}

void UnescapedText::FlushBytes() {
  if (m_bytes.empty()) return;
  // Never more units than bytes.
  const size_t start = m_text.size();
  // Grows the text to the upper bound, converts in place and cuts it to the units written: the
  // bytes C3 A9 add two units, then shrink to one.
  m_text.resize(start + m_bytes.size());
  m_text.resize(start + QuvUtils::Unicode::Utf8ToUtf16(m_bytes, m_text.data() + start));
  m_bytes.clear();
}

void UnescapedText::AddEscape(unsigned value) {
  // One character may span several escapes, so these bytes wait: '%C3%A9' becomes the single unit
  // U+00E9.
  if (m_utf8 && value >= 0x80) {
    m_bytes += static_cast<char>(value);
    return;
  }
  // Waiting bytes come earlier in the text and must be written before this unit.
  FlushBytes();
  m_text += static_cast<char16_t>(value);
}

void UnescapedText::AddUnit(char16_t unit) {
  FlushBytes();
  m_text += unit;
}

void UnescapedText::AddRest(std::u16string_view rest) {
  FlushBytes();
  m_text += rest;
}

UrlString UnescapedText::Take() {
  // Text that ends in an escape such as '%A9' still has bytes waiting.
  FlushBytes();
  return std::move(m_text);
}

size_t ExtraInfoStart(std::u16string_view url) noexcept {
  // A plain loop: find_first_of tests each unit against the set with a
  // search of its own.
  for (size_t i = 0; i < url.size(); ++i)
    if (url[i] == u'?' || url[i] == u'#') return i;
  return std::u16string_view::npos;
}

size_t ExtraInfoStart(std::u16string_view tail, bool file) noexcept {
  // In '/a#b?c' a file URL's extra part starts at 4, another URL's at 2.
  return file ? tail.find(u'?') : ExtraInfoStart(tail);
}

}  // namespace QuvUtils::ShellUrl

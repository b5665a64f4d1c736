// UrlCreateFromPathW and PathCreateFromUrlW: file URLs and the paths they
// stand for, Windows paths and native ones.
#include <algorithm>
#include <string>

#include "url_common.h"

namespace {

using namespace QuvUtils::ShellUrl;

constexpr std::u16string_view kFileScheme = u"file:";

constexpr bool IsSlash(char16_t c) noexcept { return c == u'/' || c == u'\\'; }

constexpr bool IsNativeRootedPath(std::u16string_view path) noexcept {
  return path.starts_with(u'/') && !path.starts_with(u"//") && path.find(u'\\') == std::u16string_view::npos;
}

}  // namespace

namespace QuvUtils::ShellUrl {

UrlString FileUrlFromPath(std::u16string_view path, bool escape_percent) {
  // What follows a '?' is copied as it stands, separators included.
  const size_t query = std::min(path.find(u'?'), path.size());
  UrlString main(path.substr(0, query));
  ForwardSlashes(main);

  // '\\server\share' is 'file://server/share'; rooted paths (native ones
  // too) and drive paths get an empty host, relative paths none.
  UrlString out(kFileScheme);
  if (!main.starts_with(u"//")) {
    if (main.starts_with(u"/"))
      out += u"//";
    else if (StartsWithDrive(main))
      out += u"///";
  }
  EscapeRules rules;
  rules.percent = escape_percent;
  rules.markers = true;
  // A native path ('/' alone, no '\\') is this system's: its other
  // characters are escaped as UTF-8, which every other reader here expects.
  rules.utf8 = IsNativeRootedPath(path.substr(0, query));
  AppendEscaped(out, main, rules);
  out += path.substr(query);
  return out;
}

}  // namespace QuvUtils::ShellUrl

namespace {

bool IsDriveAt(std::u16string_view text, size_t index) noexcept {
  return text.size() >= index + 2 && IsAsciiLetter(text[index]) && (text[index + 1] == u':' || text[index + 1] == u'|');
}

// Decodes '%XX' escapes (as UTF-8 with `utf8`); an escaped NUL ends the
// text.
UrlString UnescapePath(std::u16string_view text, bool utf8 = false) {
  UnescapedText out(utf8, text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const int value = EscapeAt(text, i);
    if (value == 0) break;
    if (value > 0) {
      out.AddEscape(static_cast<unsigned>(value));
      i += 2;
      continue;
    }
    out.AddUnit(text[i]);
  }
  return out.Take();
}

UrlString WindowsPath(std::u16string_view text, bool unescape = true) {
  UrlString separated(text);
  std::replace(separated.begin(), separated.end(), u'/', u'\\');
  UrlString out = unescape ? UnescapePath(separated) : separated;
  if (IsDriveAt(out, 0) && out[1] == u'|') out[1] = u':';
  return out;
}

UrlString NativePath(std::u16string_view text) {
  UrlString out = UnescapePath(text, true);
  ForwardSlashes(out);
  return out;
}

// The path of a file URL, given the text behind "file:". The platform
// leaves the escapes of two spellings as they are: four slashes
// ('file:////server/a%20b'), and a drive in the host's place
// ('file://C:/a%20b').
UrlString PathFromFileUrl(std::u16string_view rest) {
  size_t slashes = 0;
  while (slashes < rest.size() && IsSlash(rest[slashes])) ++slashes;
  std::u16string_view path = rest;
  if (slashes == 2) {
    const size_t host_end = std::min(rest.find_first_of(u"/\\", 2), rest.size());
    const std::u16string_view host = rest.substr(2, host_end - 2);
    if (IsDriveAt(rest, 2)) {
      return WindowsPath(rest.substr(2), false);
    } else if (EqualsAsciiNoCase(host, u"localhost") && host_end < rest.size()) {
      path = rest.substr(host_end);
    } else {
      return u"\\\\" + WindowsPath(rest.substr(2));
    }
  } else if (slashes >= 4) {
    const bool escapes_kept = slashes == 4;
    if (IsDriveAt(rest, slashes)) return WindowsPath(rest.substr(slashes), !escapes_kept);
    return u"\\\\" + WindowsPath(rest.substr(slashes), !escapes_kept);
  } else if (slashes == 3) {
    path = rest.substr(2);
  }
  if (!path.empty() && IsSlash(path[0]) && IsDriveAt(path, 1)) path.remove_prefix(1);
  // A rooted path without a drive names a file of this system.
  if (!path.empty() && IsSlash(path[0])) return NativePath(path);
  return WindowsPath(path);
}

}  // namespace

HRESULT UrlCreateFromPathW(LPCWSTR path, LPWSTR url, DWORD* size, DWORD flags) noexcept {
  if (!path || !url || !size || *size == 0 || flags != 0) return E_INVALIDARG;
  return Guarded([&] {
    const std::u16string_view text(path);
    if (SchemeLength(text) > 0) {
      const HRESULT copied = DeliverResult(text, url, size);
      return FAILED(copied) ? copied : S_FALSE;
    }
    return DeliverResult(FileUrlFromPath(text, true), url, size);
  });
}

HRESULT PathCreateFromUrlW(LPCWSTR url, LPWSTR path, DWORD* size, DWORD flags) noexcept {
  if (!url || !path || !size || *size == 0 || flags != 0) return E_INVALIDARG;
  const std::u16string_view text(url);
  if (!EqualsAsciiNoCase(text.substr(0, kFileScheme.size()), kFileScheme)) return E_INVALIDARG;
  return Guarded([&] { return DeliverResult(PathFromFileUrl(text.substr(kFileScheme.size())), path, size); });
}

// UrlEscapeW and UrlUnescapeW.
#include <algorithm>
#include <string>

#include "url_common.h"

namespace {

using namespace QuvUtils::ShellUrl;

// Derives the rules from flags and scheme, normalizes a file URL's slashes, then escapes the part
// before the query or fragment; what follows is mostly copied.
UrlString Escape(std::u16string_view url, DWORD flags) {
  EscapeRules rules;
  rules.percent = (flags & URL_ESCAPE_PERCENT) != 0;
  rules.utf8 = (flags & URL_ESCAPE_AS_UTF8) != 0;
  UrlString out;
  out.reserve(url.size() + url.size() / 2);
  // The text is plain data here, so neither its scheme nor URL_ESCAPE_SPACES_ONLY is looked at:
  // 'a/b?c' becomes 'a%2Fb%3Fc'.
  if (flags & URL_ESCAPE_SEGMENT_ONLY) {
    rules.slash = true;
    rules.markers = true;
    AppendEscaped(out, url, rules);
    return out;
  }
  rules.spaces_only = (flags & URL_ESCAPE_SPACES_ONLY) != 0;
  const size_t scheme = SchemeLength(url);
  const Scheme kind = scheme > 0 ? SchemeOf(url.substr(0, scheme)) : Scheme::kNone;
  const bool file = kind == Scheme::kFile;
  const bool mail = kind == Scheme::kMailto;
  // A file URL counts even without a slash, a mail address not even with one. 'news:a/b' is opaque
  // and becomes 'news:a%2Fb'.
  const bool hierarchical = file || (!mail && scheme > 0 && scheme + 1 < url.size() &&
                                     (url[scheme + 1] == u'/' || url[scheme + 1] == u'\\'));
  const bool forward = TakesBackslashForSlash(kind);
  // Opaque data keeps its '/' only by escaping it. A file URL has no
  // fragment and a mail address neither fragment nor query: their '#' (and
  // '?') are data too.
  rules.slash = scheme > 0 && !hierarchical && !rules.spaces_only;
  rules.markers = (file || mail) && !rules.spaces_only;

  // Declared outside the block because url may view it until the end of the function.
  UrlString normalized;
  if (file) {
    // 'file:/x' is 'file:///x', 'file:////server' is 'file://server' and
    // 'file://localhost/x' is 'file:///x'.
    const std::u16string_view rest = url.substr(scheme + 1);
    size_t slashes = 0;
    while (slashes < rest.size() && (rest[slashes] == u'/' || rest[slashes] == u'\\')) ++slashes;
    // With fewer than two units this falls below 2, but host_end - 2 is evaluated only after
    // slashes == 2 has proved that they exist.
    const size_t host_end = std::min(rest.find_first_of(u"/\\?", 2), rest.size());
    const bool local = slashes == 2 && EqualsAsciiNoCase(rest.substr(2, host_end - 2), u"localhost");
    if (slashes == 1 || slashes >= 4 || local) {
      normalized.assign(url.substr(0, scheme + 1));
      if (local && host_end < rest.size())
        normalized += u"//" + UrlString(rest.substr(host_end));
      else
        normalized += (slashes >= 4 ? u"//" : u"///") + UrlString(rest.substr(slashes));
      url = normalized;
    }
  }
  const size_t extra = mail ? std::u16string_view::npos : ExtraInfoStart(url, file);
  const std::u16string_view main = url.substr(0, extra);
  const std::u16string_view rest = extra == std::u16string_view::npos ? std::u16string_view() : url.substr(extra);
  // Converts a copy first, since AppendEscaped would otherwise turn '\' into '%5C' or, with
  // spaces_only, leave it.
  auto append_hierarchical = [&](std::u16string_view part) {
    if (!forward) return AppendEscaped(out, part, rules);
    UrlString forward(part);
    ForwardSlashes(forward);
    AppendEscaped(out, forward, rules);
  };
  append_hierarchical(main);
  // Only the spaces-only mode touches the query or fragment; in the other modes it is copied
  // unchanged, with or without URL_DONT_ESCAPE_EXTRA_INFO.
  if (rules.spaces_only && !(flags & URL_DONT_ESCAPE_EXTRA_INFO))
    append_hierarchical(rest);
  else
    out += rest;
  return out;
}

// Decodes the escapes of one run; with `utf8` consecutive escapes form
// UTF-8 byte sequences.
UrlString Unescape(std::u16string_view url, DWORD flags) {
  const bool stop_at_extra = (flags & URL_DONT_UNESCAPE_EXTRA_INFO) != 0;
  UnescapedText out((flags & URL_UNESCAPE_AS_UTF8) != 0, url.size());
  size_t i = 0;
  for (; i < url.size(); ++i) {
    const char16_t c = url[i];
    // Only a literal marker stops the loop; an escaped one such as '%3F' starts with '%' and is
    // decoded.
    if (stop_at_extra && (c == u'?' || c == u'#')) break;
    if (const int escape = EscapeAt(url, i); escape >= 0) {
      out.AddEscape(static_cast<unsigned>(escape));
      // Together with the loop's own step this passes the three units of '%XX'.
      i += 2;
      continue;
    }
    out.AddUnit(c);
  }
  // After a stop this copies the marker and all behind it; after a full pass it adds nothing.
  out.AddRest(url.substr(i));
  return out.Take();
}

}  // namespace

HRESULT UrlEscapeW(LPCWSTR url, LPWSTR escaped, DWORD* size, DWORD flags) noexcept {
  if (!url || !escaped || !size || *size == 0) return E_INVALIDARG;
  return Guarded([&] { return DeliverResult(Escape(url, flags), escaped, size); });
}

HRESULT UrlUnescapeW(LPWSTR url, LPWSTR unescaped, DWORD* size, DWORD flags) noexcept {
  if (!url) return E_INVALIDARG;
  if (flags & URL_UNESCAPE_INPLACE) {
    // The result is never longer than the text it came from.
    return Guarded([&] {
      // Decoding finishes in a separate string before url is overwritten, so a failed allocation
      // leaves the caller's text intact. The unescaped and size arguments aren't used in this
      // mode.
      const UrlString text = Unescape(url, flags);
      std::copy(text.begin(), text.end(), url);
      url[text.size()] = u'\0';
      return S_OK;
    });
  }
  if (!unescaped || !size || *size == 0) return E_INVALIDARG;
  return Guarded([&] { return DeliverResult(Unescape(url, flags), unescaped, size); });
}

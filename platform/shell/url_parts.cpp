// UrlGetPartW and UrlIsW.
#include <optional>
#include <string>

#include "url_common.h"

namespace {

using namespace QuvUtils::ShellUrl;

// Schemes whose URLs carry a user, password, host and port.
bool HasFullAuthority(Scheme scheme) noexcept {
  // kFile is answered in GetPart before this is asked.
  switch (scheme) {
    case Scheme::kFtp:
    case Scheme::kHttp:
    case Scheme::kGopher:
    case Scheme::kNews:
    case Scheme::kNntp:
    case Scheme::kTelnet:
    case Scheme::kHttps:
    case Scheme::kSnews:
      return true;
    default:
      return false;
  }
}

// The pieces are views into the URL and must not outlive it. An absent optional means its
// separator was missing, an empty one that nothing stood behind it: 'u:@h' has an empty password,
// 'u@h' has none.
struct Authority {
  std::optional<std::u16string_view> user;
  std::optional<std::u16string_view> password;
  std::u16string_view host;
  std::optional<std::u16string_view> port;
};

// Takes '//user:password@host:port' apart. The user part ends at the first
// '@'; a bracketed host (an IPv6 literal) keeps its colons.
Authority SplitAuthority(std::u16string_view authority) {
  Authority parts;
  std::u16string_view host_port = authority;
  if (const size_t at = authority.find(u'@'); at != std::u16string_view::npos) {
    const std::u16string_view user_info = authority.substr(0, at);
    host_port = authority.substr(at + 1);
    const size_t colon = user_info.find(u':');
    parts.user = user_info.substr(0, colon);
    if (colon != std::u16string_view::npos) parts.password = user_info.substr(colon + 1);
  }
  size_t host_end = host_port.find(u':');
  if (!host_port.empty() && host_port[0] == u'[') {
    const size_t bracket = host_port.find(u']');
    // In '[::1]:80' the search restarts at the bracket, index 4, and finds the colon at 5: the
    // host is '[::1]', the port '80'. Without a closing bracket the first colon still splits.
    if (bracket != std::u16string_view::npos) host_end = host_port.find(u':', bracket);
  }
  parts.host = host_port.substr(0, host_end);
  if (host_end != std::u16string_view::npos) parts.port = host_port.substr(host_end + 1);
  return parts;
}

// The result is as long as the scheme in the URL, so GetPart can use its size + 1 as the offset
// behind the colon.
UrlString LowerScheme(std::u16string_view url) {
  UrlString scheme(url.substr(0, SchemeLength(url)));
  for (auto& c : scheme) c = AsciiLower(c);
  return scheme;
}

HRESULT GetPart(std::u16string_view url, DWORD part, DWORD flags, UrlString& result) {
  const UrlString scheme_name = LowerScheme(url);
  // Answered before the other checks, so a URL without a scheme succeeds with an empty result, and
  // URL_PARTFLAG_KEEPSCHEME has no effect.
  if (part == URL_PART_SCHEME) {
    result = scheme_name;
    return S_OK;
  }
  std::u16string_view value;
  if (part == URL_PART_QUERY) {
    // Only a URL with an authority ('scheme://') has a query.
    const size_t query = url.find(u'?');
    // The test for a scheme must come first: substr(1) on an empty URL would throw, while a scheme
    // guarantees that the colon is there.
    const bool hierarchical = !scheme_name.empty() && url.substr(scheme_name.size() + 1).starts_with(u"//");
    if (hierarchical && query != std::u16string_view::npos) value = url.substr(query + 1);
  } else if (scheme_name.empty()) {
    return E_FAIL;
  } else if (SchemeOf(scheme_name) == Scheme::kFile) {
    // A file URL names a host only behind '//', whole: 'file://u@h:1/'
    // has the host 'u@h:1'; one that starts with a drive is a path.
    if (part != URL_PART_HOSTNAME) return E_FAIL;
    const std::u16string_view rest = url.substr(scheme_name.size() + 1);
    if (rest.starts_with(u"//")) {
      // The search starts at 2, so the subtraction can't wrap below zero; npos - 2 is still larger
      // than any text, and substr cuts it to the end.
      const std::u16string_view host = rest.substr(2, rest.find_first_of(u"/\\?#", 2) - 2);
      // For a drive the value stays empty and the call still succeeds.
      if (!(host.size() >= 2 && IsAsciiLetter(host[0]) && (host[1] == u':' || host[1] == u'|'))) value = host;
    }
  } else {
    const Scheme scheme = SchemeOf(scheme_name);
    if (!HasFullAuthority(scheme)) return E_FAIL;
    const std::u16string_view rest = url.substr(scheme_name.size() + 1);
    if (!rest.starts_with(u"//")) return E_FAIL;
    const std::u16string_view authority = rest.substr(2, rest.find_first_of(u"/\\?#", 2) - 2);
    const Authority parts = SplitAuthority(authority);
    std::optional<std::u16string_view> wanted;
    switch (part) {
      case URL_PART_HOSTNAME:
        wanted = parts.host;
        break;
      case URL_PART_USERNAME:
        wanted = parts.user;
        break;
      case URL_PART_PASSWORD:
        wanted = parts.password;
        break;
      case URL_PART_PORT:
        wanted = parts.port;
        break;
      default:
        return E_INVALIDARG;
    }
    if (!wanted) return E_INVALIDARG;
    value = *wanted;
  }
  result.clear();
  if (flags & URL_PARTFLAG_KEEPSCHEME) {
    result = scheme_name;
    result += u':';
  }
  result += value;
  return S_OK;
}

// Looks at the last unit alone, even when it belongs to a query.
bool IsDirectory(std::u16string_view url) noexcept { return !url.empty() && (url.back() == u'/' || url.back() == u'\\'); }

}  // namespace

HRESULT UrlGetPartW(LPCWSTR url, LPWSTR out, DWORD* size, DWORD part, DWORD flags) noexcept {
  if (!url || !out || !size || *size == 0) return E_INVALIDARG;
  if (part < URL_PART_SCHEME || part > URL_PART_QUERY) return E_INVALIDARG;
  return Guarded([&] {
    UrlString result;
    const HRESULT found = GetPart(url, part, flags, result);
    // When the part isn't found, the caller's buffer and *size stay untouched.
    return FAILED(found) ? found : DeliverResult(result, out, size);
  });
}

BOOL UrlIsW(LPCWSTR url, URLIS test) noexcept {
  if (!url) return FALSE;
  const std::u16string_view text(url);
  const Scheme scheme = SchemeOfUrl(text);
  switch (test) {
    case URLIS_URL:
      // An unknown scheme counts too: 'foo:bar' is a URL, 'C:\x' is not.
      return scheme != Scheme::kNone;
    case URLIS_OPAQUE:
      return IsOpaqueScheme(scheme);
    case URLIS_FILEURL:
      return scheme == Scheme::kFile;
    case URLIS_DIRECTORY:
      return IsDirectory(text);
    case URLIS_HASQUERY:
      // Looser than GetPart, which wants '//' behind the scheme: 'mailto:a?b' has a query here,
      // but GetPart returns an empty one.
      return scheme != Scheme::kNone && text.find(u'?') != std::u16string_view::npos;
    case URLIS_NOHISTORY:
    case URLIS_APPLIABLE:
      // The platform answers FALSE for every text we could put to it
      // (URLs of every scheme, drive paths, bare host names).
      return FALSE;
  }
  // Reached for a test value that the switch doesn't list.
  return FALSE;
}

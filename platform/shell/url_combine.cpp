// UrlCombineW: a relative URL resolved against a base.
#include <algorithm>
#include <string>
#include <utility>

#include "url_common.h"

namespace {

using namespace QuvUtils::ShellUrl;

// Where the path of a hierarchical URL starts (behind the authority), and
// where it ends (at the query or fragment).
struct PathBounds {
  size_t begin;
  size_t end;
};

PathBounds FindPath(std::u16string_view url, size_t scheme_length, bool file) {
  size_t begin = scheme_length + 1;
  if (url.substr(begin, 2) == u"//") begin = std::min(url.find(u'/', begin + 2), url.size());
  const size_t extra = ExtraInfoStart(url.substr(begin), file);
  const size_t end = extra == std::u16string_view::npos ? url.size() : begin + extra;
  return {std::min(begin, end), end};
}

// A drive path given as the relative part: its file URL, with a '/' added
// where no separator follows the drive, as the platform does. Unlike
// UrlCanonicalizeW, the platform then simplifies that URL.
UrlString CombineDrivePath(std::u16string_view relative, DWORD flags) {
  UrlString url(relative);
  if (url.size() > 2 && url[2] != u'\\' && url[2] != u'/') url += u'/';
  UrlString file_url = CanonicalCleanUrl(std::move(url), flags);
  if (flags & URL_DONT_SIMPLIFY) return file_url;
  return CanonicalCleanUrl(std::move(file_url), 0);
}

// Both parts of a joined URL are clean: the relative one was cleaned, and
// canonicalizing the base without flags brings back no tab or line break.
// Only an empty relative part can leave blanks at the end.
UrlString CanonicalJoined(UrlString joined, DWORD flags) {
  DropTrailingBlanks(joined);
  return CanonicalCleanUrl(std::move(joined), flags);
}

// The same for a joined URL that keeps the base's scheme and authority.
UrlString CanonicalJoined(UrlString joined, const CanonicalOrigin& origin, DWORD flags) {
  DropTrailingBlanks(joined);
  return CanonicalBehindOrigin(std::move(joined), origin, flags);
}

UrlString Combine(LPCWSTR base_text, LPCWSTR relative_text, DWORD flags) {
  UrlString relative = CleanUrl(relative_text);
  // Unescaping comes first: an escaped scheme or separator counts as written.
  if (flags & URL_UNESCAPE) relative = UnescapeKeepingStructure(relative);
  const size_t relative_scheme = SchemeLength(relative);
  if (relative_scheme == 0 && StartsWithDrive(relative)) return CombineDrivePath(relative, flags);

  // The base in canonical form, not yet escaped: drive paths become file
  // URLs and '\' becomes '/'. It loses its dot segments, and is unescaped,
  // before the parts are joined, as the caller asks of the result.
  UrlString base = CanonicalUrl(base_text, flags & (URL_DONT_SIMPLIFY | URL_UNESCAPE));
  const size_t base_scheme = SchemeLength(base);
  // The result spells the base's scheme in lower case, a known one or not.
  const Scheme scheme = SchemeOf(std::u16string_view(base).substr(0, base_scheme));
  for (size_t i = 0; i < base_scheme; ++i) base[i] = AsciiLower(base[i]);
  if (relative_scheme > 0) {
    const bool same_scheme = base_scheme > 0 && EqualsAsciiNoCase(std::u16string_view(base).substr(0, base_scheme),
                                                                  std::u16string_view(relative).substr(0, relative_scheme));
    if (!same_scheme) {
      // A URL of its own: behind a base with a scheme the platform spells
      // its scheme in lower case.
      if (base_scheme > 0)
        for (size_t i = 0; i < relative_scheme; ++i) relative[i] = AsciiLower(relative[i]);
      return CanonicalCleanUrl(std::move(relative), flags);
    }
    relative.erase(0, relative_scheme + 1);
  }
  if (base_scheme == 0) return CanonicalCleanUrl(std::move(relative), flags);

  const std::u16string_view base_view = base;
  const bool hierarchical = base.size() > base_scheme + 1 && base[base_scheme + 1] == u'/';
  UrlString joined;
  joined.reserve(base.size() + relative.size());
  // A part that starts with '/' loses its dot segments before it is joined,
  // as a text without a scheme does. Behind an origin that ends in a query
  // ('http://h?x'), or one whose path is left alone ('http://u@h'), the
  // joined URL would keep them; and a '..' can take the authority of a
  // network path with it ('//x/../b' is '//b'), but not when it came with
  // the base's scheme: then it is a URL of its own.
  const bool simplify_part = !(flags & URL_DONT_SIMPLIFY);
  if (!hierarchical) {
    // An opaque URL keeps its data for a fragment only.
    joined = relative.starts_with(u"#") ? base_view.substr(0, std::min(base_view.find(u'#'), base_view.size()))
                                        : base_view.substr(0, base_scheme + 1);
    joined += relative;
    if (simplify_part && relative.starts_with(u"/")) RemoveSchemelessDotSegments(joined, base_scheme + 1);
    return CanonicalJoined(std::move(joined), flags);
  }
  const bool file = scheme == Scheme::kFile;
  const PathBounds path = FindPath(base_view, base_scheme, file);
  const std::u16string_view origin = base_view.substr(0, path.begin);
  const std::u16string_view base_path = base_view.substr(path.begin, path.end - path.begin);
  const size_t last_slash = base_path.rfind(u'/');
  const std::u16string_view directory =
      last_slash == std::u16string_view::npos ? std::u16string_view(u"/") : base_path.substr(0, last_slash + 1);
  const CanonicalOrigin base_origin{scheme, base_scheme, origin.size()};

  if (relative.starts_with(u"//")) {
    joined = base_view.substr(0, base_scheme + 1);
    joined += relative;
    if (simplify_part && relative_scheme == 0) RemoveSchemelessDotSegments(joined, base_scheme + 1);
  } else if (relative.starts_with(u"/")) {
    joined = origin;
    joined += relative;
    if (simplify_part) RemoveSchemelessDotSegments(joined, origin.size());
    return CanonicalJoined(std::move(joined), base_origin, flags);
  } else if (relative.starts_with(u"#")) {
    // A file URL's fragment is a last '#' with no '/' behind it.
    size_t fragment = base_view.find(u'#', path.end);
    if (file) {
      fragment = base_view.rfind(u'#');
      if (fragment != std::u16string_view::npos && base_view.find(u'/', fragment) != std::u16string_view::npos)
        fragment = std::u16string_view::npos;
    }
    joined = base_view.substr(0, std::min(fragment, base_view.size()));
    joined += relative;
  } else {
    joined = origin;
    joined += directory;
    joined += relative;
    return CanonicalJoined(std::move(joined), base_origin, flags);
  }
  return CanonicalJoined(std::move(joined), flags);
}

}  // namespace

HRESULT UrlCombineW(LPCWSTR base, LPCWSTR relative, LPWSTR combined, DWORD* size, DWORD flags) noexcept {
  if (!base || !relative || !size) return E_INVALIDARG;
  if (!combined && *size != 0) return E_INVALIDARG;
  return Guarded([&] {
    const UrlString result = Combine(base, relative, flags);
    if (!combined) {
      *size = static_cast<DWORD>(std::min<size_t>(result.size() + 1, 0xFFFFFFFFu));
      return E_POINTER;
    }
    return DeliverResult(result, combined, size);
  });
}

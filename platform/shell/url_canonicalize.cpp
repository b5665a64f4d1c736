// UrlCanonicalizeW.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "url_common.h"

namespace {

using namespace QuvUtils::ShellUrl;

bool IsDriveSegment(std::u16string_view segment) noexcept {
  return segment.size() == 2 && IsAsciiLetter(segment[0]) && (segment[1] == u':' || segment[1] == u'|');
}

// What stands for the root of a path when its dot segments go.
struct DotRules {
  bool keep_drive = false;  // a leading drive ('/C:/..')
  bool keep_first = false;  // any leading segment ('file:///x/..')
  // A leading segment that a '..' cannot pass (it stays) but that takes
  // no '.' behind it as a root does ('http:ab/./c' is 'http:ab/c').
  bool keep_host = false;
  // Opaque 'host/path' data: a '..' at the host ends the URL there.
  bool end_at_first = false;
  // A '..' above the root, once a segment was removed, ends the URL at its
  // root ('https://h/a/../../g' is 'https://h'); otherwise it stays.
  bool end_above_root = false;
  // The path took '/' for every '\' already, which spares looking for one.
  bool slashes_only = false;
};

// 1 for a '.' segment, 2 for a '..' one, 0 for any other; a segment counts
// by what comes before its '?' or '#'.
size_t DotCount(std::u16string_view segment) noexcept {
  const auto ends_name = [&segment](size_t at) {
    return at == segment.size() || segment[at] == u'?' || segment[at] == u'#';
  };
  if (segment.empty() || segment[0] != u'.') return 0;
  if (ends_name(1)) return 1;
  return segment[1] == u'.' && ends_name(2) ? 2 : 0;
}

constexpr bool IsSeparator(char16_t c) noexcept { return c == u'/' || c == u'\\'; }

// Whether some segment starts with '.' (behind a '/', or a '\' too when
// `backslashes`). Every unit is looked at, without a branch, so that the
// compiler takes many at once.
bool HasDotSegment(std::u16string_view path, bool backslashes) noexcept {
  const auto is = [](char16_t unit, char16_t wanted) -> unsigned { return unit == wanted; };
  unsigned found = 0;
  if (!backslashes) {
    for (size_t i = 1; i < path.size(); ++i) found |= is(path[i], u'.') & is(path[i - 1], u'/');
  } else {
    for (size_t i = 1; i < path.size(); ++i)
      found |= is(path[i], u'.') & (is(path[i - 1], u'/') | is(path[i - 1], u'\\'));
  }
  return found != 0;
}

// One segment of a path, and the separator written before it.
struct Segment {
  std::u16string_view text;
  char16_t separator;
};

// Where a '..' cuts the kept segments. '/' and '\' both separate segments,
// but the platform goes back to the earlier of the last '/' and the last
// '\' ('/a\b/c/..' keeps '/a\', '/a/b\c/..' keeps '/a/'); with one kind
// only, that is the segment before the '..'.
size_t DotDotCut(const UrlVector<Segment>& kept) noexcept {
  size_t last_slash = kept.size();
  size_t last_backslash = kept.size();
  for (size_t i = kept.size(); i-- > 0 && (last_slash == kept.size() || last_backslash == kept.size());) {
    if (kept[i].separator == u'/' && last_slash == kept.size()) last_slash = i;
    if (kept[i].separator == u'\\' && last_backslash == kept.size()) last_backslash = i;
  }
  if (last_slash == kept.size()) return last_backslash;
  if (last_backslash == kept.size()) return last_slash;
  return std::min(last_slash, last_backslash);
}

// The walk itself; without `kBackslashes` it looks for '/' alone, and a
// '..' cuts one segment.
template <bool kBackslashes>
bool WalkDotSegments(UrlString& text, size_t path_begin, const DotRules& rules) {
  const std::u16string_view path = std::u16string_view(text).substr(path_begin);
  const auto segment_end = [&path](size_t from) {
    if constexpr (!kBackslashes) {
      return std::min(path.find(u'/', from), path.size());
    } else {
      while (from < path.size() && !IsSeparator(path[from])) ++from;
      return from;
    }
  };
  UrlVector<Segment> kept;
  if constexpr (kBackslashes)
    kept.reserve(static_cast<size_t>(std::count_if(path.begin(), path.end(), IsSeparator)) + 1);
  else
    kept.reserve(static_cast<size_t>(std::count(path.begin(), path.end(), u'/')) + 1);
  bool removed = false;
  // The separator of a segment that went, for the one that takes its place.
  char16_t pending = 0;
  const auto keep = [&kept, &pending](std::u16string_view segment, char16_t separator) {
    kept.push_back({segment, pending ? pending : separator});
    pending = 0;
  };
  // Segments are taken one at a time: each needs only what was kept before it.
  for (size_t start = 1;;) {
    const size_t end = segment_end(start);
    const bool last = end == path.size();
    const char16_t separator = kBackslashes ? path[start - 1] : u'/';
    const auto segment = path.substr(start, end - start);
    if (!last) start = end + 1;
    const size_t dots = DotCount(segment);
    const auto suffix = segment.substr(dots);
    if (dots == 1) {
      // Behind a root a '.' counts as the first segment of what follows.
      const bool behind_root =
          kept.size() == 1 && (rules.keep_first || (rules.keep_drive && IsDriveSegment(kept[0].text)));
      if ((kept.empty() && !removed) || (!kept.empty() && kept.back().text.empty()) || behind_root || last ||
          !suffix.empty())
        keep(segment, separator);
      else if (!pending)
        pending = separator;
    } else if (dots == 2) {
      const bool first_is_root = rules.keep_first || rules.keep_host || rules.end_at_first;
      const bool at_first = kept.size() == 1 && first_is_root;
      const bool root = at_first || (kept.size() == 1 && rules.keep_drive && IsDriveSegment(kept.back().text));
      if (at_first && (rules.end_at_first || (removed && rules.end_above_root))) return false;
      if (kept.empty() && removed && rules.end_above_root) return false;
      // An empty segment goes only behind a named one ('/a//..' is '/a/').
      const bool empty_kept = !kept.empty() && kept.back().text.empty() &&
                              (kept.size() == 1 || kept[kept.size() - 2].text.empty());
      if (kept.empty() || empty_kept || root) {
        keep(segment, separator);
      } else {
        // A root stays whatever the cut.
        const bool rooted = first_is_root || (rules.keep_drive && IsDriveSegment(kept[0].text));
        const size_t cut = std::max<size_t>(kBackslashes ? DotDotCut(kept) : kept.size() - 1, rooted ? 1 : 0);
        pending = kept[cut].separator;
        kept.resize(cut);
        removed = true;
        if (last || !suffix.empty()) keep(suffix, separator);
      }
    } else {
      keep(segment, separator);
    }
    if (last) break;
  }
  if (kept.empty()) {
    text.resize(path_begin);
    text += pending ? pending : u'/';
    return true;
  }
  // Each kept segment stands for one of the path's, behind a separator of
  // its own, so none is written behind where it is read: moving them forward
  // in order overwrites nothing still to be read. Up to the first segment
  // that went, the kept ones are in their place already.
  char16_t* write = text.data() + path_begin;
  auto segment = kept.begin();
  for (; segment != kept.end() && segment->text.data() == write + 1 && (!kBackslashes || *write == segment->separator);
       ++segment)
    write += 1 + segment->text.size();
  for (; segment != kept.end(); ++segment) {
    *write++ = segment->separator;
    for (const char16_t unit : segment->text) *write++ = unit;
  }
  text.resize(static_cast<size_t>(write - text.data()));
  return true;
}

// Removes '.' and '..' segments of a path that starts with a separator. As the
// platform does, the query and fragment are walked with the path: a segment
// counts by what comes before its '?' or '#' ('..?q' is a '..' followed by
// the query '?q'). '\' separates segments as '/' does, and what follows a
// removed segment takes the separator that stood before it. A '.' stays as
// the first segment (unless a '..' went before it) or the last, behind an
// empty one or a root, or in front of a query. A '..' removes the segment before it,
// a '..' or an empty one behind a named one included, unless that is a root
// (DotRules); then it stays. A final '..' leaves the separator before it.
// Nothing when a '..' ends the URL at its root (DotRules).
// Works in the path's own buffer, the end of `text` from `path_begin`, and
// tells false when the URL ends at its root.
bool RemoveDotSegmentsInPlace(UrlString& text, size_t path_begin, const DotRules& rules) {
  const std::u16string_view path = std::u16string_view(text).substr(path_begin);
  if (path.empty() || !IsSeparator(path[0])) return true;
  const bool backslashes = !rules.slashes_only && path.find(u'\\') != std::u16string_view::npos;
  // Only a segment that starts with '.' can go or take another with it.
  if (!HasDotSegment(path, backslashes)) return true;
  return backslashes ? WalkDotSegments<true>(text, path_begin, rules) : WalkDotSegments<false>(text, path_begin, rules);
}

std::optional<UrlString> RemoveDotSegments(std::u16string_view path, const DotRules& rules = {}) {
  UrlString text(path);
  if (!RemoveDotSegmentsInPlace(text, 0, rules)) return std::nullopt;
  return text;
}

bool StartsWithDriveLetter(std::u16string_view text) noexcept { return text.size() >= 2 && IsDriveSegment(text.substr(0, 2)); }

// The text after "file:". A host that starts with a drive ('//C:/a',
// '//h:80/') is part of the path; escaping also brings the other spellings
// to '///path' or '//host/path', as the platform does.
UrlString NormalizeFileRest(std::u16string_view rest, bool escaping) {
  UrlString text(rest.substr(0, std::min(rest.find(u'?'), rest.size())));
  ForwardSlashes(text);
  text += rest.substr(text.size());
  size_t slashes = 0;
  while (slashes < text.size() && text[slashes] == u'/') ++slashes;
  if (slashes == 2) {
    const size_t host_end = std::min(text.find(u'/', 2), text.size());
    const std::u16string_view host = std::u16string_view(text).substr(2, host_end - 2);
    if (StartsWithDriveLetter(host)) return u"///" + text.substr(2);
    if (escaping && EqualsAsciiNoCase(host, u"localhost")) return u"//" + text.substr(host_end);
    return text;
  }
  if (slashes >= 4) return u"//" + text.substr(slashes);
  if (!escaping || slashes == 0) return text;
  return u"///" + text.substr(slashes);
}

EscapeRules RulesFor(DWORD flags) {
  EscapeRules rules;
  rules.percent = (flags & URL_ESCAPE_PERCENT) != 0;
  rules.spaces_only = (flags & URL_ESCAPE_SPACES_ONLY) != 0;
  return rules;
}

void AppendPart(UrlString& out, std::u16string_view part, DWORD flags, const EscapeRules& rules) {
  if (flags & kEscapeFlags)
    AppendEscaped(out, part, rules);
  else
    out += part;
}

void AppendExtraInfo(UrlString& out, std::u16string_view extra, DWORD flags) {
  if ((flags & URL_ESCAPE_SPACES_ONLY) && !(flags & URL_DONT_ESCAPE_EXTRA_INFO)) {
    EscapeRules rules;
    rules.spaces_only = true;
    AppendEscaped(out, extra, rules);
  } else {
    out += extra;
  }
}

// A text without a scheme: escaped as a whole up to its query; one that
// starts with '/' loses its dot segments as a path does.
UrlString CanonicalizeSchemeless(std::u16string_view text, DWORD flags) {
  const UrlString simplified = flags & URL_DONT_SIMPLIFY ? UrlString(text) : *RemoveDotSegments(text);
  const std::u16string_view whole = simplified;
  const size_t extra = std::min(ExtraInfoStart(whole), whole.size());
  UrlString out;
  AppendPart(out, whole.substr(0, extra), flags, RulesFor(flags));
  AppendExtraInfo(out, whole.substr(extra), flags);
  return out;
}

// Where an authority ends. A file URL's authority runs on over a '#'.
constexpr bool EndsAuthority(char16_t c, bool file) noexcept {
  return c == u'/' || c == u'\\' || c == u'?' || (c == u'#' && !file);
}

// A mail address with a hierarchy ('//host/path', '/path') loses its dot
// segments (unless `simplify` is false) as an https URL does: a '..' above
// the root, once a segment went, ends it there; with a user in the
// authority it stays as it is. An empty path behind a host becomes '/'.
void CanonicalizeMailHierarchy(UrlString& data, bool simplify) {
  size_t path_begin = 0;
  const bool has_authority = data.starts_with(u"//");
  if (has_authority) {
    path_begin = 2;
    while (path_begin < data.size() && !EndsAuthority(data[path_begin], false)) ++path_begin;
    if (std::u16string_view(data).substr(2, path_begin - 2).find(u'@') != std::u16string_view::npos) return;
  }
  DotRules rules;
  rules.end_above_root = true;
  if (simplify && !RemoveDotSegmentsInPlace(data, path_begin, rules))
    data.resize(path_begin);
  else if (has_authority && path_begin > 2 && path_begin == data.size())
    data += u'/';
}

// Other opaque data that looks like 'host/path' loses its dot segments as a
// path does. The host (up to the first '/' or '\', a '?' included) stands
// for a root that a '..' cannot pass, and one that tries ends the URL
// there (in http data it stays). Behind one character and a '/' ('a/b/..'),
// the first two segments are the root, and a '..' behind them stays. Data
// that starts with a separator is a path of its own.
void SimplifyOpaqueData(UrlString& data, Scheme scheme, bool one_unit_host) {
  const size_t separator = std::min(data.find_first_of(u"/\\"), data.size());
  if (separator == data.size()) return;
  DotRules rules;
  if (separator == 0) {
    RemoveDotSegmentsInPlace(data, 0, rules);
    return;
  }
  if (one_unit_host) {
    // A '..' at that root stays; once a segment went, one ends the data
    // there, but in http data.
    rules.keep_first = true;
    rules.end_above_root = scheme != Scheme::kHttp;
    if (!RemoveDotSegmentsInPlace(data, 1, rules)) data.resize(std::min(data.find_first_of(u"/\\", 2), data.size()));
    return;
  }
  rules.keep_host = scheme == Scheme::kHttp;
  rules.end_at_first = !rules.keep_host;
  UrlString rooted = u"/" + data;
  if (RemoveDotSegmentsInPlace(rooted, 0, rules))
    data = rooted.substr(1);
  else
    data.resize(separator);
}

// An opaque URL ('news:a/b'): its '/' are data, escaped with the rest. A
// mail address has no query either: its '?' and '#' are data too.
UrlString CanonicalizeOpaque(std::u16string_view scheme_name, Scheme scheme, std::u16string_view rest,
                                  DWORD flags) {
  UrlString out(scheme_name);
  out += u':';
  EscapeRules rules = RulesFor(flags);
  rules.slash = !rules.spaces_only;
  UrlString data(rest);
  // Both forms are told by the data as written: 'x/...' keeps its first two
  // segments, and 'x/name' (one character, one '/', a plain name) takes a
  // final '/' ('news:a/b' is 'news:a/b/').
  const bool one_unit_host = data.size() > 1 && data[0] != u'/' && data[1] == u'/';
  const auto plain = [](char16_t c) { return IsAsciiLetter(c) || IsAsciiDigit(c) || c == u'.' || c == u'-' || c == u'_'; };
  const bool final_slash = one_unit_host && data.size() > 2 && std::all_of(data.begin() + 2, data.end(), plain);
  // http data takes '/' for '\' before its dot segments go: behind its
  // first unit, or everywhere as it is escaped.
  if (scheme == Scheme::kHttp && !data.empty()) ForwardSlashes(data, flags & kEscapeFlags ? 0 : 1);
  const bool simplify = !(flags & URL_DONT_SIMPLIFY);
  if (scheme == Scheme::kMailto && data.starts_with(u"/"))
    CanonicalizeMailHierarchy(data, simplify);
  else if (simplify)
    SimplifyOpaqueData(data, scheme, one_unit_host);
  if (final_slash) data += u'/';
  const size_t extra = std::min(ExtraInfoStart(data), data.size());
  UrlString main = data.substr(0, extra);
  std::u16string_view after = std::u16string_view(data).substr(extra);
  if (scheme == Scheme::kMailto && (flags & kEscapeFlags)) {
    rules.markers = true;
    main += after;
    after = {};
  }
  AppendPart(out, main, flags, rules);
  AppendExtraInfo(out, after, flags);
  return out;
}


// Query and fragment take '/' for '\' before the dot segments go, as the path
// does, in the schemes that take it at all (here the platform leaves https
// alone).
constexpr bool SlashesWholeTail(Scheme scheme) noexcept { return scheme == Scheme::kHttp || scheme == Scheme::kFile; }

// Only http and file URLs keep a '..' above their root.
constexpr bool EndsAboveRoot(Scheme scheme) noexcept { return scheme != Scheme::kHttp && scheme != Scheme::kFile; }

// A URL with a hierarchy ('scheme:/path', 'scheme://authority/path'), and
// every file URL: '.' and '..' segments go, an empty path becomes '/'.
// `written_rooted`: the URL came as 'file:///x', which the platform reads
// as the folder 'x/'.
UrlString CanonicalizeHierarchical(std::u16string_view scheme_name, Scheme scheme, std::u16string_view rest,
                                        DWORD flags, bool written_rooted) {
  const bool file = scheme == Scheme::kFile;
  std::u16string_view remaining = rest;
  std::u16string_view authority;
  bool has_authority = false;
  if (remaining.size() >= 2 && (remaining[0] == u'/' || remaining[0] == u'\\') &&
      (remaining[1] == u'/' || remaining[1] == u'\\')) {
    has_authority = true;
    size_t end = 2;
    while (end < remaining.size() && !EndsAuthority(remaining[end], file)) ++end;
    authority = remaining.substr(2, end - 2);
    remaining = remaining.substr(end);
  }
  // Path, query and fragment stay in one string; `split` is where the path
  // ends. A file URL has no fragment: its '#' belongs to the path.
  const auto starts_extra = [file](char16_t c) { return c == u'?' || (c == u'#' && !file); };
  UrlString tail(remaining);
  if (SlashesWholeTail(scheme)) ForwardSlashes(tail);

  // 'file:///x/..' treats 'x' as its root. With a user name in the
  // authority the platform leaves the path as it is, even an empty one.
  const bool rooted_file = file && has_authority && authority.empty();
  // Before its dot segments go, only the path's first segment matters: it
  // ends at the next '/' or where the path does.
  const bool has_path = !tail.empty() && !starts_extra(tail[0]);
  const size_t first_begin = has_path ? 1 : 0;
  size_t first_end = first_begin;
  while (first_end < tail.size() && tail[first_end] != u'/' && !starts_extra(tail[first_end])) ++first_end;
  const std::u16string_view first_segment = std::u16string_view(tail).substr(first_begin, first_end - first_begin);
  const bool first_is_drive = StartsWithDriveLetter(first_segment);
  const bool user_given = authority.find(u'@') != std::u16string_view::npos ||
                          (rooted_file && first_segment.find(u'@') != std::u16string_view::npos);
  // Nor does it touch a path behind an empty authority ('http:///a/./b').
  const bool empty_authority = has_authority && authority.empty() && !file;
  bool ended = false;
  if (!(flags & URL_DONT_SIMPLIFY) && !user_given && !empty_authority && has_path) {
    DotRules rules;
    rules.keep_drive = file && authority.empty();  // 'file://host/C:/..' is no drive
    rules.keep_first = rooted_file && written_rooted;
    rules.end_above_root = EndsAboveRoot(scheme);
    rules.slashes_only = SlashesWholeTail(scheme);
    if (!RemoveDotSegmentsInPlace(tail, 0, rules)) {
      ended = true;
      tail.clear();
    }
  }
  size_t split = std::min(ExtraInfoStart(tail, file), tail.size());
  // An empty path behind a host becomes '/', but not behind one with a '%'.
  if (has_authority && !empty_authority && !ended && !user_given && tail.empty() &&
      authority.find(u'%') == std::u16string_view::npos) {
    tail = u"/";
    split = 1;
  }
  if (rooted_file && written_rooted && split == tail.size() && split > 1 &&
      std::u16string_view(tail).find(u'/', 1) == std::u16string_view::npos && !first_is_drive) {
    tail += u'/';
    ++split;
  }
  // An https URL takes '/' for '\' only as it is escaped, behind its dot
  // segments: in its path only, unless it escapes nothing but spaces.
  if (scheme == Scheme::kHttps && (flags & kEscapeFlags)) {
    const size_t end = flags & (URL_ESCAPE_UNSAFE | URL_ESCAPE_PERCENT) ? split : tail.size();
    std::replace(tail.begin(), tail.begin() + static_cast<std::ptrdiff_t>(end), u'\\', u'/');
  }

  UrlString out;
  out.reserve(scheme_name.size() + rest.size() + 8);
  out += scheme_name;
  out += u':';
  const EscapeRules rules = RulesFor(flags);
  if (has_authority) {
    out += u"//";
    AppendPart(out, authority, flags, rules);
  }
  EscapeRules path_rules = rules;
  path_rules.markers = file;
  AppendPart(out, std::u16string_view(tail).substr(0, split), flags, path_rules);
  AppendExtraInfo(out, std::u16string_view(tail).substr(split), flags);
  return out;
}

// A URL joined to a canonical origin needs only its path walked again when
// the flags ask for nothing but the dot segments to go, and canonicalizing
// the whole would copy the origin as it is: a hierarchical URL that is not
// rewritten (as a file URL is) nor opaque (as a mail address is), with an
// authority that names a host and no user.
bool OnlyPathToWalk(std::u16string_view url, const CanonicalOrigin& origin, DWORD flags) noexcept {
  if (flags & (URL_UNESCAPE | URL_DONT_SIMPLIFY | kEscapeFlags)) return false;
  if (origin.scheme == Scheme::kFile || origin.scheme == Scheme::kMailto) return false;
  const size_t authority_begin = origin.scheme_length + 3;
  if (origin.path_begin <= authority_begin || origin.path_begin >= url.size() || url[origin.path_begin] != u'/' ||
      url.substr(origin.scheme_length + 1, 2) != u"//")
    return false;
  for (const char16_t c : url.substr(authority_begin, origin.path_begin - authority_begin))
    if (EndsAuthority(c, false) || c == u'@') return false;
  return true;
}

UrlString WithoutTabsAndLineBreaks(std::u16string_view url) {
  UrlString out;
  out.reserve(url.size());
  for (size_t i = 0; i < url.size();) {
    const size_t run = i;
    // One comparison passes nearly every unit: all three lie below '\r' + 1.
    while (i < url.size() && (url[i] > u'\r' || (url[i] != u'\t' && url[i] != u'\n' && url[i] != u'\r'))) ++i;
    out.append(url.substr(run, i - run));
    ++i;
  }
  DropTrailingBlanks(out);
  return out;
}

}  // namespace

namespace QuvUtils::ShellUrl {

// Tabs and line breaks are dropped anywhere, trailing spaces and controls
// too. Leading ones stay (and are escaped), as the platform keeps them.
UrlString CleanUrl(LPCWSTR url) {
  // The terminator, tabs and line breaks all lie below '\r' + 1: one pass
  // measures a URL and, when it stops at the end, shows there are none.
  size_t end = 0;
  while (url[end] > u'\r') ++end;
  if (url[end] != u'\0') return WithoutTabsAndLineBreaks(url);
  while (end > 0 && url[end - 1] <= u' ') --end;
  return UrlString(url, end);
}

void DropTrailingBlanks(UrlString& text) noexcept {
  size_t end = text.size();
  while (end > 0 && text[end - 1] <= u' ') --end;
  text.resize(end);
}

UrlString UnescapeKeepingStructure(std::u16string_view url) {
  UrlString out;
  out.reserve(url.size());
  for (size_t i = 0; i < url.size(); ++i) {
    const int value = EscapeAt(url, i);
    if (value >= 0 && value != u'?' && value != u'#') {
      out += static_cast<char16_t>(value);
      i += 2;
      continue;
    }
    out += url[i];
  }
  return out;
}

void RemoveSchemelessDotSegments(UrlString& text, size_t from) { RemoveDotSegmentsInPlace(text, from, {}); }

UrlString CanonicalUrl(LPCWSTR url, DWORD flags) { return CanonicalCleanUrl(CleanUrl(url), flags); }

UrlString CanonicalBehindOrigin(UrlString url, const CanonicalOrigin& origin, DWORD flags) {
  if (!OnlyPathToWalk(url, origin, flags)) return CanonicalCleanUrl(std::move(url), flags);
  // What CanonicalizeHierarchical does to such a path, and nothing else.
  if (SlashesWholeTail(origin.scheme)) ForwardSlashes(url, origin.path_begin);
  DotRules rules;
  rules.end_above_root = EndsAboveRoot(origin.scheme);
  rules.slashes_only = SlashesWholeTail(origin.scheme);
  if (!RemoveDotSegmentsInPlace(url, origin.path_begin, rules)) url.resize(origin.path_begin);
  return url;
}

UrlString CanonicalCleanUrl(UrlString text, DWORD flags) {
  if (flags & URL_UNESCAPE) {
    // Alone, the flag unescapes the canonical form: the URL's structure is
    // read from the text as it came ('%2F' is no separator). With an
    // escaping flag the text is unescaped first, then escaped again. Either
    // way the escapes of '?' and '#' stay, as documented; the reference
    // machine unescapes them when the flag is alone.
    if (!(flags & kEscapeFlags))
      return UnescapeKeepingStructure(CanonicalCleanUrl(std::move(text), flags & ~URL_UNESCAPE));
    text = UnescapeKeepingStructure(text);
  }
  const size_t scheme_length = SchemeLength(text);
  if (scheme_length == 0) {
    // A drive path becomes the file URL that UrlCreateFromPathW makes of it.
    if (StartsWithDrive(text)) return FileUrlFromPath(text, false);
    return CanonicalizeSchemeless(text, flags);
  }
  const std::u16string_view scheme_name = std::u16string_view(text).substr(0, scheme_length);
  const Scheme scheme = SchemeOf(scheme_name);
  const bool file = scheme == Scheme::kFile;
  const bool escaping = (flags & kEscapeFlags) != 0;
  std::u16string_view rest = std::u16string_view(text).substr(scheme_length + 1);
  const bool written_rooted = rest.starts_with(u"///") && !rest.starts_with(u"////");
  UrlString file_rest;
  if (file) {
    file_rest = NormalizeFileRest(rest, escaping);
    rest = file_rest;
  }
  // Only '/' starts a hierarchy ('http:\\h' is data), and a '\' that an
  // escaped http URL takes for one.
  const bool opaque = scheme == Scheme::kMailto || rest.empty() ||
                      (rest[0] != u'/' && !(rest[0] == u'\\' && scheme == Scheme::kHttp && escaping));
  if (!file && opaque) return CanonicalizeOpaque(scheme_name, scheme, rest, flags);
  return CanonicalizeHierarchical(scheme_name, scheme, rest, flags, written_rooted);
}

}  // namespace QuvUtils::ShellUrl

HRESULT UrlCanonicalizeW(LPCWSTR url, LPWSTR canonicalized, DWORD* size, DWORD flags) noexcept {
  if (!url || !canonicalized || !size || *size == 0) return E_INVALIDARG;
  return Guarded([&] { return DeliverResult(CanonicalUrl(url, flags), canonicalized, size); });
}

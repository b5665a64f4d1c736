/*
 * Takes a URL apart into a record and joins a record back into a URL. Parse empties the record and
 * passes it to ParseInto, where AuthorityWalk reads from the left up to the start of the path; the
 * rest is then cut into path and extra, and the port is settled last. A failure at any step
 * travels up as false, and Parse clears the half-filled record. The scheme table drives both
 * directions: SetScheme takes kind and port from it, and Compose leaves out a port that equals the
 * table's default.
 */
#include "systemio/url_components.h"

#include <algorithm>
#include <cstdio>

#include "quvutils/text_view.h"

namespace SystemIO::URL::Components {

namespace {

using QuvUtils::Text::AsciiLower;

// The length check comes first because the loop indexes both texts by the size of `a`.
bool EqualsNoCase(std::u16string_view a, std::u16string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// The leading decimal digits of a port, kept to the record's 16 bits (the
// number modulo 65536). A larger number is no failure: the parse serves
// GetPath and ReplaceProtocol, and neither shows the port it read.
uint16_t ParsePort(std::u16string_view text) noexcept {
  uint16_t value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') break;
    // Cutting to 16 bits at each step gives the same result as cutting once at the end: '65537'
    // goes 6553, then 65537, which is stored as 1.
    value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(c - u'0'));
  }
  return value;
}

// Refuses a value that is too long instead of shortening it, and leaves the field untouched.
bool Assign(std::u16string& field, std::u16string_view value, size_t limit) {
  if (value.size() > limit) return false;
  field.assign(value);
  return true;
}

// A record with an unlisted scheme has no kind and so compares unequal to every kind.
bool IsKind(const Record& record, SchemeKind kind) noexcept { return record.kind == kind; }

// The walk over the authority: scheme, user, password, host and port. On
// success `next` is where the path starts.
class AuthorityWalk {
 public:
  AuthorityWalk(std::u16string_view url, Record& record) : m_url(url), m_record(record) {}

  // True once a colon has introduced a port, even one without digits; ParseInto then does not put
  // the default in its place.
  bool PortGiven() const noexcept { return m_portGiven; }

  bool Run(size_t& next) {
    size_t i = 0;
    while (i < m_url.size()) {
      const char16_t c = m_url[i];
      if (c == u':' && !m_inBrackets && !m_schemeSeen) {
        if (!TakeScheme(i, next)) return false;
        // The path has already been located, so there is no authority left to read.
        if (next != kContinue) return true;
        continue;
      }
      if (c == u':' && !m_inBrackets) {
        if (!TakeColon(i)) return false;
        continue;
      }
      if (c == u'@') {
        if (m_userSeen || !Assign(m_record.user, m_work, kMaxUser)) return false;
        m_userSeen = true;
        // The text so far was a user name, so a bracket opened in it must not hide the colon
        // before the port.
        m_inBrackets = false;
        m_work.clear();
        ++i;
        continue;
      }
      if (c == u'/' || c == u'?') {
        if (!m_hostSeen && !Assign(m_record.host, m_work, kMaxHost)) return false;
        next = i;
        // Without a scheme the text is refused, so 'a/b' does not parse.
        return m_schemeSeen;
      }
      if (i + 1 == m_url.size()) {
        // The last character must join the host before it is stored, as no delimiter follows to do
        // it.
        m_work += c;
        if (!m_hostSeen && !Assign(m_record.host, m_work, kMaxHost)) return false;
        next = m_url.size();
        return m_schemeSeen;
      }
      // Colons inside brackets belong to the host, so '[::1]:80' splits only at the colon after
      // the closing bracket.
      if (c == u'[' && m_schemeSeen && !m_hostSeen) m_inBrackets = true;
      if (c == u']') m_inBrackets = false;
      m_work += c;
      ++i;
    }
    next = m_url.size();
    return m_schemeSeen;
  }

 private:
  static constexpr size_t kContinue = static_cast<size_t>(-1);

  // The colon behind the scheme. Sets `next` to where the path starts when
  // the authority ends here, else to kContinue.
  bool TakeScheme(size_t& i, size_t& next) {
    if (!SetScheme(m_record, m_work)) return false;
    m_schemeSeen = true;
    m_work.clear();
    next = kContinue;
    const std::u16string_view behind = m_url.substr(i + 1);
    const bool file = IsKind(m_record, SchemeKind::kFile);
    if (behind.starts_with(u"//")) {
      if (IsKind(m_record, SchemeKind::kMailto)) return false;
      i += 3;
      if (file) next = i;
    } else if (behind.starts_with(u"/")) {
      // A single slash already belongs to the path: 'http:/x' has the path '/x' and no host.
      next = i + 1;
    } else {
      i += 1;
      if (file) next = i;
    }
    return true;
  }

  // A colon after the scheme: either host and port, or user and password.
  bool TakeColon(size_t& i) {
    // The first '/' or '@' decides the meaning: an '@' makes this a user and password, while a
    // slash or the end makes it a host and port.
    size_t stop = i + 1;
    while (stop < m_url.size() && m_url[stop] != u'/' && m_url[stop] != u'@') ++stop;
    const std::u16string_view second = m_url.substr(i + 1, stop - i - 1);
    if (second.size() > kMaxPassword) return false;
    const bool at_sign = stop < m_url.size() && m_url[stop] == u'@';
    if (!m_portSeen && !at_sign) {
      if (!Assign(m_record.host, m_work, kMaxHost)) return false;
      m_record.port = ParsePort(second);
      m_hostSeen = m_portSeen = m_portGiven = true;
      // Stays on the slash, so that Run ends the authority there.
      i = stop;
    } else if (!m_userSeen && at_sign) {
      if (!Assign(m_record.user, m_work, kMaxUser) || !Assign(m_record.password, second, kMaxPassword)) return false;
      // A password needs a user: ':p@h' is refused, ':@h' is not.
      if (!second.empty() && m_work.empty()) return false;
      m_userSeen = true;
      i = stop + 1;
    } else {
      return false;
    }
    m_work.clear();
    return true;
  }

  // Only a view: the URL text must outlive the walk.
  std::u16string_view m_url;
  Record& m_record;
  std::u16string m_work;
  bool m_schemeSeen = false;
  bool m_userSeen = false;
  // Set only with a port. It keeps the slash behind 'h:80' from overwriting the host with the
  // emptied m_work.
  bool m_hostSeen = false;
  bool m_portSeen = false;
  bool m_portGiven = false;
  bool m_inBrackets = false;
};

bool ParseInto(std::u16string_view url, Record& record) {
  AuthorityWalk walk(url, record);
  size_t next = 0;
  if (!walk.Run(next)) return false;

  const bool file = IsKind(record, SchemeKind::kFile);
  size_t path_end = url.size();
  // A file URL keeps '?' and '#' in its path, and its extra part stays empty.
  if (!file) {
    path_end = next;
    while (path_end < url.size() && url[path_end] != u'#' && url[path_end] != u'?') ++path_end;
  }
  const std::u16string_view path = url.substr(next, path_end - next);
  if (!path.empty() && !Assign(record.path, path, kMaxPath)) return false;
  if (!Assign(record.extra, url.substr(path_end), kMaxExtra)) return false;

  // These schemes carry no port, so even one given in the URL is dropped.
  if (file || IsKind(record, SchemeKind::kNews) || IsKind(record, SchemeKind::kMailto))
    record.port = 0;
  else if (!walk.PortGiven())
    record.port = DefaultPort(record);
  return true;
}

}  // namespace

uint16_t DefaultPort(const Record& record) noexcept {
  // The kind is used as an index, so SchemeKind and kSchemeTable must keep the same order.
  return record.kind ? kSchemeTable[static_cast<size_t>(*record.kind)].default_port : 0;
}

bool SetScheme(Record& record, std::u16string_view name) {
  for (size_t kind = 0; kind < kSchemeTable.size(); ++kind) {
    if (!EqualsNoCase(kSchemeTable[kind].name, name)) continue;
    record.kind = static_cast<SchemeKind>(kind);
    record.port = kSchemeTable[kind].default_port;
    record.scheme.assign(name);
    return true;
  }
  if (name.size() > kMaxScheme) return false;
  record.kind.reset();
  record.port = 0;
  record.scheme.assign(name);
  return true;
}

bool Parse(std::u16string_view url, Record& record) {
  record = Record();
  if (ParseInto(url, record)) return true;
  record = Record();
  return false;
}

std::optional<std::u16string> Compose(const Record& record) {
  std::u16string url;
  if (!record.scheme.empty()) {
    url += record.scheme;
    url += u':';
    if (!IsKind(record, SchemeKind::kMailto)) url += u"//";
  }
  if (!record.user.empty()) {
    // The password is written only together with a user.
    url += record.user;
    if (!record.password.empty()) {
      url += u':';
      url += record.password;
    }
    url += u'@';
  }
  if (!record.host.empty()) {
    url += record.host;
    if (record.port != DefaultPort(record)) {
      // The longest text, ':65535', takes 7 units with its terminator.
      char digits[8];
      const int count = std::snprintf(digits, sizeof digits, ":%d", static_cast<int>(record.port));
      url.append(digits, digits + count);
    }
    // Without a separator the path would run into the host name.
    if (!record.path.empty() && record.path[0] != u'/' && record.path[0] != u'\\') url += u'/';
  }
  url += record.path;
  url += record.extra;
  if (url.size() + 1 > kMaxComposed) return std::nullopt;
  return url;
}

}  // namespace SystemIO::URL::Components

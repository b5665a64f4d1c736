#include "systemio/url_components.h"

#include <algorithm>
#include <cstdio>

#include "quvutils/text_view.h"

namespace SystemIO::URL::Components {

namespace {

using QuvUtils::Text::AsciiLower;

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
    value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(c - u'0'));
  }
  return value;
}

bool Assign(std::u16string& field, std::u16string_view value, size_t limit) {
  if (value.size() > limit) return false;
  field.assign(value);
  return true;
}

bool IsKind(const Record& record, SchemeKind kind) noexcept { return record.kind == kind; }

// The walk over the authority: scheme, user, password, host and port. On
// success `next` is where the path starts.
class AuthorityWalk {
 public:
  AuthorityWalk(std::u16string_view url, Record& record) : url_(url), record_(record) {}

  bool PortGiven() const noexcept { return port_given_; }

  bool Run(size_t& next) {
    size_t i = 0;
    while (i < url_.size()) {
      const char16_t c = url_[i];
      if (c == u':' && !in_brackets_ && !scheme_seen_) {
        if (!TakeScheme(i, next)) return false;
        if (next != kContinue) return true;
        continue;
      }
      if (c == u':' && !in_brackets_) {
        if (!TakeColon(i)) return false;
        continue;
      }
      if (c == u'@') {
        if (user_seen_ || !Assign(record_.user, work_, kMaxUser)) return false;
        user_seen_ = true;
        in_brackets_ = false;
        work_.clear();
        ++i;
        continue;
      }
      if (c == u'/' || c == u'?') {
        if (!host_seen_ && !Assign(record_.host, work_, kMaxHost)) return false;
        next = i;
        return scheme_seen_;
      }
      if (i + 1 == url_.size()) {
        work_ += c;
        if (!host_seen_ && !Assign(record_.host, work_, kMaxHost)) return false;
        next = url_.size();
        return scheme_seen_;
      }
      if (c == u'[' && scheme_seen_ && !host_seen_) in_brackets_ = true;
      if (c == u']') in_brackets_ = false;
      work_ += c;
      ++i;
    }
    next = url_.size();
    return scheme_seen_;
  }

 private:
  static constexpr size_t kContinue = static_cast<size_t>(-1);

  // The colon behind the scheme. Sets `next` to where the path starts when
  // the authority ends here, else to kContinue.
  bool TakeScheme(size_t& i, size_t& next) {
    if (!SetScheme(record_, work_)) return false;
    scheme_seen_ = true;
    work_.clear();
    next = kContinue;
    const std::u16string_view behind = url_.substr(i + 1);
    const bool file = IsKind(record_, SchemeKind::kFile);
    if (behind.starts_with(u"//")) {
      if (IsKind(record_, SchemeKind::kMailto)) return false;
      i += 3;
      if (file) next = i;
    } else if (behind.starts_with(u"/")) {
      next = i + 1;
    } else {
      i += 1;
      if (file) next = i;
    }
    return true;
  }

  // A colon after the scheme: either host and port, or user and password.
  bool TakeColon(size_t& i) {
    size_t stop = i + 1;
    while (stop < url_.size() && url_[stop] != u'/' && url_[stop] != u'@') ++stop;
    const std::u16string_view second = url_.substr(i + 1, stop - i - 1);
    if (second.size() > kMaxPassword) return false;
    const bool at_sign = stop < url_.size() && url_[stop] == u'@';
    if (!port_seen_ && !at_sign) {
      if (!Assign(record_.host, work_, kMaxHost)) return false;
      record_.port = ParsePort(second);
      host_seen_ = port_seen_ = port_given_ = true;
      i = stop;
    } else if (!user_seen_ && at_sign) {
      if (!Assign(record_.user, work_, kMaxUser) || !Assign(record_.password, second, kMaxPassword)) return false;
      if (!second.empty() && work_.empty()) return false;
      user_seen_ = true;
      i = stop + 1;
    } else {
      return false;
    }
    work_.clear();
    return true;
  }

  std::u16string_view url_;
  Record& record_;
  std::u16string work_;
  bool scheme_seen_ = false;
  bool user_seen_ = false;
  bool host_seen_ = false;
  bool port_seen_ = false;
  bool port_given_ = false;
  bool in_brackets_ = false;
};

bool ParseInto(std::u16string_view url, Record& record) {
  AuthorityWalk walk(url, record);
  size_t next = 0;
  if (!walk.Run(next)) return false;

  const bool file = IsKind(record, SchemeKind::kFile);
  size_t path_end = url.size();
  if (!file) {
    path_end = next;
    while (path_end < url.size() && url[path_end] != u'#' && url[path_end] != u'?') ++path_end;
  }
  const std::u16string_view path = url.substr(next, path_end - next);
  if (!path.empty() && !Assign(record.path, path, kMaxPath)) return false;
  if (!Assign(record.extra, url.substr(path_end), kMaxExtra)) return false;

  if (file || IsKind(record, SchemeKind::kNews) || IsKind(record, SchemeKind::kMailto))
    record.port = 0;
  else if (!walk.PortGiven())
    record.port = DefaultPort(record);
  return true;
}

}  // namespace

uint16_t DefaultPort(const Record& record) noexcept {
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
      char digits[8];
      const int count = std::snprintf(digits, sizeof digits, ":%d", static_cast<int>(record.port));
      url.append(digits, digits + count);
    }
    if (!record.path.empty() && record.path[0] != u'/' && record.path[0] != u'\\') url += u'/';
  }
  url += record.path;
  url += record.extra;
  if (url.size() + 1 > kMaxComposed) return std::nullopt;
  return url;
}

}  // namespace SystemIO::URL::Components

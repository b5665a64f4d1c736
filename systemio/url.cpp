// The URL helpers that stand on the platform's URL functions, and the
// query-string operations.
#include "quvutils/systemio/url.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "quvutils/platform/shell_url.h"

namespace SystemIO::URL {

namespace {

// Null is treated as an empty URL, which the platform functions and the string constructors below
// can take.
LPCWSTR TextOrEmpty(LPCWSTR text) noexcept { return text ? text : u""; }

// Runs a platform URL function into a buffer of `Capacity` units; the
// result, or the empty string when the function fails.
template <DWORD Capacity, typename Call>
std::u16string Fetch(Call call) {
  std::array<char16_t, Capacity> buffer;  // written by the call before it is read
  // Goes in as the room in the buffer and comes back as the length without the terminator, which
  // is why the string can be built from it directly.
  DWORD size = Capacity;
  // A size that reaches the capacity cannot be a stored, terminated text; building a string from
  // it would read past the buffer.
  if (FAILED(call(buffer.data(), &size)) || size >= Capacity) return {};
  return std::u16string(buffer.data(), size);
}

std::u16string FetchUrl(auto call) { return Fetch<INTERNET_MAX_URL_LENGTH>(call); }

// A part that is empty and a call that failed both give the empty string, so callers cannot tell
// them apart.
std::u16string GetPart(LPCWSTR url, URL_PART part) {
  return FetchUrl([&](LPWSTR out, DWORD* size) { return UrlGetPartW(TextOrEmpty(url), out, size, part, 0); });
}

bool Is(LPCWSTR url, URLIS test) { return UrlIsW(TextOrEmpty(url), test) != FALSE; }

// Whichever of the two marks comes first counts, so a fragment without a query is found as well.
size_t QueryStart(std::u16string_view url) noexcept { return url.find_first_of(u"?#"); }

}  // namespace

// Percent signs are escaped too, so the call is not repeatable without effect: '%20' becomes
// '%2520'.
std::u16string Escape(LPCWSTR url, bool keepExtraInfo) {
  const DWORD flags = URL_ESCAPE_PERCENT | (keepExtraInfo ? URL_DONT_ESCAPE_EXTRA_INFO : 0);
  return FetchUrl([&](LPWSTR out, DWORD* size) { return UrlEscapeW(TextOrEmpty(url), out, size, flags); });
}

// Without the percent flag, existing escapes such as '%20' stay as they are.
std::u16string EscapeSpaces(LPCWSTR url, bool keepExtraInfo) {
  const DWORD flags = URL_ESCAPE_SPACES_ONLY | (keepExtraInfo ? URL_DONT_ESCAPE_EXTRA_INFO : 0);
  return FetchUrl([&](LPWSTR out, DWORD* size) { return UrlEscapeW(TextOrEmpty(url), out, size, flags); });
}

std::u16string Unescape(LPCWSTR url, bool keepExtraInfo) {
  // The platform function takes a writable text; the caller's stays as it is.
  std::u16string copy(TextOrEmpty(url));
  // With the flag set, the text from the '?' or '#' onwards keeps its escapes.
  const DWORD flags = keepExtraInfo ? URL_DONT_UNESCAPE_EXTRA_INFO : 0;
  return FetchUrl([&](LPWSTR out, DWORD* size) { return UrlUnescapeW(copy.data(), out, size, flags); });
}

std::u16string Combine(LPCWSTR base, LPCWSTR relative) {
  return FetchUrl(
      [&](LPWSTR out, DWORD* size) { return UrlCombineW(TextOrEmpty(base), TextOrEmpty(relative), out, size, 0); });
}

// Reads from `url` while writing to a separate buffer; on failure `url` keeps its old text.
bool Canonicalize(std::u16string& url) {
  std::u16string canonical =
      FetchUrl([&](LPWSTR out, DWORD* size) { return UrlCanonicalizeW(url.c_str(), out, size, URL_ESCAPE_UNSAFE); });
  // An empty result is a failure unless the URL was empty to begin with.
  if (canonical.empty() && !url.empty()) return false;
  url = std::move(canonical);
  return true;
}

std::u16string FromFilePath(LPCWSTR path) {
  return FetchUrl([&](LPWSTR out, DWORD* size) { return UrlCreateFromPathW(TextOrEmpty(path), out, size, 0); });
}

// The result is held to MAX_PATH, unlike the other conversions here, so a longer file path gives
// the empty string.
std::u16string ToFilePath(LPCWSTR url) {
  return Fetch<MAX_PATH>([&](LPWSTR out, DWORD* size) { return PathCreateFromUrlW(TextOrEmpty(url), out, size, 0); });
}

std::u16string GetProtocol(LPCWSTR url) { return GetPart(url, URL_PART_SCHEME); }
std::u16string GetHostName(LPCWSTR url) { return GetPart(url, URL_PART_HOSTNAME); }
std::u16string GetUserNameW(LPCWSTR url) { return GetPart(url, URL_PART_USERNAME); }
std::u16string GetPassword(LPCWSTR url) { return GetPart(url, URL_PART_PASSWORD); }

// Reads the leading digits of the port part, so '80' goes 0, 8, 80. No port, or no digit at the
// start, gives 0.
int32_t GetPortNumber(LPCWSTR url) {
  constexpr int64_t kLargest = INT32_MAX;
  int64_t port = 0;
  // The loop keeps the temporary string from GetPart alive until it ends.
  for (char16_t c : GetPart(url, URL_PART_PORT)) {
    if (c < u'0' || c > u'9') break;
    // Capped at each step, so the 64-bit product cannot overflow however many digits follow. The
    // cap is INT32_MAX, not 65535: larger numbers than a real port are returned as read.
    port = std::min(port * 10 + (c - u'0'), kLargest);
  }
  return static_cast<int32_t>(port);
}

bool IsValid(LPCWSTR url) { return Is(url, URLIS_URL); }
bool IsFilePath(LPCWSTR url) { return Is(url, URLIS_FILEURL); }
bool IsDirectory(LPCWSTR url) { return Is(url, URLIS_DIRECTORY); }
bool HasQuery(LPCWSTR url) { return Is(url, URLIS_HASQUERY); }

std::u16string GetQueryString(LPCWSTR url) {
  const std::u16string_view text(TextOrEmpty(url));
  const size_t start = QueryStart(text);
  return start == std::u16string_view::npos ? std::u16string() : std::u16string(text.substr(start));
}

// Cuts off exactly what GetQueryString would return; a URL without either mark stays unchanged.
void DeleteQueryString(std::u16string& url) {
  const size_t start = QueryStart(url);
  if (start != std::u16string::npos) url.erase(start);
}

}  // namespace SystemIO::URL

// The library's own URL parser and composer, with its table of known
// schemes. They stand behind URL::GetPath and URL::ReplaceProtocol and
// follow the original's rules to the letter, limits included.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace SystemIO::URL::Components {

// A position in the scheme table.
enum class SchemeKind : uint8_t { kFtp, kGopher, kHttp, kHttps, kFile, kNews, kMailto, kSocks };

struct SchemeEntry {
  std::u16string_view name;
  uint16_t default_port;
};

inline constexpr std::array<SchemeEntry, 8> kSchemeTable = {{
    {u"ftp", 21},
    {u"gopher", 70},
    {u"http", 80},
    {u"https", 443},
    {u"file", 0},
    {u"news", 0},
    {u"mailto", 0},
    {u"socks", 1080},
}};

inline constexpr size_t kMaxScheme = 32;
inline constexpr size_t kMaxHost = 256;
inline constexpr size_t kMaxUser = 128;
inline constexpr size_t kMaxPassword = 128;
inline constexpr size_t kMaxPath = 2048;
inline constexpr size_t kMaxExtra = 2048;
// The composer's buffer, terminator included.
inline constexpr size_t kMaxComposed = 2084;

struct Record {
  std::u16string scheme;
  std::u16string host;
  std::u16string user;
  std::u16string password;
  std::u16string path;
  std::u16string extra;  // query and fragment with their leading '?' or '#'
  uint16_t port = 0;
  std::optional<SchemeKind> kind;  // none for an unlisted scheme
};

// The default port of the record's scheme, 0 for an unlisted one.
uint16_t DefaultPort(const Record& record) noexcept;

// Sets the scheme name as given, its kind and its default port as the
// port; false (record unchanged) for a name longer than kMaxScheme.
bool SetScheme(Record& record, std::u16string_view name);

// Takes a URL apart into `record`, emptied first; on failure the record is
// empty again and the result false.
bool Parse(std::u16string_view url, Record& record);

// Puts a URL together; nothing when it would need more than kMaxComposed
// units with its terminator.
std::optional<std::u16string> Compose(const Record& record);

}  // namespace SystemIO::URL::Components

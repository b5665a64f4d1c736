// The URL functions that take a URL apart: UrlUnescapeW (into a buffer and
// in place), UrlGetPartW for every part, UrlIsW for every test, and file
// URLs both ways. Every answer fits its buffer, which is allocated to its
// exact size so that a write past it is caught; a size query and the call
// it sizes agree; unescaping in place gives what unescaping into a buffer
// gives; and a plain absolute path comes back from its file URL unchanged.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/support/fuzz_input.h"
#include "quvutils/platform/shell_url.h"

namespace {

using QuvFuzz::Require;

// Calls `call` with a buffer of `capacity` units; answers the text when
// the call succeeded. A call that reports a short buffer must name a size
// above it, and the same call with that size must then succeed.
template <typename Call>
bool Fill(DWORD capacity, Call call, std::u16string& text) {
  auto buffer = std::make_unique<char16_t[]>(capacity);
  DWORD size = capacity;
  HRESULT result = call(buffer.get(), &size);
  if (result == E_POINTER) {
    Require(size > capacity);
    capacity = size;
    buffer = std::make_unique<char16_t[]>(capacity);
    size = capacity;
    result = call(buffer.get(), &size);
    Require(result != E_POINTER);
  }
  if (result != S_OK && result != S_FALSE) return false;
  Require(size < capacity);
  Require(buffer[size] == u'\0');
  text.assign(buffer.get(), size);
  return true;
}

// A path this system's file URLs must give back as written: absolute,
// segments of letters, digits and characters beyond ASCII, one '/' apart.
bool IsPlainAbsolutePath(const std::u16string& path) {
  if (path.size() < 2 || path[0] != u'/' || path.back() == u'/') return false;
  for (size_t i = 0; i < path.size(); ++i) {
    const char16_t c = path[i];
    if (c == u'/') {
      if (i > 0 && path[i - 1] == u'/') return false;
      continue;
    }
    const bool ascii_word = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    const bool beyond_ascii = c >= 0xA0 && (c < 0xD800 || c > 0xDFFF) && c != 0xFFFE && c != 0xFFFF;
    if (!ascii_word && !beyond_ascii) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  QuvFuzz::Input input(data, size);
  const DWORD flags = input.Number32();
  const DWORD capacity = 1 + (input.Byte() | (input.Byte() << 8)) % INTERNET_MAX_URL_LENGTH;
  const std::u16string url = input.Text();

  // Unescaping into a buffer, then in place: the same text.
  std::u16string unescaped;
  const DWORD unescape_flags = flags & ~URL_UNESCAPE_INPLACE;
  std::u16string scratch = url;
  const bool unescaped_ok = Fill(capacity, [&](LPWSTR out, DWORD* length) {
    return UrlUnescapeW(scratch.data(), out, length, unescape_flags);
  }, unescaped);
  Require(scratch == url);
  std::u16string in_place = url;
  if (UrlUnescapeW(in_place.data(), nullptr, nullptr, unescape_flags | URL_UNESCAPE_INPLACE) == S_OK) {
    in_place.resize(std::char_traits<char16_t>::length(in_place.c_str()));
    // An escaped NUL ends the text in place; the buffer form counts past it.
    if (unescaped_ok) Require(in_place == std::u16string(unescaped.c_str()));
  }

  for (DWORD part = URL_PART_NONE; part <= URL_PART_QUERY + 1; ++part) {
    std::u16string text;
    Fill(capacity, [&](LPWSTR out, DWORD* length) {
      return UrlGetPartW(url.c_str(), out, length, part, flags & URL_PARTFLAG_KEEPSCHEME);
    }, text);
  }
  for (DWORD test = URLIS_URL; test <= URLIS_HASQUERY + 1; ++test) UrlIsW(url.c_str(), static_cast<URLIS>(test));

  std::u16string file_url;
  if (Fill(capacity, [&](LPWSTR out, DWORD* length) { return UrlCreateFromPathW(url.c_str(), out, length, 0); },
           file_url)) {
    std::u16string path;
    const bool back = Fill(capacity, [&](LPWSTR out, DWORD* length) {
      return PathCreateFromUrlW(file_url.c_str(), out, length, 0);
    }, path);
    if (IsPlainAbsolutePath(url)) Require(back && path == url);
  }
  std::u16string path;
  Fill(capacity, [&](LPWSTR out, DWORD* length) { return PathCreateFromUrlW(url.c_str(), out, length, 0); }, path);
  return 0;
}

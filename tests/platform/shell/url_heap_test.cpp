// The URL functions work in an arena on their stack: a URL up to the
// longest the platform takes (INTERNET_MAX_URL_LENGTH) is canonicalized,
// combined, escaped and taken apart without one allocation from the heap.
// This program counts every allocation, so it has a target of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "quvutils/platform/shell_url.h"

namespace {

std::atomic<long> g_allocations{0};

}  // namespace

void* operator new(std::size_t size) {
  ++g_allocations;
  if (void* place = std::malloc(size == 0 ? 1 : size)) return place;
  throw std::bad_alloc();
}
void operator delete(void* place) noexcept { std::free(place); }
void operator delete(void* place, std::size_t) noexcept { std::free(place); }

namespace {

constexpr std::u16string_view kOrigin = u"http://user@www.example.com:8080";

// A URL of `length` units with every kind of part the functions work on:
// dot segments, characters to escape, escapes, a query and a fragment.
std::u16string LongUrl(size_t length) {
  std::u16string url(kOrigin);
  const std::u16string pieces[] = {u"/docs", u"/./x", u"/../guide", u"/a b", u"/%41", u"/{}"};
  for (size_t i = 0; url.size() + 12 < length; ++i) url += pieces[i % 6];
  url += u"?q=a b#top";
  return url.substr(0, length);
}

struct Call {
  const char* name;
  HRESULT (*run)(const std::u16string& url, char16_t* out, DWORD* size);
};

const Call kCalls[] = {
    {"canonicalize", [](const std::u16string& url, char16_t* out, DWORD* size) {
       return UrlCanonicalizeW(url.c_str(), out, size, URL_ESCAPE_UNSAFE);
     }},
    {"canonicalize_unescaped", [](const std::u16string& url, char16_t* out, DWORD* size) {
       return UrlCanonicalizeW(url.c_str(), out, size, URL_UNESCAPE);
     }},
    {"combine", [](const std::u16string& url, char16_t* out, DWORD* size) {
       return UrlCombineW(url.c_str(), u"../../api/v2/list?page=3", out, size, 0);
     }},
    // The path of the long URL as the relative part, under a base with a plain host.
    {"combine_relative_path", [](const std::u16string& url, char16_t* out, DWORD* size) {
       return UrlCombineW(u"http://www.example.com/a/b", url.c_str() + kOrigin.size() + 1, out, size, 0);
     }},
    {"escape", [](const std::u16string& url, char16_t* out, DWORD* size) {
       return UrlEscapeW(url.c_str(), out, size, URL_ESCAPE_PERCENT);
     }},
    {"host", [](const std::u16string& url, char16_t* out, DWORD* size) {
       return UrlGetPartW(url.c_str(), out, size, URL_PART_HOSTNAME, 0);
     }},
};

TEST(UrlHeap, NoAllocationUpToTheLongestUrl) {
  for (const size_t length : {size_t{90}, size_t{600}, size_t{INTERNET_MAX_URL_LENGTH - 1}}) {
    const std::u16string url = LongUrl(length);
    for (const Call& call : kCalls) {
      std::u16string out(4 * INTERNET_MAX_URL_LENGTH, u'\0');
      DWORD size = static_cast<DWORD>(out.size());
      const long before = g_allocations.load();
      const HRESULT result = call.run(url, out.data(), &size);
      const long allocations = g_allocations.load() - before;
      EXPECT_EQ(result, S_OK) << call.name << " " << length;
      EXPECT_EQ(allocations, 0) << call.name << " " << length;
    }
  }
}

}  // namespace

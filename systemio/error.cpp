/*
 * Turns system error codes into their message text, giving an empty string when the system has
 * none.
 */
#include "quvutils/systemio/error.h"

#include <memory>

#include "quvutils/platform/errors.h"

namespace SystemIO::Error {

namespace {

struct LocalBlockFree {
  void operator()(char16_t* block) const noexcept { LocalFree(block); }
};
using LocalText = std::unique_ptr<char16_t, LocalBlockFree>;

// System messages may hold inserts such as %1, and no arguments are passed for them, so they must
// stay unexpanded.
constexpr DWORD kSystemMessageFlags =
    FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM;

}  // namespace

std::u16string GetMessageW(DWORD code) {
  LPWSTR block = nullptr;
  // With the allocate flag the function stores a new block's address through this argument, hence
  // the cast of a pointer to a pointer.
  const DWORD length = FormatMessageW(kSystemMessageFlags, nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                      reinterpret_cast<LPWSTR>(&block), 0, nullptr);
  const LocalText text(block);
  if (length == 0 || text == nullptr) return {};
  return std::u16string(text.get(), length);
}

std::u16string GetLastMessage() { return GetMessageW(GetLastError()); }

}  // namespace SystemIO::Error

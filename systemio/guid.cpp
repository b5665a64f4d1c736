#include "quvutils/systemio/guid.h"

#include <memory>
#include <string>
#include <string_view>

#include "quvutils/platform/rpc.h"

namespace QuvUtils {

namespace {

constexpr std::string_view kBraces = "{}";

// The text form is ASCII; anything else becomes a character that cannot
// parse, so that a text never shrinks or grows into a valid one.
std::string ToNarrow(const char16_t* text) {
  std::string narrow;
  if (text == nullptr) return narrow;
  for (; *text != 0; ++text) narrow += *text < 0x80 ? static_cast<char>(*text) : '?';
  return narrow;
}

std::string_view TrimBraces(std::string_view text) noexcept {
  const size_t first = text.find_first_not_of(kBraces);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(kBraces);
  return text.substr(first, last - first + 1);
}

struct RpcStringFree {
  void operator()(unsigned char* text) const noexcept { RpcStringFreeA(&text); }
};
using RpcText = std::unique_ptr<unsigned char, RpcStringFree>;

}  // namespace

Guid::Guid(const char16_t* text) { FromString(text); }

bool Guid::FromString(const char16_t* text) {
  value_ = GUID_NULL;
  const std::string narrow = ToNarrow(text);
  std::string_view form = narrow;
  if (!form.empty() && (form.front() == '{' || form.back() == '}')) form = TrimBraces(form);
  // A copy with its own terminator: the parser reads a null-terminated text,
  // and an empty one (never null) is what fails for an all-brace input.
  std::string terminated(form);
  UUID parsed = GUID_NULL;
  if (UuidFromStringA(reinterpret_cast<RPC_CSTR>(terminated.data()), &parsed) != RPC_S_OK) return false;
  value_ = parsed;
  return true;
}

std::u16string Guid::ToString() const {
  RPC_CSTR text = nullptr;
  if (UuidToStringA(&value_, &text) != RPC_S_OK || text == nullptr) return {};
  const RpcText owner(text);
  std::u16string result;
  for (const unsigned char* c = text; *c != 0; ++c) result += static_cast<char16_t>(*c);
  return result;
}

Guid Guid::Generate() {
  Guid guid;
  UuidCreate(&guid.value_);
  return guid;
}

}  // namespace QuvUtils

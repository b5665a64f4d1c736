#include "quvutils/systemio/guid.h"

#include <memory>
#include <string>
#include <string_view>

#include "quvutils/platform/rpc.h"

namespace QuvUtils {

namespace {

constexpr std::u16string_view kBraces = u"{}";

std::u16string_view TrimBraces(std::u16string_view text) noexcept {
  const size_t first = text.find_first_not_of(kBraces);
  if (first == std::u16string_view::npos) return {};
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
  m_value = GUID_NULL;
  std::u16string_view form = text != nullptr ? text : u"";
  if (!form.empty() && (form.front() == u'{' || form.back() == u'}')) form = TrimBraces(form);
  // The text form is ASCII; anything else becomes a character that cannot
  // parse, so that no text narrows into a valid one. A text of another
  // length cannot parse either and is not copied at all.
  if (form.size() != kUuidStringLength) return false;
  unsigned char narrow[kUuidStringLength + 1];
  for (size_t i = 0; i < form.size(); ++i) narrow[i] = form[i] < 0x80 ? static_cast<unsigned char>(form[i]) : '?';
  narrow[kUuidStringLength] = '\0';
  UUID parsed = GUID_NULL;
  if (UuidFromStringA(narrow, &parsed) != RPC_S_OK) return false;
  m_value = parsed;
  return true;
}

std::u16string Guid::ToString() const {
  RPC_CSTR text = nullptr;
  if (UuidToStringA(&m_value, &text) != RPC_S_OK || text == nullptr) return {};
  const RpcText owner(text);
  std::u16string result;
  for (const unsigned char* c = text; *c != 0; ++c) result += static_cast<char16_t>(*c);
  return result;
}

Guid Guid::Generate() {
  Guid guid;
  UuidCreate(&guid.m_value);
  return guid;
}

}  // namespace QuvUtils

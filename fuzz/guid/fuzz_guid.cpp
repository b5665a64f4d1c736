// The GUID text form on any bytes: the parser never reads past the text,
// whatever parses prints back as the same digits in lower case, and the
// Guid class agrees with the platform parser once braces are set aside.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "quvutils/platform/rpc.h"
#include "quvutils/systemio/guid.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Printed(const UUID& uuid) {
  RPC_CSTR text = nullptr;
  Require(UuidToStringA(&uuid, &text) == RPC_S_OK);
  std::string printed(reinterpret_cast<const char*>(text));
  RpcStringFreeA(&text);
  return printed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that a read past the terminator shows.
  const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  auto* exact = static_cast<unsigned char*>(std::malloc(text.size() + 1));
  std::memcpy(exact, text.c_str(), text.size() + 1);
  UUID uuid = GUID_NULL;
  const RPC_STATUS status = UuidFromStringA(exact, &uuid);
  std::free(exact);
  Require(status == RPC_S_OK || status == RPC_S_INVALID_STRING_UUID);
  if (status == RPC_S_OK) Require(Printed(uuid) == Lower(text));

  std::u16string wide(text.begin(), text.end());
  QuvUtils::Guid guid;
  const bool parsed = guid.FromString(wide.c_str());
  Require(parsed || guid.IsNil());
  if (status == RPC_S_OK) Require(parsed && guid == QuvUtils::Guid(uuid));
  if (parsed) {
    const std::u16string printed = guid.ToString();
    Require(printed.size() == kUuidStringLength);
    Require(QuvUtils::Guid(printed.c_str()) == guid);
  }
  return 0;
}

/*
 * Creates, parses, prints and compares UUIDs, with a sixteen-byte array in text order standing
 * between the struct and its text. Creation fills that array from the kernel's random source and
 * parsing fills it from hex digits; both then build the struct through FromTextOrder, while
 * printing goes the other way through ToTextOrder. The fields are shifted in and out byte by byte,
 * so the text does not depend on the machine's byte order. A string handed out by UuidToStringA
 * comes from malloc and is given back through RpcStringFreeA.
 */
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "quvutils/platform/rpc.h"

namespace {

constexpr std::array<size_t, 4> kHyphenOffsets = {8, 13, 18, 23};
constexpr char kLowerHexDigits[] = "0123456789abcdef";

bool IsHyphenOffset(size_t offset) noexcept {
  for (size_t hyphen : kHyphenOffsets)
    if (offset == hyphen) return true;
  return false;
}

std::optional<uint8_t> HexDigitValue(unsigned char c) noexcept {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

// The sixteen bytes in the order the text form writes them: the three
// leading fields as big-endian numbers, then Data4 as it stands.
using TextOrderBytes = std::array<uint8_t, 16>;

UUID FromTextOrder(const TextOrderBytes& b) noexcept {
  UUID uuid{};
  uuid.Data1 = static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
               static_cast<uint32_t>(b[2]) << 8 | b[3];
  uuid.Data2 = static_cast<uint16_t>(b[4] << 8 | b[5]);
  uuid.Data3 = static_cast<uint16_t>(b[6] << 8 | b[7]);
  std::memcpy(uuid.Data4, b.data() + 8, 8);
  return uuid;
}

TextOrderBytes ToTextOrder(const UUID& uuid) noexcept {
  TextOrderBytes b{};
  b[0] = static_cast<uint8_t>(uuid.Data1 >> 24);
  b[1] = static_cast<uint8_t>(uuid.Data1 >> 16);
  b[2] = static_cast<uint8_t>(uuid.Data1 >> 8);
  b[3] = static_cast<uint8_t>(uuid.Data1);
  b[4] = static_cast<uint8_t>(uuid.Data2 >> 8);
  b[5] = static_cast<uint8_t>(uuid.Data2);
  b[6] = static_cast<uint8_t>(uuid.Data3 >> 8);
  b[7] = static_cast<uint8_t>(uuid.Data3);
  std::memcpy(b.data() + 8, uuid.Data4, 8);
  return b;
}

std::optional<TextOrderBytes> ParseTextForm(const unsigned char* text) noexcept {
  TextOrderBytes bytes{};
  size_t digits = 0;
  // The terminator is checked in the same pass, so a short text is never
  // read past its end.
  for (size_t offset = 0; offset < kUuidStringLength; ++offset) {
    const unsigned char c = text[offset];
    if (IsHyphenOffset(offset)) {
      if (c != '-') return std::nullopt;
      continue;
    }
    const auto value = HexDigitValue(c);
    if (!value) return std::nullopt;
    // The first digit of a pair is pushed into the high half when the second arrives: for "4f" the
    // byte is 0x04, then 0x4F. Hyphens do not advance the digit count, so pairs stay aligned
    // across groups.
    bytes[digits / 2] = static_cast<uint8_t>(bytes[digits / 2] << 4 | *value);
    ++digits;
  }
  if (text[kUuidStringLength] != '\0') return std::nullopt;
  return bytes;
}

bool FillRandom(void* buffer, size_t size) noexcept {
  auto* out = static_cast<uint8_t*>(buffer);
  while (size > 0) {
    // getrandom may deliver fewer bytes than asked, so the loop moves past what arrived and asks
    // for the rest. A signal only causes a retry; another error ends the fill with the buffer
    // possibly part written.
    const ssize_t got = getrandom(out, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

RPC_STATUS UuidCreate(UUID* uuid) noexcept {
  if (uuid == nullptr) return RPC_S_INVALID_ARG;
  TextOrderBytes bytes{};
  if (!FillRandom(bytes.data(), bytes.size())) {
    *uuid = GUID_NULL;
    return RPC_S_UUID_NO_ADDRESS;
  }
  // The masks keep the random low bits and fix the high ones: 0xB7 here becomes 0x47, and 0xF1 in
  // byte 8 becomes 0xB1. The indexes count in text order, so this comes before the conversion to
  // fields.
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4: random
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // variant 10xx: RFC 4122
  *uuid = FromTextOrder(bytes);
  return RPC_S_OK;
}

RPC_STATUS UuidCreateNil(UUID* uuid) noexcept {
  if (uuid == nullptr) return RPC_S_INVALID_ARG;
  *uuid = GUID_NULL;
  return RPC_S_OK;
}

int32_t UuidIsNil(const UUID* uuid, RPC_STATUS* status) noexcept {
  if (status != nullptr) *status = RPC_S_OK;
  return uuid == nullptr || *uuid == GUID_NULL ? TRUE : FALSE;
}

RPC_STATUS UuidFromStringA(RPC_CSTR text, UUID* uuid) noexcept {
  if (uuid == nullptr) return RPC_S_INVALID_ARG;
  // A null text stands for the nil UUID and succeeds, whereas a malformed one leaves the caller's
  // UUID untouched.
  if (text == nullptr) {
    *uuid = GUID_NULL;
    return RPC_S_OK;
  }
  const auto bytes = ParseTextForm(text);
  if (!bytes) return RPC_S_INVALID_STRING_UUID;
  *uuid = FromTextOrder(*bytes);
  return RPC_S_OK;
}

RPC_STATUS UuidToStringA(const UUID* uuid, RPC_CSTR* text) noexcept {
  if (text == nullptr) return RPC_S_INVALID_ARG;
  *text = static_cast<RPC_CSTR>(std::malloc(kUuidStringLength + 1));
  if (*text == nullptr) return RPC_S_OUT_OF_MEMORY;
  const TextOrderBytes bytes = ToTextOrder(uuid != nullptr ? *uuid : GUID_NULL);
  unsigned char* out = *text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Two digits per byte put these hyphens at offsets 8, 13, 18 and 23, where ParseTextForm
    // expects them.
    if (i == 4 || i == 6 || i == 8 || i == 10) *out++ = '-';
    *out++ = static_cast<unsigned char>(kLowerHexDigits[bytes[i] >> 4]);
    *out++ = static_cast<unsigned char>(kLowerHexDigits[bytes[i] & 0x0F]);
  }
  *out = '\0';
  return RPC_S_OK;
}

RPC_STATUS RpcStringFreeA(RPC_CSTR* text) noexcept {
  if (text == nullptr) return RPC_S_OK;
  // Clearing the caller's pointer after the free makes a second call on the same variable
  // harmless, as free accepts null.
  std::free(*text);
  *text = nullptr;
  return RPC_S_OK;
}

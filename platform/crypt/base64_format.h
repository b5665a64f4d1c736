// What the base64 writer and reader share: the alphabet, the formats on
// offer and the names of their header lines.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "quvutils/platform/crypt.h"

namespace QuvUtils::Crypt {

inline constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
inline constexpr size_t kCharactersPerLine = 64;
inline constexpr size_t kBytesPerLine = kCharactersPerLine / 4 * 3;
inline constexpr DWORD kModifierFlags = CRYPT_STRING_NOCRLF | CRYPT_STRING_NOCR | CRYPT_STRING_STRICT;

inline constexpr std::u16string_view kBeginMarker = u"-----BEGIN ";
inline constexpr std::u16string_view kEndMarker = u"-----END ";
inline constexpr std::u16string_view kDashes = u"-----";

// The label between "-----BEGIN " and "-----" for the formats that write
// header lines; none for plain base64; nullopt for a format not on offer.
struct HeaderFormat {
  bool has_header = false;
  std::u16string_view label;
};

inline std::optional<HeaderFormat> WriterFormat(DWORD format) noexcept {
  switch (format) {
    case CRYPT_STRING_BASE64: return HeaderFormat{};
    case CRYPT_STRING_BASE64HEADER: return HeaderFormat{true, u"CERTIFICATE"};
    case CRYPT_STRING_BASE64REQUESTHEADER: return HeaderFormat{true, u"NEW CERTIFICATE REQUEST"};
    case CRYPT_STRING_BASE64X509CRLHEADER: return HeaderFormat{true, u"X509 CRL"};
    default: return std::nullopt;
  }
}

}  // namespace QuvUtils::Crypt

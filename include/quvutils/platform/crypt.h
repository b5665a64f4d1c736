// Base64 text of binary data: CryptBinaryToStringW and CryptStringToBinaryW
// for the base64 formats.
//
// Writing: the standard alphabet ('A'-'Z', 'a'-'z', '0'-'9', '+', '/') with
// '=' padding, in lines of 64 characters; every line, the last one too, ends
// with CR LF (CRYPT_STRING_NOCR: LF alone; CRYPT_STRING_NOCRLF: no line
// breaks at all). The header formats put the body between a
// "-----BEGIN <name>-----" and an "-----END <name>-----" line; those two
// lines always end with a line break (LF under NOCR, CR LF otherwise, also
// under NOCRLF, since a header glued to the body could not be read back).
// Size protocol: with no output buffer the count needed is returned,
// terminating NUL included; with a buffer of at least that many units the
// text and a NUL are written and the count returned excludes the NUL; a
// smaller buffer fails with ERROR_MORE_DATA and returns the count needed.
// As on the platform, 0 input bytes give the count 1 and then 0 characters,
// with nothing written into the buffer.
//
// Reading is lenient the platform's way: CR, LF, space and tab anywhere
// are ignored; missing padding is accepted, and so is too much; a single
// leftover character gives one byte; everything after a group completed by
// its padding is ignored; unused low bits need not be zero. It fails with
// ERROR_INVALID_DATA for a character outside the alphabet and for a padding
// that leaves a group neither complete nor unpadded ("YQ=", "Y=Q="); the
// byte count is then the number of bytes decoded before the fault, and the
// skip and flags outputs are left alone. Given a length of 0 the text is
// read up to its NUL. On success the skip output is the number of
// characters before the "-----BEGIN" line (0 without a header) and the flags
// output the format found (CRYPT_STRING_BASE64 or CRYPT_STRING_BASE64HEADER,
// or the header format asked for).
//
// Only the base64 formats are offered (BASE64HEADER, BASE64,
// BASE64REQUESTHEADER, BASE64_ANY for reading, BASE64X509CRLHEADER); the
// hexadecimal and binary formats fail with ERROR_INVALID_PARAMETER, as do
// null size pointers and counts that would not fit the 32-bit size.
#pragma once

#include "quvutils/export.h"
#include "quvutils/platform/types.h"

inline constexpr DWORD CRYPT_STRING_BASE64HEADER = 0x00000000;
inline constexpr DWORD CRYPT_STRING_BASE64 = 0x00000001;
inline constexpr DWORD CRYPT_STRING_BINARY = 0x00000002;
inline constexpr DWORD CRYPT_STRING_BASE64REQUESTHEADER = 0x00000003;
inline constexpr DWORD CRYPT_STRING_HEX = 0x00000004;
inline constexpr DWORD CRYPT_STRING_HEXASCII = 0x00000005;
inline constexpr DWORD CRYPT_STRING_BASE64_ANY = 0x00000006;
inline constexpr DWORD CRYPT_STRING_ANY = 0x00000007;
inline constexpr DWORD CRYPT_STRING_HEX_ANY = 0x00000008;
inline constexpr DWORD CRYPT_STRING_BASE64X509CRLHEADER = 0x00000009;
inline constexpr DWORD CRYPT_STRING_HEXADDR = 0x0000000A;
inline constexpr DWORD CRYPT_STRING_HEXASCIIADDR = 0x0000000B;
inline constexpr DWORD CRYPT_STRING_HEXRAW = 0x0000000C;
inline constexpr DWORD CRYPT_STRING_STRICT = 0x20000000;
inline constexpr DWORD CRYPT_STRING_NOCRLF = 0x40000000;
inline constexpr DWORD CRYPT_STRING_NOCR = 0x80000000;

extern "C" {

QUVUTILS_API BOOL CryptBinaryToStringW(const BYTE* binary, DWORD binary_size, DWORD flags, LPWSTR text,
                                       DWORD* text_size) noexcept;

QUVUTILS_API BOOL CryptStringToBinaryW(LPCWSTR text, DWORD text_length, DWORD flags, BYTE* binary,
                                       DWORD* binary_size, DWORD* skipped, DWORD* format_found) noexcept;

}  // extern "C"

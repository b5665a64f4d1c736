// Code-page conversion: MultiByteToWideChar and WideCharToMultiByte.
//
// Code pages:
// - 65001 (CP_UTF8): the library's own converter (quvutils/unicode.h),
//   with the platform's replacement of ill-formed input by U+FFFD; an
//   unpaired surrogate becomes EF BF BD.
// - 1200 and 1201: UTF-16 little- and big-endian bytes. (The platform
//   offers these to managed code only and refuses them here; this layer
//   converts them, since ported code reaches for them.) A last odd byte
//   becomes U+FFFD.
// - The Windows single- and double-byte code pages: 874, 932, 936, 949,
//   950, 1250 to 1258, 437, 737, 775, 850, 852, 855, 857, 860 to 866, 869,
//   10000, 20127, 20866, 21866, 28591 to 28599, 28603 and 28605. Their
//   tables come from the system's iconv, completed with the platform's own
//   answers where the two differ: bytes the platform maps that iconv does
//   not (1252's 81, 8D, 8F, 90, 9D become the C1 controls of the same
//   value), its private-use assignments, and its best-fit replacements
//   (U+0100 becomes 'A' in 1252). A character a page cannot hold becomes
//   the default character ('?' unless one is given), and so does every
//   surrogate unit. An invalid double-byte sequence becomes U+30FB in 932
//   and '?' in the others, taking the trail byte with it unless that byte
//   is NUL.
// - CP_ACP (0), and CP_OEMCP, CP_MACCP and CP_THREAD_ACP with it, the
//   system's default code page: 65001 when the LC_CTYPE locale of the
//   calling thread is UTF-8 or the C locale (as in a process that never
//   called setlocale), otherwise the Windows code page of the locale's
//   codeset (ISO-8859-1 gives 28591, KOI8-R 20866, EUC-KR 949, GBK 936,
//   BIG5 950, SHIFT_JIS 932, TIS-620 874, CP1251 1251, ...), and 65001 for
//   a codeset without one. Windows answers 65001 for its ANSI and OEM code
//   pages alike when set to use UTF-8 for worldwide language support; this
//   system has one locale codeset, so the four names stand for one page.
//   GetACP looks at the locale on every call, so a program that calls
//   setlocale later sees its choice from then on.
// Any other code page fails with ERROR_INVALID_PARAMETER, as the platform
// fails for a code page it does not have; so does a listed page whose
// charset the system's iconv lacks (IsValidCodePage tells).
//
// Only flags 0 are offered; other flags fail with ERROR_INVALID_FLAGS.
// Lengths: -1 means NUL-terminated (the count then includes the NUL), 0 or
// below -1 fails with ERROR_INVALID_PARAMETER. An output size of 0 asks for
// the size; an output buffer too small fails with ERROR_INSUFFICIENT_BUFFER
// (what it then holds is unspecified, as on the platform). Input and output
// in one buffer fail with ERROR_INVALID_PARAMETER. Conversions never fail
// on their input.
#pragma once

#include "quvutils/export.h"
#include "quvutils/platform/types.h"

using LPCCH = const char*;
using LPCWCH = const char16_t*;
using LPBOOL = BOOL*;

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_OEMCP = 1;
inline constexpr UINT CP_MACCP = 2;
inline constexpr UINT CP_THREAD_ACP = 3;
inline constexpr UINT CP_UTF16LE = 1200;
inline constexpr UINT CP_UTF16BE = 1201;
inline constexpr UINT CP_UTF8 = 65001;

QUVUTILS_API int MultiByteToWideChar(UINT code_page, DWORD flags, LPCCH multi_byte, int multi_byte_count,
                                     LPWSTR wide, int wide_count) noexcept;

// `default_char` (a NUL-terminated text whose first character replaces what
// the page cannot hold) and `used_default_char` (set when that happened) are
// for the single- and double-byte pages; with 65001, 1200 and 1201 both must
// be null (ERROR_INVALID_PARAMETER otherwise), as on the platform.
QUVUTILS_API int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWCH wide, int wide_count, LPSTR multi_byte,
                                     int multi_byte_count, LPCCH default_char, LPBOOL used_default_char) noexcept;

// The code page CP_ACP stands for (see above), and whether a code page is
// one of those listed.
QUVUTILS_API UINT GetACP() noexcept;
QUVUTILS_API BOOL IsValidCodePage(UINT code_page) noexcept;

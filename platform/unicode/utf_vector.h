// Vector paths of the UTF-8 <-> UTF-16 converter. Each converts from the
// start of its input for as long as the text is made of what it handles
// (ASCII, and for decoding well-formed two- and three-byte sequences) and
// stops before the first block it does not, leaving that to the exact
// scalar rules. They write only units or bytes that belong to the answer
// and never more than the converted prefix needs: the output may be sized
// for the exact count.
#pragma once

#include <cstddef>

namespace QuvUtils::Unicode::Vector {

struct Progress {
  size_t read;
  size_t written;
};

// No path asks for more input than this before it converts a block; a
// shorter text is converted from a copy padded with NULs.
inline constexpr size_t kLongestMargin = 96;

using Utf8Decoder = Progress (*)(const unsigned char* in, size_t size, char16_t* out) noexcept;
using Utf8Encoder = Progress (*)(const char16_t* in, size_t size, char* out) noexcept;

// The best the processor offers, chosen once; a path that converts nothing
// on processors without vector units the library knows.
Utf8Decoder ChosenUtf8Decoder() noexcept;
Utf8Encoder ChosenUtf8Encoder() noexcept;

#if defined(__x86_64__)
Progress DecodeUtf8Sse2(const unsigned char* in, size_t size, char16_t* out) noexcept;
Progress EncodeUtf8Sse2(const char16_t* in, size_t size, char* out) noexcept;
Progress DecodeUtf8Avx2(const unsigned char* in, size_t size, char16_t* out) noexcept;
Progress EncodeUtf8Avx2(const char16_t* in, size_t size, char* out) noexcept;
#endif

}  // namespace QuvUtils::Unicode::Vector

#include "quvutils/unicode.h"

#include <cstdint>
#include <cstring>

#include "utf_vector.h"

namespace QuvUtils::Unicode {

namespace Vector {

namespace {

#if !defined(__x86_64__)
Progress ConvertNothing(const unsigned char*, size_t, char16_t*) noexcept { return {0, 0}; }
Progress ConvertNothing(const char16_t*, size_t, char*) noexcept { return {0, 0}; }
#else
bool HasAvx2() noexcept {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}
#endif

}  // namespace

Utf8Decoder ChosenUtf8Decoder() noexcept {
#if defined(__x86_64__)
  static const Utf8Decoder chosen = HasAvx2() ? DecodeUtf8Avx2 : DecodeUtf8Sse2;
#else
  static const Utf8Decoder chosen = ConvertNothing;
#endif
  return chosen;
}

Utf8Encoder ChosenUtf8Encoder() noexcept {
#if defined(__x86_64__)
  static const Utf8Encoder chosen = HasAvx2() ? EncodeUtf8Avx2 : EncodeUtf8Sse2;
#else
  static const Utf8Encoder chosen = ConvertNothing;
#endif
  return chosen;
}

}  // namespace Vector

namespace {

constexpr bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

constexpr uint64_t kHighBits = 0x8080808080808080ull;
constexpr uint64_t kNonAsciiUnits = 0xFF80FF80FF80FF80ull;

// What one step of the decoder found: a scalar value (or U+FFFD) and the
// bytes it took.
struct Decoded {
  char32_t value;
  size_t length;
};

// Decodes the sequence that starts with a byte of 80..FF.
Decoded DecodeMultiByte(const unsigned char* in, size_t available) {
  constexpr Decoded kInvalidByte{kReplacementCharacter, 1};
  const unsigned char lead = in[0];
  size_t length;
  char32_t value;
  unsigned char first_low = 0x80, first_high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F;
    if (lead == 0xE0) first_low = 0xA0;   // shorter forms are overlong
    if (lead == 0xED) first_high = 0x9F;  // higher ones are surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07;
    if (lead == 0xF0) first_low = 0x90;
    if (lead == 0xF4) first_high = 0x8F;  // above U+10FFFF
  } else {
    return kInvalidByte;
  }
  if (available < 2 || !IsContinuation(in[1])) return kInvalidByte;
  if (in[1] < first_low || in[1] > first_high) return {kReplacementCharacter, 2};
  value = (value << 6) | (in[1] & 0x3F);
  for (size_t i = 2; i < length; ++i) {
    if (i >= available || !IsContinuation(in[i])) return {kReplacementCharacter, i};
    value = (value << 6) | (in[i] & 0x3F);
  }
  return {value, length};
}

// After the vector path stops, the scalar rules take at least this much
// before it is tried again, so that text it cannot handle is not probed at
// every character.
constexpr size_t kScalarStretch = 32;

// Text too short for a vector block (most lines of a text file) goes
// through the vector path from a copy padded with NULs, which are ASCII:
// whatever the path took of the padding, one unit or byte each, is dropped.
constexpr size_t kShortestForVector = 16;

template <typename Kernel, typename In, typename Out>
Vector::Progress ConvertPadded(Kernel kernel, const In* in, size_t size, Out* out) {
  constexpr size_t kPadded = 2 * Vector::kLongestMargin;
  In padded[kPadded];
  std::memcpy(padded, in, size * sizeof(In));
  std::memset(padded + size, 0, (kPadded - size) * sizeof(In));
  Out converted[3 * kPadded + 64];  // a vector's worth past the answer
  Vector::Progress done = kernel(padded, kPadded, converted);
  if (done.read > size) {
    done.written -= done.read - size;
    done.read = size;
  }
  std::memcpy(out, converted, done.written * sizeof(Out));
  return done;
}

// The vector path from `i` on, for the writing passes.
template <typename Kernel, typename In, typename Out>
Vector::Progress ConvertByVector(Kernel kernel, const In* in, size_t size, Out* out) {
  if (size >= Vector::kLongestMargin) return kernel(in, size, out);
  if (size >= kShortestForVector) return ConvertPadded(kernel, in, size, out);
  return {0, 0};
}

// One routine counts and writes, so that the size query and the conversion
// can never disagree.
template <bool kWrite>
size_t DecodeUtf8(const unsigned char* in, size_t size, char16_t* out) {
  size_t produced = 0;
  size_t i = 0;
  [[maybe_unused]] size_t vector_from = 0;
  [[maybe_unused]] const Vector::Utf8Decoder vector = kWrite ? Vector::ChosenUtf8Decoder() : nullptr;
  while (i < size) {
    if constexpr (kWrite) {
      if (i >= vector_from) {
        const Vector::Progress done = ConvertByVector(vector, in + i, size - i, out + produced);
        i += done.read;
        produced += done.written;
        vector_from = i + kScalarStretch;
        if (i == size) break;
      }
    }
    if (in[i] < 0x80) {
      // Runs of ASCII go eight bytes at a time.
      while (i + 8 <= size) {
        uint64_t word;
        std::memcpy(&word, in + i, 8);
        if (word & kHighBits) break;
        if constexpr (kWrite)
          for (size_t k = 0; k < 8; ++k) out[produced + k] = in[i + k];
        produced += 8;
        i += 8;
      }
      while (i < size && in[i] < 0x80) {
        if constexpr (kWrite) out[produced] = in[i];
        ++produced;
        ++i;
      }
      continue;
    }
    const Decoded decoded = DecodeMultiByte(in + i, size - i);
    i += decoded.length;
    if (decoded.value < 0x10000) {
      if constexpr (kWrite) out[produced] = static_cast<char16_t>(decoded.value);
      ++produced;
    } else {
      if constexpr (kWrite) {
        const char32_t offset = decoded.value - 0x10000;
        out[produced] = static_cast<char16_t>(0xD800 + (offset >> 10));
        out[produced + 1] = static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
      }
      produced += 2;
    }
  }
  return produced;
}

template <bool kWrite>
size_t EncodeUtf8(const char16_t* in, size_t size, char* out) {
  size_t produced = 0;
  const auto put = [&](char32_t byte) {
    if constexpr (kWrite) out[produced] = static_cast<char>(byte);
    ++produced;
  };
  size_t i = 0;
  [[maybe_unused]] size_t vector_from = 0;
  [[maybe_unused]] const Vector::Utf8Encoder vector = kWrite ? Vector::ChosenUtf8Encoder() : nullptr;
  while (i < size) {
    if constexpr (kWrite) {
      if (i >= vector_from) {
        const Vector::Progress done = ConvertByVector(vector, in + i, size - i, out + produced);
        i += done.read;
        produced += done.written;
        vector_from = i + kScalarStretch;
        if (i == size) break;
      }
    }
    // Runs of ASCII go four units at a time.
    while (i + 4 <= size) {
      uint64_t units;
      std::memcpy(&units, in + i, 8);
      if (units & kNonAsciiUnits) break;
      if constexpr (kWrite)
        for (size_t k = 0; k < 4; ++k) out[produced + k] = static_cast<char>(in[i + k]);
      produced += 4;
      i += 4;
    }
    if (i == size) break;
    char32_t value = in[i++];
    if (value < 0x80) {
      put(value);
    } else if (value < 0x800) {
      put(0xC0 | (value >> 6));
      put(0x80 | (value & 0x3F));
    } else if (IsHighSurrogate(char16_t(value)) && i < size && IsLowSurrogate(in[i])) {
      value = 0x10000 + ((value - 0xD800) << 10) + (char32_t(in[i++]) - 0xDC00);
      put(0xF0 | (value >> 18));
      put(0x80 | ((value >> 12) & 0x3F));
      put(0x80 | ((value >> 6) & 0x3F));
      put(0x80 | (value & 0x3F));
    } else {
      if (IsSurrogate(char16_t(value))) value = kReplacementCharacter;
      put(0xE0 | (value >> 12));
      put(0x80 | ((value >> 6) & 0x3F));
      put(0x80 | (value & 0x3F));
    }
  }
  return produced;
}

const unsigned char* Bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

}  // namespace

size_t Utf8ToUtf16(std::string_view utf8, char16_t* out) noexcept {
  return out ? DecodeUtf8<true>(Bytes(utf8), utf8.size(), out) : DecodeUtf8<false>(Bytes(utf8), utf8.size(), nullptr);
}

size_t Utf16ToUtf8(std::u16string_view utf16, char* out) noexcept {
  return out ? EncodeUtf8<true>(utf16.data(), utf16.size(), out)
             : EncodeUtf8<false>(utf16.data(), utf16.size(), nullptr);
}

void AppendUtf8AsUtf16(std::string_view utf8, std::u16string& out) {
  // Never more units than bytes: one pass into room for the worst case.
  const size_t start = out.size();
  out.resize(start + utf8.size());
  out.resize(start + DecodeUtf8<true>(Bytes(utf8), utf8.size(), out.data() + start));
}

void AppendUtf16AsUtf8(std::u16string_view utf16, std::string& out) {
  const size_t start = out.size();
  out.resize(start + EncodeUtf8<false>(utf16.data(), utf16.size(), nullptr));
  EncodeUtf8<true>(utf16.data(), utf16.size(), out.data() + start);
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  AppendUtf8AsUtf16(utf8, out);
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  AppendUtf16AsUtf8(utf16, out);
  return out;
}

}  // namespace QuvUtils::Unicode

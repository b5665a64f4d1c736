// The block loops of the vector converter, compiled once per instruction
// set (utf_vector_sse2.cpp and utf_vector_avx2.cpp); everything here has
// internal linkage so that the two builds never mix.
#pragma once

#include <immintrin.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "utf_vector.h"

namespace QuvUtils::Unicode::Vector {
namespace {

#if defined(__AVX2__)
constexpr bool kHasShuffle = true;
#else
constexpr bool kHasShuffle = false;
#endif

// Every three input bytes or every input unit give at least one output
// unit or byte, whatever the text: while this much input is left, stores
// of a whole vector past the converted prefix stay inside the answer.
constexpr size_t kDecodeMargin = 48;
constexpr size_t kEncodeMargin = 16;

inline uint32_t Mask(__m128i bytes) noexcept { return static_cast<uint32_t>(_mm_movemask_epi8(bytes)); }

// Bytes equal to `value` once `bits` are kept, as a mask over 32 bytes.
inline uint32_t MaskOf(__m128i low, __m128i high, int bits, int value) noexcept {
  const __m128i keep = _mm_set1_epi8(static_cast<char>(bits));
  const __m128i want = _mm_set1_epi8(static_cast<char>(value));
  return Mask(_mm_cmpeq_epi8(_mm_and_si128(low, keep), want)) |
         Mask(_mm_cmpeq_epi8(_mm_and_si128(high, keep), want)) << 16;
}

// True when no unit has any of `bits`.
inline bool NoneHas(__m128i units, __m128i bits) noexcept {
  return Mask(_mm_cmpeq_epi16(_mm_and_si128(units, bits), _mm_setzero_si128())) == 0xFFFF;
}

inline void StoreWidened(__m128i bytes, char16_t* out) noexcept {
  const __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
}

// The scalar value each of eight positions would have as the start of a
// sequence: the byte itself below 80, else a two- or three-byte value.
inline __m128i ValuesAt(__m128i first, __m128i second, __m128i third) noexcept {
  const __m128i is_ascii = _mm_cmplt_epi16(first, _mm_set1_epi16(0x80));
  const __m128i is_three = _mm_cmpeq_epi16(_mm_and_si128(first, _mm_set1_epi16(0xF0)), _mm_set1_epi16(0xE0));
  const __m128i low6 = _mm_set1_epi16(0x3F);
  const __m128i two = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(first, _mm_set1_epi16(0x1F)), 6),
                                   _mm_and_si128(second, low6));
  const __m128i three = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(first, 12),  // the top bits fall out
                                                  _mm_slli_epi16(_mm_and_si128(second, low6), 6)),
                                     _mm_and_si128(third, low6));
  const __m128i multi = _mm_or_si128(_mm_and_si128(is_three, three), _mm_andnot_si128(is_three, two));
  return _mm_or_si128(_mm_and_si128(is_ascii, first), _mm_andnot_si128(is_ascii, multi));
}

#if defined(__AVX2__)
// For each mask of eight 16-bit lanes, the byte shuffle that moves the
// lanes the mask selects to the front in order.
constexpr std::array<std::array<uint8_t, 16>, 256> MakeLanePacks() {
  std::array<std::array<uint8_t, 16>, 256> packs{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    unsigned at = 0;
    for (unsigned lane = 0; lane < 8; ++lane) {
      if ((mask >> lane & 1) == 0) continue;
      packs[mask][at++] = static_cast<uint8_t>(2 * lane);
      packs[mask][at++] = static_cast<uint8_t>(2 * lane + 1);
    }
    while (at < 16) packs[mask][at++] = 0x80;
  }
  return packs;
}
alignas(16) constexpr auto kLanePacks = MakeLanePacks();

// For each mask of eight units that take two bytes, the byte shuffle that
// keeps the first byte of every unit and the second of those.
constexpr std::array<std::array<uint8_t, 16>, 256> MakeBytePacks() {
  std::array<std::array<uint8_t, 16>, 256> packs{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    unsigned at = 0;
    for (unsigned unit = 0; unit < 8; ++unit) {
      packs[mask][at++] = static_cast<uint8_t>(2 * unit);
      if ((mask >> unit & 1) != 0) packs[mask][at++] = static_cast<uint8_t>(2 * unit + 1);
    }
    while (at < 16) packs[mask][at++] = 0x80;
  }
  return packs;
}
alignas(16) constexpr auto kBytePacks = MakeBytePacks();

inline __m128i Pack(const std::array<uint8_t, 16>& shuffle, __m128i values) noexcept {
  return _mm_shuffle_epi8(values, _mm_load_si128(reinterpret_cast<const __m128i*>(shuffle.data())));
}
#endif

// Writes the values of the positions in `starts` (16 bits) in order;
// answers how many.
inline size_t WriteStarts(__m128i low, __m128i high, uint32_t starts, char16_t* out) noexcept {
#if defined(__AVX2__)
  const unsigned low_starts = starts & 0xFF;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), Pack(kLanePacks[low_starts], low));
  const size_t low_count = static_cast<size_t>(__builtin_popcount(low_starts));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + low_count), Pack(kLanePacks[starts >> 8], high));
  return low_count + static_cast<size_t>(__builtin_popcount(starts >> 8));
#else
  alignas(16) char16_t values[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(values), low);
  _mm_store_si128(reinterpret_cast<__m128i*>(values + 8), high);
  size_t written = 0;
  for (; starts != 0; starts &= starts - 1) out[written++] = values[__builtin_ctz(starts)];
  return written;
#endif
}

Progress DecodeBlocks(const unsigned char* in, size_t size, char16_t* out) noexcept {
  size_t read = 0, written = 0;
  const __m128i zero = _mm_setzero_si128();
  while (size - read >= kDecodeMargin) {
    const unsigned char* at = in + read;
#if defined(__AVX2__)
    const __m256i wide = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    if (_mm256_movemask_epi8(wide) == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + written), _mm256_cvtepu8_epi16(_mm256_castsi256_si128(wide)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + written + 16),
                          _mm256_cvtepu8_epi16(_mm256_extracti128_si256(wide, 1)));
      read += 32;
      written += 32;
      continue;
    }
#endif
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    if (Mask(low) == 0) {
      StoreWidened(low, out + written);
      read += 16;
      written += 16;
      continue;
    }
    // A block of sixteen start positions, and the two bytes after it that
    // their sequences may reach.
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16));
    const uint32_t continuation = MaskOf(low, high, 0xC0, 0x80);
    const uint32_t non_ascii = Mask(low);
    const uint32_t lead2 = MaskOf(low, high, 0xE0, 0xC0) & ~MaskOf(low, high, 0xFE, 0xC0) & 0xFFFF;
    const uint32_t lead3 = MaskOf(low, high, 0xF0, 0xE0) & 0xFFFF;
    if ((non_ascii & ~continuation & ~lead2 & ~lead3) != 0) break;  // C0, C1, F0..FF: the scalar rules
    const uint32_t expected = (lead2 | lead3) << 1 | lead3 << 2;
    const unsigned length = 16 + static_cast<unsigned>(__builtin_popcount(expected >> 16));
    const uint32_t taken = (1u << length) - 1;
    if (((continuation ^ expected) & taken) != 0) break;  // a cut or stray sequence
    const uint32_t below_a0 = MaskOf(low, high, 0xE0, 0x80), from_a0 = MaskOf(low, high, 0xE0, 0xA0);
    const uint32_t e0 = MaskOf(low, high, 0xFF, 0xE0) & 0xFFFF, ed = MaskOf(low, high, 0xFF, 0xED) & 0xFFFF;
    if (((e0 << 1 & below_a0) | (ed << 1 & from_a0)) != 0) break;  // overlong, or a surrogate

    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
    const __m128i third = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 2));
    const __m128i values_low = ValuesAt(_mm_unpacklo_epi8(low, zero), _mm_unpacklo_epi8(second, zero),
                                        _mm_unpacklo_epi8(third, zero));
    const __m128i values_high = ValuesAt(_mm_unpackhi_epi8(low, zero), _mm_unpackhi_epi8(second, zero),
                                         _mm_unpackhi_epi8(third, zero));
    written += WriteStarts(values_low, values_high, ~continuation & 0xFFFF, out + written);
    read += length;
  }
  return {read, written};
}

Progress EncodeBlocks(const char16_t* in, size_t size, char* out) noexcept {
  size_t read = 0, written = 0;
  const __m128i non_ascii = _mm_set1_epi16(static_cast<short>(0xFF80));
  while (size - read >= kEncodeMargin) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + read));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + read + 8));
    if (NoneHas(_mm_or_si128(first, second), non_ascii)) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + written), _mm_packus_epi16(first, second));
      read += 16;
      written += 16;
      continue;
    }
    if constexpr (!kHasShuffle) break;
#if defined(__AVX2__)
    // Eight units of one or two bytes each; a larger unit is the scalar
    // rules' (three bytes, surrogates).
    if (!NoneHas(first, _mm_set1_epi16(static_cast<short>(0xF800)))) break;
    const __m128i two_bytes = _mm_cmpgt_epi16(first, _mm_set1_epi16(0x7F));
    const __m128i lead = _mm_or_si128(_mm_srli_epi16(first, 6), _mm_set1_epi16(0xC0));
    const __m128i head = _mm_or_si128(_mm_and_si128(two_bytes, lead), _mm_andnot_si128(two_bytes, first));
    const __m128i tail = _mm_or_si128(_mm_and_si128(first, _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80));
    const __m128i pairs = _mm_or_si128(head, _mm_slli_epi16(tail, 8));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(two_bytes, two_bytes)) & 0xFF);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + written), Pack(kBytePacks[mask], pairs));
    read += 8;
    written += 8 + static_cast<size_t>(__builtin_popcount(mask));
#endif
  }
  return {read, written};
}

}  // namespace
}  // namespace QuvUtils::Unicode::Vector

// The block loops of the vector converter, compiled once per instruction
// set (utf_vector_sse2.cpp and utf_vector_avx2.cpp); everything here has
// internal linkage so that the two builds never mix.
//
// Decoding takes a block of start positions at a time: it classifies every
// byte, checks that continuation bytes stand exactly where the leads of
// the block expect them (and that E0 and ED are followed by what makes a
// shortest form and no surrogate), computes the value each position would
// have as the start of a sequence, and keeps the values of the positions
// that are starts. Any other byte (C0, C1, F0..FF) or a cut sequence ends
// the vector path before the block.
#pragma once

#include <immintrin.h>

#include <array>
#include <cstdint>

#include "utf_vector.h"

namespace QuvUtils::Unicode::Vector {
namespace {

inline uint32_t Mask(__m128i bytes) noexcept { return static_cast<uint32_t>(_mm_movemask_epi8(bytes)); }

inline void StoreWidened(__m128i bytes, char16_t* out) noexcept {
  const __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
}

// True when no unit has any of `bits`.
inline bool NoneHas(__m128i units, __m128i bits) noexcept {
  return Mask(_mm_cmpeq_epi16(_mm_and_si128(units, bits), _mm_setzero_si128())) == 0xFFFF;
}

// Sixteen units below 80 as bytes, in one store; false when one is not.
inline bool NarrowAscii(const char16_t* in, char* out) noexcept {
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8));
  if (!NoneHas(_mm_or_si128(first, second), _mm_set1_epi16(static_cast<short>(0xFF80)))) return false;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(first, second));
  return true;
}

#if defined(__AVX2__)

// Every three input bytes or every input unit give at least one output
// unit or byte, whatever the text: while this much input is left, stores
// of whole vectors past the converted prefix stay inside the answer.
constexpr size_t kDecodeMargin = 96;
constexpr size_t kEncodeMargin = 32;

using Shuffle = std::array<uint8_t, 16>;

// For each mask of eight 16-bit lanes, the byte shuffle that moves the
// lanes the mask selects to the front in order.
constexpr std::array<Shuffle, 256> MakeLanePacks() {
  std::array<Shuffle, 256> packs{};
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
alignas(64) constexpr auto kLanePacks = MakeLanePacks();

// For four units in 32-bit lanes holding their three possible bytes, the
// shuffle that keeps the bytes each unit takes: index bits 0..3 say which
// units take a second byte, bits 4..7 which take a third.
struct BytePack {
  Shuffle shuffle;
  uint8_t length;
};
constexpr std::array<BytePack, 256> MakeBytePacks() {
  std::array<BytePack, 256> packs{};
  for (unsigned index = 0; index < 256; ++index) {
    unsigned at = 0;
    for (unsigned unit = 0; unit < 4; ++unit) {
      packs[index].shuffle[at++] = static_cast<uint8_t>(4 * unit);
      if ((index >> unit & 1) != 0) packs[index].shuffle[at++] = static_cast<uint8_t>(4 * unit + 1);
      if ((index >> (unit + 4) & 1) != 0) packs[index].shuffle[at++] = static_cast<uint8_t>(4 * unit + 2);
    }
    packs[index].length = static_cast<uint8_t>(at);
    while (at < 16) packs[index].shuffle[at++] = 0x80;
  }
  return packs;
}
alignas(64) constexpr auto kBytePacks = MakeBytePacks();

inline __m128i Load(const Shuffle& shuffle) noexcept {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(shuffle.data()));
}

inline uint32_t Mask(__m256i bytes) noexcept { return static_cast<uint32_t>(_mm256_movemask_epi8(bytes)); }

// Bytes within [low, low + span] (unsigned), as a mask.
inline uint32_t InRange(__m256i bytes, int low, int span) noexcept {
  const __m256i moved = _mm256_sub_epi8(bytes, _mm256_set1_epi8(static_cast<char>(low)));
  return Mask(_mm256_cmpeq_epi8(_mm256_min_epu8(moved, _mm256_set1_epi8(static_cast<char>(span))), moved));
}

inline uint32_t Continuations(__m256i bytes) noexcept {
  return Mask(_mm256_cmpgt_epi8(_mm256_set1_epi8(-64), bytes));  // 80..BF are -128..-65
}

// The value each of sixteen positions would have as the start of a
// sequence: the byte itself below 80, else a two- or three-byte value.
inline __m256i ValuesAt(__m128i first8, __m128i second8, __m128i third8) noexcept {
  const __m256i first = _mm256_cvtepu8_epi16(first8);
  const __m256i second = _mm256_cvtepu8_epi16(second8);
  const __m256i third = _mm256_cvtepu8_epi16(third8);
  const __m256i low6 = _mm256_set1_epi16(0x3F);
  const __m256i is_ascii = _mm256_cmpgt_epi16(_mm256_set1_epi16(0x80), first);
  const __m256i is_three = _mm256_cmpeq_epi16(_mm256_and_si256(first, _mm256_set1_epi16(0xF0)), _mm256_set1_epi16(0xE0));
  const __m256i two = _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(first, _mm256_set1_epi16(0x1F)), 6),
                                      _mm256_and_si256(second, low6));
  const __m256i three = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(first, 12),  // the top bits fall out
                                                        _mm256_slli_epi16(_mm256_and_si256(second, low6), 6)),
                                        _mm256_and_si256(third, low6));
  return _mm256_blendv_epi8(_mm256_blendv_epi8(two, three, is_three), first, is_ascii);
}

// Writes the values of the sixteen positions whose bits `starts` has, in
// order; answers how many.
inline size_t WriteStarts(__m256i values, uint32_t starts, char16_t* out) noexcept {
  const unsigned low = starts & 0xFF, high = starts >> 8 & 0xFF;
  const __m256i packed = _mm256_shuffle_epi8(values, _mm256_set_m128i(Load(kLanePacks[high]), Load(kLanePacks[low])));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
  const auto low_count = static_cast<size_t>(__builtin_popcount(low));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + low_count), _mm256_extracti128_si256(packed, 1));
  return low_count + static_cast<size_t>(__builtin_popcount(high));
}

Progress DecodeBlocks(const unsigned char* in, size_t size, char16_t* out) noexcept {
  size_t read = 0, written = 0;
  while (size - read >= kDecodeMargin) {
    const unsigned char* at = in + read;
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const uint32_t non_ascii = Mask(bytes);
    if (non_ascii == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + written), _mm256_cvtepu8_epi16(_mm256_castsi256_si128(bytes)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + written + 16),
                          _mm256_cvtepu8_epi16(_mm256_extracti128_si256(bytes, 1)));
      read += 32;
      written += 32;
      continue;
    }
    // Thirty-two start positions, and the two bytes after them that their
    // sequences may reach.
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
    const uint64_t continuation = Continuations(bytes) | uint64_t{Continuations(next)} << 32;
    const uint32_t lead2 = InRange(bytes, 0xC2, 0xDF - 0xC2), lead3 = InRange(bytes, 0xE0, 0x0F);
    if ((non_ascii & ~static_cast<uint32_t>(continuation) & ~lead2 & ~lead3) != 0) break;  // C0, C1, F0..FF
    const uint64_t expected = uint64_t{lead2 | lead3} << 1 | uint64_t{lead3} << 2;
    const unsigned length = 32 + static_cast<unsigned>(__builtin_popcountll(expected >> 32));
    if (((continuation ^ expected) & ((uint64_t{1} << length) - 1)) != 0) break;  // a cut or stray sequence

    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
    const uint32_t e0 = Mask(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(static_cast<char>(0xE0))));
    const uint32_t ed = Mask(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(static_cast<char>(0xED))));
    if ((e0 | ed) != 0) {
      const uint32_t below_a0 = InRange(second, 0x80, 0x1F), from_a0 = InRange(second, 0xA0, 0x1F);
      if (((e0 & below_a0) | (ed & from_a0)) != 0) break;  // overlong, or a surrogate
    }
    const __m256i third = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 2));
    const uint32_t starts = ~static_cast<uint32_t>(continuation);
    written += WriteStarts(ValuesAt(_mm256_castsi256_si128(bytes), _mm256_castsi256_si128(second),
                                    _mm256_castsi256_si128(third)),
                           starts & 0xFFFF, out + written);
    written += WriteStarts(ValuesAt(_mm256_extracti128_si256(bytes, 1), _mm256_extracti128_si256(second, 1),
                                    _mm256_extracti128_si256(third, 1)),
                           starts >> 16, out + written);
    read += length;
  }
  return {read, written};
}

// Eight units of up to three bytes each (no surrogates): every unit's
// bytes are made in a 32-bit lane, then each half keeps what its four
// units take.
Progress EncodeBlocks(const char16_t* in, size_t size, char* out) noexcept {
  size_t read = 0, written = 0;
  while (size - read >= kEncodeMargin) {
    if (NarrowAscii(in + read, out + written)) {
      read += 16;
      written += 16;
      continue;
    }
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + read));
    const __m128i surrogate_bits = _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xF800)));
    if (Mask(_mm_cmpeq_epi16(surrogate_bits, _mm_set1_epi16(static_cast<short>(0xD800)))) != 0) break;
    const __m256i value = _mm256_cvtepu16_epi32(units);
    const __m256i low6 = _mm256_set1_epi32(0x3F);
    const __m256i takes_two = _mm256_cmpgt_epi32(value, _mm256_set1_epi32(0x7F));
    const __m256i takes_three = _mm256_cmpgt_epi32(value, _mm256_set1_epi32(0x7FF));
    const __m256i lead = _mm256_blendv_epi8(
        _mm256_blendv_epi8(value, _mm256_or_si256(_mm256_srli_epi32(value, 6), _mm256_set1_epi32(0xC0)), takes_two),
        _mm256_or_si256(_mm256_srli_epi32(value, 12), _mm256_set1_epi32(0xE0)), takes_three);
    const __m256i last = _mm256_or_si256(_mm256_and_si256(value, low6), _mm256_set1_epi32(0x80));
    const __m256i middle = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(value, 6), low6), _mm256_set1_epi32(0x80));
    // Bytes in the order they are written: lead, then (for three) middle.
    const __m256i second = _mm256_blendv_epi8(last, middle, takes_three);
    const __m256i lanes = _mm256_or_si256(_mm256_or_si256(lead, _mm256_slli_epi32(second, 8)), _mm256_slli_epi32(last, 16));
    const auto twos = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(takes_two)));
    const auto threes = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(takes_three)));
    const BytePack& low = kBytePacks[(twos & 0xF) | (threes & 0xF) << 4];
    const BytePack& high = kBytePacks[(twos >> 4) | (threes >> 4) << 4];
    const __m256i packed = _mm256_shuffle_epi8(lanes, _mm256_set_m128i(Load(high.shuffle), Load(low.shuffle)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + written), _mm256_castsi256_si128(packed));
    written += low.length;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + written), _mm256_extracti128_si256(packed, 1));
    written += high.length;
    read += 8;
  }
  return {read, written};
}

#else  // SSE2

constexpr size_t kDecodeMargin = 48;
constexpr size_t kEncodeMargin = 16;

// Bytes equal to `value` once `bits` are kept, as a mask over 32 bytes.
inline uint32_t MaskOf(__m128i low, __m128i high, int bits, int value) noexcept {
  const __m128i keep = _mm_set1_epi8(static_cast<char>(bits));
  const __m128i want = _mm_set1_epi8(static_cast<char>(value));
  return Mask(_mm_cmpeq_epi8(_mm_and_si128(low, keep), want)) |
         Mask(_mm_cmpeq_epi8(_mm_and_si128(high, keep), want)) << 16;
}

// The value each of eight positions would have as the start of a sequence.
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

// Without a byte shuffle the starts are picked out one by one.
inline size_t WriteStarts(__m128i low, __m128i high, uint32_t starts, char16_t* out) noexcept {
  alignas(16) char16_t values[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(values), low);
  _mm_store_si128(reinterpret_cast<__m128i*>(values + 8), high);
  size_t written = 0;
  for (; starts != 0; starts &= starts - 1) out[written++] = values[__builtin_ctz(starts)];
  return written;
}

Progress DecodeBlocks(const unsigned char* in, size_t size, char16_t* out) noexcept {
  size_t read = 0, written = 0;
  const __m128i zero = _mm_setzero_si128();
  while (size - read >= kDecodeMargin) {
    const unsigned char* at = in + read;
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const uint32_t non_ascii = Mask(low);
    if (non_ascii == 0) {
      StoreWidened(low, out + written);
      read += 16;
      written += 16;
      continue;
    }
    // Sixteen start positions, and the two bytes after them that their
    // sequences may reach.
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16));
    const uint32_t continuation = MaskOf(low, high, 0xC0, 0x80);
    const uint32_t lead2 = MaskOf(low, high, 0xE0, 0xC0) & ~MaskOf(low, high, 0xFE, 0xC0) & 0xFFFF;
    const uint32_t lead3 = MaskOf(low, high, 0xF0, 0xE0) & 0xFFFF;
    if ((non_ascii & ~continuation & ~lead2 & ~lead3) != 0) break;  // C0, C1, F0..FF
    const uint32_t expected = (lead2 | lead3) << 1 | lead3 << 2;
    const unsigned length = 16 + static_cast<unsigned>(__builtin_popcount(expected >> 16));
    if (((continuation ^ expected) & ((1u << length) - 1)) != 0) break;  // a cut or stray sequence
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

// Runs of ASCII only: the rest is the scalar rules'.
Progress EncodeBlocks(const char16_t* in, size_t size, char* out) noexcept {
  size_t read = 0, written = 0;
  while (size - read >= kEncodeMargin && NarrowAscii(in + read, out + written)) {
    read += 16;
    written += 16;
  }
  return {read, written};
}

#endif

static_assert(kDecodeMargin <= kLongestMargin && kEncodeMargin <= kLongestMargin);

}  // namespace
}  // namespace QuvUtils::Unicode::Vector

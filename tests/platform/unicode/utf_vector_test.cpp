// The vector paths of the UTF-8 converter against its scalar rules. Text
// shorter than sixteen bytes or units is converted by the scalar rules
// alone, and cutting UTF-8 right before a byte that is no continuation byte
// (UTF-16 before a unit that is no low surrogate) changes no answer: an
// incomplete sequence is one U+FFFD whether the next byte or the end of the
// input cuts it. So a long text must convert to the concatenation of its
// short pieces, whatever mix of well-formed, four-byte and ill-formed
// sequences it holds.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "utf_vector.h"
#include "quvutils/unicode.h"

namespace {

using QuvUtils::Unicode::Utf16ToUtf8;
using QuvUtils::Unicode::Utf8ToUtf16;

constexpr size_t kShortPiece = 15;  // below anything the vector paths take

// The weights are relative, so they need not add up to 100. Both generators pass them to the
// distribution in this order, and the cases 0 to 3 and default of their switches rely on it.
struct Mix {
  const char* name;
  int ascii, two, three, four, broken;  // weights
};

// ConvertAPrefixOfTheAnswerAndWriteNoFurther finds the pure ASCII mix by its weight of exactly
// 100; with another number here its check for progress would silently stop running.
constexpr Mix kMixes[] = {
    {"mostly_ascii", 90, 6, 3, 1, 0},  {"mostly_two_byte", 4, 80, 14, 1, 1},
    {"mostly_three_byte", 4, 10, 84, 1, 1}, {"ill_formed", 40, 15, 15, 5, 25},
    {"only_ascii", 100, 0, 0, 0, 0},
};

// Appends whole sequences until the text has at least size bytes, so it may run up to three bytes
// over; size 0 gives an empty text. Neighbours can combine: a broken C3 followed by a broken 80 is
// a valid U+00C0. The expected answer therefore has to be worked out from the finished text, not
// from the kinds drawn.
std::string RandomUtf8(const Mix& mix, std::mt19937& random, size_t size) {
  // These are appended as C strings, so an entry holding a zero byte would be cut there. The last
  // one is a truncated three-byte sequence with a well-formed two-byte one right behind it.
  static const char* const kBroken[] = {"\x80", "\xBF", "\xC0\xAF", "\xC1\x81", "\xE0\x80\x80", "\xE0\x9F\xBF",
                                        "\xED\xA0\x80", "\xED\xBF\xBF", "\xF4\x90\x80\x80", "\xF5", "\xFF",
                                        "\xE2\x82", "\xC3", "\xF0\x9F\x98", "\xE1\x80\xC3\xA9"};
  std::discrete_distribution<int> kind({double(mix.ascii), double(mix.two), double(mix.three), double(mix.four),
                                        double(mix.broken)});
  std::string text;
  while (text.size() < size) {
    const uint32_t value = random();
    switch (kind(random)) {
      case 0:
        text.push_back(static_cast<char>(value % 0x80));
        break;
      case 1: {
        // One value in five goes to an edge of the two-byte range: 5 is odd and gives 0x80,
        // encoded C2 80, while 10 gives 0x7FF, encoded DF BF.
        const uint32_t code = value % 5 == 0 ? (value % 2 ? 0x80 : 0x7FF) : 0x80 + value % (0x800 - 0x80);
        text += {static_cast<char>(0xC0 | code >> 6), static_cast<char>(0x80 | (code & 0x3F))};
        break;
      }
      case 2: {
        uint32_t code = 0x800 + value % (0x10000 - 0x800);
        // Moves the surrogates D800 to DFFF down onto D000 to D7FF, since their three-byte forms
        // are ill-formed and belong to the broken kind.
        if (code >= 0xD800 && code <= 0xDFFF) code -= 0x800;
        if (value % 7 == 0) code = value % 2 ? 0xD7FF : 0xE000;  // the edges of the surrogates
        if (value % 11 == 0) code = 0x800;                       // the smallest E0 form
        if (value % 13 == 0) code = 0xFFFF;
        text += {static_cast<char>(0xE0 | code >> 12), static_cast<char>(0x80 | (code >> 6 & 0x3F)),
                 static_cast<char>(0x80 | (code & 0x3F))};
        break;
      }
      case 3: {
        // Spans 0x10000 to 0x10FFFF, from F0 90 80 80 to F4 8F BF BF, so this kind stays
        // well-formed.
        const uint32_t code = 0x10000 + value % 0x100000;
        text += {static_cast<char>(0xF0 | code >> 18), static_cast<char>(0x80 | (code >> 12 & 0x3F)),
                 static_cast<char>(0x80 | (code >> 6 & 0x3F)), static_cast<char>(0x80 | (code & 0x3F))};
        break;
      }
      default:
        text += kBroken[value % (sizeof kBroken / sizeof kBroken[0])];
        break;
    }
  }
  return text;
}

std::u16string RandomUtf16(const Mix& mix, std::mt19937& random, size_t size) {
  std::discrete_distribution<int> kind({double(mix.ascii), double(mix.two), double(mix.three), double(mix.four),
                                        double(mix.broken)});
  std::u16string text;
  while (text.size() < size) {
    const uint32_t value = random();
    switch (kind(random)) {
      case 0:
        text.push_back(static_cast<char16_t>(value % 0x80));
        break;
      case 1:
        text.push_back(static_cast<char16_t>(value % 5 == 0 ? (value % 2 ? 0x80 : 0x7FF) : 0x80 + value % (0x800 - 0x80)));
        break;
      case 2: {
        static const char16_t kEdges[] = {0x800, 0xFFF, 0x1000, 0xD7FF, 0xE000, 0xFFFD, 0xFFFF};
        if (value % 5 == 0) {
          text.push_back(kEdges[(value >> 3) % (sizeof kEdges / sizeof kEdges[0])]);
        } else {
          // Odd values land in 0x800 to 0xD7FF and even ones in 0xE000 to 0xFFFF, which steps over
          // the surrogates.
          text.push_back(static_cast<char16_t>(value % 2 ? 0x800 + value % 0xD000 : 0xE000 + value % 0x2000));
        }
        break;
      }
      case 3:
        // The two halves use different bits of value, the lowest ten and the next ten, so they
        // vary independently.
        text += {static_cast<char16_t>(0xD800 + value % 0x400), static_cast<char16_t>(0xDC00 + (value >> 10) % 0x400)};
        break;
      default:
        // A high half drawn just before a low one still forms a pair. EncodeInShortPieces looks at
        // the units themselves, so its answer holds for that too.
        text.push_back(static_cast<char16_t>(0xD800 + value % 0x800));  // a lone surrogate of either half
        break;
    }
  }
  return text;
}

// Cuts at the first byte that is no continuation byte once a piece has four bytes, so pieces have
// 4 to 15 bytes and the last may be shorter. In "ab" followed by two euro signs, offset 4 is
// inside the first sign, so the cut falls at 5. If 15 bytes pass without a place to cut, the work
// so far is dropped and the result is empty, which the caller must tell apart from the answer to
// an empty text.
std::u16string DecodeInShortPieces(const std::string& text) {
  std::u16string decoded;
  size_t start = 0;
  for (size_t i = 1; i <= text.size(); ++i) {
    const bool continuation = i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    const bool cut_here = i == text.size() || (!continuation && i - start >= 4);
    if (!cut_here && i - start < kShortPiece) continue;
    if (!cut_here) return {};  // a run of stray continuation bytes too long to cut
    decoded += Utf8ToUtf16(std::string_view(text).substr(start, i - start));
    start = i;
  }
  return decoded;
}

// Cuts after 14 units, or later while the next unit is a low surrogate. A cut between the halves
// of a pair would turn one four-byte sequence into two U+FFFD.
std::string EncodeInShortPieces(const std::u16string& text) {
  std::string encoded;
  size_t start = 0;
  for (size_t i = 1; i <= text.size(); ++i) {
    const bool low_surrogate = i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF;
    if (i < text.size() && (low_surrogate || i - start < kShortPiece - 1)) continue;
    encoded += Utf16ToUtf8(std::u16string_view(text).substr(start, i - start));
    start = i;
  }
  return encoded;
}

class VectorConversion : public testing::TestWithParam<Mix> {};

TEST_P(VectorConversion, DecodingMatchesTheScalarRules) {
  std::mt19937 random(1);
  int compared = 0;
  for (int round = 0; round < 600; ++round) {
    const std::string text = RandomUtf8(GetParam(), random, random() % 400);
    const std::u16string expected = DecodeInShortPieces(text);
    // A non-empty text decodes to at least one unit, so an empty result here means that no cut was
    // found. The count of compared rounds keeps the test from passing with every round skipped.
    if (expected.empty() && !text.empty()) continue;
    ++compared;
    ASSERT_EQ(Utf8ToUtf16(text), expected) << "round " << round;
    // The spare element matters for an empty answer, where data() of an empty vector may be null.
    std::vector<char16_t> exact(expected.size() + 1);  // the buffer form, sized for the answer
    ASSERT_EQ(Utf8ToUtf16(text, exact.data()), expected.size());
    ASSERT_EQ(std::u16string(exact.data(), expected.size()), expected);
  }
  EXPECT_GT(compared, 0);
}

TEST_P(VectorConversion, EncodingMatchesTheScalarRules) {
  std::mt19937 random(2);
  for (int round = 0; round < 600; ++round) {
    const std::u16string text = RandomUtf16(GetParam(), random, random() % 400);
    const std::string expected = EncodeInShortPieces(text);
    ASSERT_EQ(Utf16ToUtf8(text), expected) << "round " << round;
    std::vector<char> exact(expected.size() + 1);
    ASSERT_EQ(Utf16ToUtf8(text, exact.data()), expected.size());
    ASSERT_EQ(std::string(exact.data(), expected.size()), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Mixes, VectorConversion, testing::ValuesIn(kMixes),
                         [](const auto& info) { return std::string(info.param.name); });

#if defined(__x86_64__)
namespace Vector = QuvUtils::Unicode::Vector;

// One instruction set's pair of converters. The flag must be checked before either is called,
// since a processor without the instructions would fault on them.
struct Kernels {
  const char* name;
  Vector::Utf8Decoder decode;
  Vector::Utf8Encoder encode;
  bool available;
};

// Each instruction set's path on its own, whichever the library chose here:
// what it converts is a prefix of the full answer, it converts long
// well-formed text, and it writes nothing past what it converted.
TEST(VectorKernels, ConvertAPrefixOfTheAnswerAndWriteNoFurther) {
  // SSE2 is part of every x86-64 processor and needs no query; AVX2 has to be asked for at run
  // time.
  const Kernels kernels[] = {{"sse2", Vector::DecodeUtf8Sse2, Vector::EncodeUtf8Sse2, true},
                             {"avx2", Vector::DecodeUtf8Avx2, Vector::EncodeUtf8Avx2,
                              __builtin_cpu_supports("avx2") != 0}};
  std::mt19937 random(3);
  for (const Kernels& kernel : kernels) {
    if (!kernel.available) continue;
    for (const Mix& mix : kMixes) {
      for (int round = 0; round < 200; ++round) {
        const std::string utf8 = RandomUtf8(mix, random, random() % 300);
        const std::u16string answer = Utf8ToUtf16(utf8);
        // Has room for the answer and no more, and the zeros mark units not yet written.
        std::vector<char16_t> out(answer.size(), u'\0');
        const Vector::Progress decoded = kernel.decode(reinterpret_cast<const unsigned char*>(utf8.data()),
                                                       utf8.size(), out.data());
        // Has to end the test on failure: the strings built below read this many units from out
        // and would run past its end.
        ASSERT_LE(decoded.written, answer.size()) << kernel.name;
        // The counts must agree with each other and stop between sequences. Had a kernel stopped
        // after the C3 of C3 A9, the library would give U+FFFD for that prefix, while the full
        // answer has U+00E9 there, so this check and the next could not both hold.
        EXPECT_EQ(Utf8ToUtf16(std::string_view(utf8).substr(0, decoded.read)),
                  std::u16string(out.data(), decoded.written))
            << kernel.name << " " << mix.name;
        EXPECT_EQ(answer.substr(0, decoded.written), std::u16string(out.data(), decoded.written));
        for (size_t i = decoded.written; i < out.size(); ++i) ASSERT_EQ(out[i], u'\0') << kernel.name;
        // A kernel that converts nothing would pass all the other checks, so pure ASCII of 128
        // bytes or more must make it advance.
        if (mix.ascii == 100 && utf8.size() >= 128) {
          EXPECT_GT(decoded.read, 0u) << kernel.name;
        }

        const std::u16string utf16 = RandomUtf16(mix, random, random() % 300);
        const std::string bytes = Utf16ToUtf8(utf16);
        std::vector<char> narrow(bytes.size(), '\0');
        const Vector::Progress encoded = kernel.encode(utf16.data(), utf16.size(), narrow.data());
        ASSERT_LE(encoded.written, bytes.size()) << kernel.name;
        EXPECT_EQ(Utf16ToUtf8(std::u16string_view(utf16).substr(0, encoded.read)),
                  std::string(narrow.data(), encoded.written))
            << kernel.name << " " << mix.name;
        for (size_t i = encoded.written; i < narrow.size(); ++i) ASSERT_EQ(narrow[i], '\0') << kernel.name;
      }
    }
  }
}
#endif

}  // namespace

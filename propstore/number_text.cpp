/*
 * Converts numbers to UTF-16 text and back without regard to locale. Writers format into a small
 * stack buffer with to_chars and widen the result onto the end of the output. Readers skip leading
 * space, take an optional sign and the longest numeric prefix, and ignore what follows, so 12abc
 * reads as 12. They report no error: text without a number gives 0, and a number out of range ends
 * at a limit of its type or, for doubles, at infinity or zero.
 */
#include "propstore/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "propstore/text_space.h"

namespace QuvUtils::PropText {
namespace {

void AppendAscii(std::u16string& out, const char* begin, const char* end) {
  const size_t at = out.size();
  out.resize(at + static_cast<size_t>(end - begin));
  for (char16_t* p = out.data() + at; begin != end; ++begin, ++p) *p = static_cast<char16_t>(*begin);
}

constexpr bool IsDigit(char16_t c) noexcept { return c >= u'0' && c <= u'9'; }

// The sign and digits after the leading white space; `negative` tells the
// sign, and the result the digits (possibly none).
std::u16string_view SignedDigits(std::u16string_view text, bool& negative) noexcept {
  text = SkipSpace(text);
  negative = false;
  if (!text.empty() && (text[0] == u'+' || text[0] == u'-')) {
    negative = text[0] == u'-';
    text.remove_prefix(1);
  }
  size_t n = 0;
  while (n < text.size() && IsDigit(text[n])) ++n;
  return text.substr(0, n);
}

// Reads the magnitude into unsigned 64 bits, saturating at `limit`.
uint64_t Magnitude(std::u16string_view digits, uint64_t limit) noexcept {
  uint64_t value = 0;
  for (char16_t d : digits) {
    const auto digit = static_cast<uint64_t>(d - u'0');
    // The test comes before the multiplication, so value never wraps. With limit 2147483647 and
    // value 214748364, a digit 7 passes since (limit - 7) / 10 is 214748364, while an 8 gives
    // 214748363 and returns the limit.
    if (value > (limit - digit) / 10) return limit;
    value = value * 10 + digit;
  }
  return value;
}

template <typename Int>
Int ReadInteger(std::u16string_view text) noexcept {
  bool negative = false;
  const std::u16string_view digits = SignedDigits(text, negative);
  using Limits = std::numeric_limits<Int>;
  const auto max = static_cast<uint64_t>(Limits::max());
  if (!negative) return static_cast<Int>(Magnitude(digits, max));
  // The negative side reaches one further. For 32 bits the limit is 2147483648, which has no
  // positive Int to negate, so that magnitude maps straight to min.
  const uint64_t magnitude = Magnitude(digits, max + 1);
  return magnitude == max + 1 ? Limits::min() : static_cast<Int>(-static_cast<Int>(magnitude));
}

// Tests only the start of text, so infinity matches INF. The word must be in capitals, because
// just the text is folded.
bool EqualsIgnoringCase(std::u16string_view text, std::string_view word) noexcept {
  if (text.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char16_t c = text[i];
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    if (c != static_cast<char16_t>(word[i])) return false;
  }
  return true;
}

}  // namespace

void AppendInteger(std::u16string& out, int64_t number) {
  // The longest result, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
  // room.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
  AppendAscii(out, buffer, result.ptr);
}

void AppendUnsigned(std::u16string& out, uint32_t number) {
  char buffer[16];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
  AppendAscii(out, buffer, result.ptr);
}

void AppendDouble(std::u16string& out, double number) {
  // Spelled out here since to_chars would write nan and inf in lower case; a NaN loses its sign.
  if (std::isnan(number)) {
    out += u"NAN";
    return;
  }
  if (std::isinf(number)) {
    out += number < 0 ? u"-INF" : u"INF";
    return;
  }
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
  AppendAscii(out, buffer, result.ptr);
}

int32_t ReadInteger32(std::u16string_view text) noexcept { return ReadInteger<int32_t>(text); }
int64_t ReadInteger64(std::u16string_view text) noexcept { return ReadInteger<int64_t>(text); }

double ReadDouble(std::u16string_view text) noexcept {
  text = SkipSpace(text);
  bool negative = false;
  if (!text.empty() && (text[0] == u'+' || text[0] == u'-')) {
    negative = text[0] == u'-';
    text.remove_prefix(1);
  }
  const double sign = negative ? -1.0 : 1.0;
  if (EqualsIgnoringCase(text, "INF")) return sign * std::numeric_limits<double>::infinity();
  if (EqualsIgnoringCase(text, "NAN")) return std::numeric_limits<double>::quiet_NaN();

  // Where the number ends: digits, '.', digits, and an exponent only when
  // digits follow its letter and sign.
  size_t i = 0;
  while (i < text.size() && IsDigit(text[i])) ++i;
  const size_t integer_end = i;
  size_t fraction_begin = i;
  if (i < text.size() && text[i] == u'.') {
    fraction_begin = ++i;
    while (i < text.size() && IsDigit(text[i])) ++i;
  }
  if (integer_end == 0 && i == fraction_begin) return 0.0;  // no number, whatever sign came before
  const size_t mantissa_end = i;
  // An e without digits after it is not part of the number: 2e+ reads as 2, and from_chars gets
  // only the 2.
  if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == u'+' || text[j] == u'-')) ++j;
    if (j < text.size() && IsDigit(text[j])) {
      i = j;
      while (i < text.size() && IsDigit(text[i])) ++i;
    }
  }

  // The characters in ASCII for from_chars, which is exact and knows no
  // locale: on the stack for every number a writer makes.
  const std::u16string_view number = text.substr(0, i);
  char stack[128];
  std::string heap;
  char* ascii = stack;
  if (number.size() > sizeof stack) {
    heap.resize(number.size());
    ascii = heap.data();
  }
  for (size_t k = 0; k < number.size(); ++k) ascii[k] = static_cast<char>(number[k]);
  double value = 0;
  const auto result = std::from_chars(ascii, ascii + number.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    // Beyond the range: too large or too small, by where the first
    // significant digit stands once the exponent is applied.
    long long magnitude = 0;
    size_t first = 0;
    while (first < mantissa_end && (text[first] == u'0' || text[first] == u'.')) ++first;
    // The power of ten of the first significant digit: 250 gives 2, and 0.001 gives -(4 - 2) - 1 =
    // -3.
    if (first < integer_end) magnitude = static_cast<long long>(integer_end - first) - 1;
    else magnitude = -static_cast<long long>(first - fraction_begin) - 1;
    long exponent = 0;
    if (mantissa_end < number.size()) {
      const char* begin = ascii + mantissa_end + 1;
      // from_chars takes a minus but no plus.
      if (*begin == '+') ++begin;
      if (std::from_chars(begin, ascii + number.size(), exponent).ec == std::errc::result_out_of_range)
        exponent = *begin == '-' ? -1'000'000 : 1'000'000;
    }
    // 1e400 gives 0 + 400 and becomes infinity; 0.001e-400 gives -3 - 400 and becomes zero. The
    // sign is applied below, so -1e400 ends as negative infinity.
    value = magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return sign * value;
}

}  // namespace QuvUtils::PropText

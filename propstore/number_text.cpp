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
  const uint64_t magnitude = Magnitude(digits, max + 1);
  return magnitude == max + 1 ? Limits::min() : static_cast<Int>(-static_cast<Int>(magnitude));
}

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

  // The number's characters in ASCII for from_chars, which is exact and
  // knows no locale. Leading zeros carry nothing and are left out, so
  // that the copy stays short.
  std::string ascii;
  ascii.reserve(32);
  size_t i = 0;
  bool any_digit = false;
  int magnitude = 0;  // decimal exponent of the first significant digit, before the exponent part
  bool significant = false;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    any_digit = true;
    if (text[i] == u'0' && !significant) continue;
    if (significant) ++magnitude;
    significant = true;
    ascii += static_cast<char>(text[i]);
  }
  if (i < text.size() && text[i] == u'.') {
    ++i;
    if (ascii.empty()) ascii += '0';
    ascii += '.';
    int leading_zeros = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
      any_digit = true;
      if (!significant) {
        if (text[i] == u'0') {
          ++leading_zeros;
        } else {
          significant = true;
          magnitude = -leading_zeros - 1;
        }
      }
      ascii += static_cast<char>(text[i]);
    }
  }
  if (!any_digit) return 0.0;  // no number at all, whatever sign came before
  if (!significant) return sign * 0.0;
  if (ascii.back() == '.') ascii += '0';
  if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == u'+' || text[j] == u'-')) ++j;
    if (j < text.size() && IsDigit(text[j])) {
      ascii += 'e';
      for (size_t k = i + 1; k < text.size() && (k < j || IsDigit(text[k])); ++k) ascii += static_cast<char>(text[k]);
    }
  }
  double value = 0;
  const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    // Beyond the range: too large or too small, by where the first digit
    // stands once the exponent is applied.
    const size_t e = ascii.find('e');
    long exponent = 0;
    if (e != std::string::npos) {
      const char* begin = ascii.data() + e + 1;
      if (*begin == '+') ++begin;
      const auto parsed = std::from_chars(begin, ascii.data() + ascii.size(), exponent);
      if (parsed.ec == std::errc::result_out_of_range) exponent = *begin == '-' ? -1'000'000 : 1'000'000;
    }
    value = static_cast<long long>(magnitude) + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return sign * value;
}

}  // namespace QuvUtils::PropText

/*
 * Joins strings with a separator between neighbours, and splits text at any unit of a delimiter
 * set. Split drops empty pieces, so it does not undo a Join whose items were empty or held
 * delimiters.
 */
#include "quvutils/cmdline/join_split.h"

#include <array>
#include <string_view>

#include "quvutils/text_view.h"

namespace QuvUtils::String {
namespace {

using Text::ViewOf;

// Membership in the delimiter set in constant time for the common (Latin)
// delimiters, by search for the rest.
class DelimiterSet {
 public:
  explicit DelimiterSet(std::u16string_view delimiters) : m_others(delimiters) {
    for (const char16_t c : delimiters)
      if (c < kTableSize) m_table[c] = true;
  }

  bool Contains(char16_t c) const noexcept {
    return c < kTableSize ? m_table[c] : m_others.find(c) != std::u16string_view::npos;
  }

 private:
  static constexpr size_t kTableSize = 256;
  std::array<bool, kTableSize> m_table{};
  // Views the caller's text without owning it, so that text must outlive the set.
  std::u16string_view m_others;
};

}  // namespace

std::u16string Join(const std::vector<std::u16string>& items, const char16_t* separator) {
  const std::u16string_view between = ViewOf(separator);
  if (items.empty()) return {};
  // The empty check above keeps size() - 1 from wrapping. Three 2-unit items with a 1-unit
  // separator reserve 2 + 6 = 8 units.
  size_t length = between.size() * (items.size() - 1);
  for (const auto& item : items) length += item.size();
  std::u16string result;
  result.reserve(length);
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) result.append(between);
    result.append(items[i]);
  }
  return result;
}

std::vector<std::u16string> Split(const char16_t* text, const char16_t* delimiters) {
  std::vector<std::u16string> tokens;
  const std::u16string_view whole = ViewOf(text);
  const DelimiterSet isDelimiter(ViewOf(delimiters));
  size_t position = 0;
  while (true) {
    while (position < whole.size() && isDelimiter.Contains(whole[position])) ++position;
    // Only delimiters were left, so trailing ones add no token.
    if (position == whole.size()) break;
    size_t end = position;
    while (end < whole.size() && !isDelimiter.Contains(whole[end])) ++end;
    // Never empty, since position stands on a non-delimiter: ",a,,b" split at "," gives "a" and
    // "b".
    tokens.emplace_back(whole.substr(position, end - position));
    position = end;
  }
  return tokens;
}

}  // namespace QuvUtils::String

// Cutting a vector text into its element texts: ';' ends an element, '\'
// takes the next character literally, and a ';' at the very end starts no
// further element.
#pragma once

#include <string>
#include <string_view>

namespace QuvUtils::PropText {

class ElementTexts {
 public:
  explicit ElementTexts(std::u16string_view text) noexcept : m_text(text) {}

  // The number of elements the text holds.
  size_t Count() const noexcept {
    size_t count = 0;
    for (size_t i = 0; i < m_text.size(); ++count) {
      while (i < m_text.size() && m_text[i] != u';') i += m_text[i] == u'\\' ? 2 : 1;
      ++i;  // the ';', or past the end
    }
    return count;
  }

  // The next element: a view into the text when it holds no escape, else
  // into `scratch`. False when there is none left.
  bool Next(std::u16string_view& element, std::u16string& scratch) {
    if (m_position >= m_text.size()) return false;
    const size_t start = m_position;
    size_t i = start;
    while (i < m_text.size() && m_text[i] != u';' && m_text[i] != u'\\') ++i;
    if (i == m_text.size() || m_text[i] == u';') {
      element = m_text.substr(start, i - start);
      m_position = i + 1;
      return true;
    }
    scratch.assign(m_text.substr(start, i - start));
    while (i < m_text.size() && m_text[i] != u';') {
      if (m_text[i] == u'\\') {
        if (++i == m_text.size()) break;  // a last '\' is dropped
      }
      scratch += m_text[i++];
    }
    m_position = i + 1;
    element = scratch;
    return true;
  }

 private:
  std::u16string_view m_text;
  size_t m_position = 0;
};

}  // namespace QuvUtils::PropText

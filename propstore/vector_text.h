// Cutting a vector text into its element texts: ';' ends an element, '\'
// takes the next character literally, and a ';' at the very end starts no
// further element.
#pragma once

#include <string>
#include <string_view>

namespace QuvUtils::PropText {

class ElementTexts {
 public:
  explicit ElementTexts(std::u16string_view text) noexcept : text_(text) {}

  // The number of elements the text holds.
  size_t Count() const noexcept {
    size_t count = 0;
    for (size_t i = 0; i < text_.size(); ++count) {
      while (i < text_.size() && text_[i] != u';') i += text_[i] == u'\\' ? 2 : 1;
      ++i;  // the ';', or past the end
    }
    return count;
  }

  // The next element: a view into the text when it holds no escape, else
  // into `scratch`. False when there is none left.
  bool Next(std::u16string_view& element, std::u16string& scratch) {
    if (position_ >= text_.size()) return false;
    const size_t start = position_;
    size_t i = start;
    while (i < text_.size() && text_[i] != u';' && text_[i] != u'\\') ++i;
    if (i == text_.size() || text_[i] == u';') {
      element = text_.substr(start, i - start);
      position_ = i + 1;
      return true;
    }
    scratch.assign(text_.substr(start, i - start));
    while (i < text_.size() && text_[i] != u';') {
      if (text_[i] == u'\\') {
        if (++i == text_.size()) break;  // a last '\' is dropped
      }
      scratch += text_[i++];
    }
    position_ = i + 1;
    element = scratch;
    return true;
  }

 private:
  std::u16string_view text_;
  size_t position_ = 0;
};

}  // namespace QuvUtils::PropText

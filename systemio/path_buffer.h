// A path buffer of the platform's size, for the path operations that let a
// platform function write.
#pragma once

#include <string>
#include <string_view>

#include "quvutils/platform/types.h"
#include "quvutils/text_view.h"

namespace SystemIO::Path::Detail {

using QuvUtils::Text::ViewOf;

class PathBuffer {
 public:
  // Holds `text`; false (and empty) when it does not fit.
  bool Assign(std::u16string_view text) noexcept {
    if (text.size() >= MAX_PATH) {
      m_units[0] = 0;
      return false;
    }
    text.copy(m_units, text.size());
    m_units[text.size()] = 0;
    return true;
  }
  char16_t* data() noexcept { return m_units; }
  std::u16string str() const { return std::u16string(m_units); }

 private:
  char16_t m_units[MAX_PATH] = {};
};

// Applies a platform function that edits a path in place to a copy of
// `path`, and stores the result when the copy fits the buffer.
template <typename Edit>
void EditInPlace(std::u16string& path, Edit edit) {
  PathBuffer buffer;
  if (!buffer.Assign(path)) return;
  edit(buffer.data());
  path = buffer.str();
}

}  // namespace SystemIO::Path::Detail

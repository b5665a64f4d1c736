#include "systemio/folder_walk.h"

#include "quvutils/systemio/path.h"

namespace SystemIO::Detail {

std::u16string WithoutTrailingSeparator(const char16_t* path) {
  std::u16string copy = OrEmpty(path);
  Path::RemoveBackslash(copy);
  return copy;
}

std::u16string JoinEntry(std::u16string_view folder, const char16_t* name) {
  const std::u16string_view entry = OrEmpty(name);
  if (entry.find(u'\\') != std::u16string_view::npos) return {};
  std::u16string joined(folder);
  if (!joined.empty() && !IsSeparator(joined.back())) {
    // Only a folder written the Windows way gets '\': a bare name such as
    // "." or "weird" is this system's, and so is what the user reads back.
    const bool windows_form = folder.find(u'\\') != std::u16string_view::npos;
    joined += windows_form ? u'\\' : u'/';
  }
  joined += entry;
  return joined;
}

}  // namespace SystemIO::Detail

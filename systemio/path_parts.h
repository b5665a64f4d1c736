// The split rule with a choice of components, for the operations that
// rebuild a path from parts of several and must tell a failed split from an
// empty part.
#pragma once

#include <string>

namespace SystemIO::Path::Detail {

// Each operation asks only for the components it needs, so that an
// over-long component it does not need cannot fail it.
struct Parts {
  std::u16string drive;
  std::u16string folder;
  std::u16string name;
  std::u16string extension;
};

enum Want : unsigned { kDrive = 1, kFolder = 2, kName = 4, kExtension = 8, kAll = 15 };

// Fills the wanted members of `parts`; false, changing nothing, when a
// wanted component passes its limit.
bool SplitInto(const char16_t* path, unsigned wanted, Parts& parts);

}  // namespace SystemIO::Path::Detail

// Emptying a folder tree without ever following a link, even one that
// appears while the walk is under way: every folder is opened relative to
// its parent's open descriptor and refused if it is a link, and every entry
// is removed by name within the folder that listed it. A path-based walk
// could be sent into a link that replaced a folder after it was listed.
#pragma once

#include <string>
#include <vector>

#include "quvutils/platform/types.h"

namespace QuvUtils::Platform {

enum class TreeEmptying {
  kNotOpened,  // the path is no folder that can be opened (a link is not followed)
  kEmptied,    // every entry below the folder is gone; the folder itself stays
  kFailed,     // stopped at the first entry that could not be removed
};

// Removes everything inside the native folder, depth first. Links (to
// folders or files) are removed as links. A read-only file stops the walk
// with ERROR_ACCESS_DENIED, as DeleteFileW refuses it, unless
// `clear_read_only` is set; the file is then removed as it is, which is all
// clearing its attribute first would achieve. On kFailed the last error
// tells why; what was removed stays removed.
// The names in an open folder but "." and "..", read in full before the
// caller changes anything, so that removals cannot make the listing skip an
// entry. False, with the last error, when the folder cannot be read.
bool ListNames(int folder, std::vector<std::string>& names);

TreeEmptying EmptyFolderTree(const std::string& native_folder, bool clear_read_only) noexcept;

}  // namespace QuvUtils::Platform

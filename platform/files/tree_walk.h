// Walking a folder tree for a listing: every folder is opened relative to
// its parent's open descriptor, never by its whole path, so that folders
// whose paths are longer than the system takes are listed too; links are
// listed and never entered.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "native_path.h"

namespace QuvUtils::Platform {

// The order in which the platform lists a folder: "." and ".." first, then
// names blind to ASCII case, ties by units.
bool ListedBefore(const std::u16string& a, const std::u16string& b) noexcept;

struct WalkedEntry {
  std::u16string name;  // as FindFirstFileW names it
  EntryInfo info;
};

// Called for each entry of each folder, in listed order, with the names of
// the folders from the walked folder down to the entry's own folder.
// Answering true for a folder (not a link) walks into it next.
using WalkVisit = std::function<bool(const std::vector<std::u16string>& folders, const WalkedEntry& entry)>;
// Called for a folder that could not be opened or read, with its names as
// above (the folder's own name last) and the Win32 error.
using WalkMissed = std::function<void(const std::vector<std::u16string>& folders, DWORD error)>;

// Walks the tree below the native folder, depth first. False (with the
// last error) when the folder itself cannot be opened.
bool WalkFolderTree(const std::string& native_folder, const WalkVisit& visit, const WalkMissed& missed);

}  // namespace QuvUtils::Platform

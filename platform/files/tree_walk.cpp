/*
 * Lists a folder tree depth first through open descriptors. WalkFolderTree opens the starting
 * folder; Walk then reads and sorts one folder with List, shows its entries to the visitor and
 * calls itself for the folders the visitor accepts. One vector of names is shared by the whole
 * recursion and holds the path to the current folder. A folder that fails is reported through the
 * missed callback, and the walk carries on with its siblings.
 */
#include "tree_walk.h"
// <fcntl.h> after the layer's headers: it defines LOCK_WRITE.
#include "descriptor.h"
#include "folder_tree.h"
#include "quvutils/platform/errors.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace QuvUtils::Platform {
namespace {

constexpr int kOpenFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

char16_t UpperAscii(char16_t c) noexcept { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

struct Listed {
  std::string native;
  WalkedEntry entry;
};

// The entries of an open folder, described, in listed order.
DWORD List(int folder, std::vector<Listed>& entries) {
  std::vector<std::string> names;
  if (!ListNames(folder, names)) return GetLastError();
  for (std::string& name : names) {
    Listed item{std::move(name), {}};
    item.entry.name = FromNativePath(item.native);
    // An entry that vanished since the folder was read is not listed.
    if (DescribeEntry(folder, item.native.c_str(), item.entry.info) == 0) entries.push_back(std::move(item));
  }
  std::sort(entries.begin(), entries.end(),
            [](const Listed& a, const Listed& b) { return ListedBefore(a.entry.name, b.entry.name); });
  return ERROR_SUCCESS;
}

void Walk(int folder, std::vector<std::u16string>& names, const WalkVisit& visit, const WalkMissed& missed) {
  std::vector<Listed> entries;
  // The last name is the folder that failed; for the starting folder the names are still empty.
  if (const DWORD error = List(folder, entries); error != ERROR_SUCCESS) {
    missed(names, error);
    return;
  }
  for (const Listed& item : entries) {
    const bool walk = visit(names, item.entry);
    if (!walk || !IsFolder(item.entry.info) || item.entry.info.is_link) continue;
    names.push_back(item.entry.name);
    // A folder that became a link since it was listed is refused here.
    const UniqueDescriptor child(::openat(folder, item.native.c_str(), kOpenFolderFlags));
    if (child.valid()) {
      Walk(child.get(), names, visit, missed);
    } else {
      missed(names, Win32ErrorFromErrno(errno));
    }
    // Undoes the push whether or not the folder could be opened, so that the next sibling is
    // reported under its own parents.
    names.pop_back();
  }
}

}  // namespace

bool ListedBefore(const std::u16string& a, const std::u16string& b) noexcept {
  const auto rank = [](const std::u16string& name) { return name == u"." ? 0 : name == u".." ? 1 : 2; };
  if (rank(a) != rank(b)) return rank(a) < rank(b);
  const auto folded_less = [](char16_t x, char16_t y) { return UpperAscii(x) < UpperAscii(y); };
  // Here "a" comes before "B" although its unit is larger (97 against 66). "A" and "a" fold alike,
  // so the comparison by units at the end puts "A" first.
  if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), folded_less)) return true;
  if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), folded_less)) return false;
  return a < b;
}

bool WalkFolderTree(const std::string& native_folder, const WalkVisit& visit, const WalkMissed& missed) {
  // Opened without O_NOFOLLOW, so the starting folder may itself be a link, unlike the folders
  // below it.
  const UniqueDescriptor root(::open(native_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root.valid()) {
    SetLastError(Win32ErrorFromErrno(errno, native_folder));
    return false;
  }
  std::vector<std::u16string> names;
  Walk(root.get(), names, visit, missed);
  return true;
}

}  // namespace QuvUtils::Platform

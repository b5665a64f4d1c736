// Folders for one user alone: a temporary folder holds what a program wants
// to keep from other users, and the permissions have to be right from the
// moment it exists (a chmod afterwards leaves a window open).
#pragma once

#include "quvutils/platform/types.h"

namespace QuvUtils::Platform {

// CreateDirectoryW with the folder made for its owner alone (mode 0700,
// whatever the umask allows beyond that); the same answers and last errors.
BOOL CreateOwnerOnlyDirectory(LPCWSTR name) noexcept;

}  // namespace QuvUtils::Platform

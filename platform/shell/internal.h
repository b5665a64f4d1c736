// What the library's own families may use of the shell's path functions
// beyond include/quvutils/platform/shell_path.h: the platform's case-blind
// comparison of path text, so that SystemIO::Path compares as the shell
// does. The build lets no family of the library include any other private
// header of this layer.
#pragma once

#include "quvutils/platform/shell_path.h"

namespace QuvUtils::ShellPath {

// The upper-case form of a unit that has one among the platform's simple
// pairs, the unit itself otherwise (sharp s, dotless i, final sigma and the
// title-case digraphs have none).
char16_t FoldCase(char16_t c) noexcept;

inline bool EqualNoCase(char16_t a, char16_t b) noexcept { return a == b || FoldCase(a) == FoldCase(b); }

}  // namespace QuvUtils::ShellPath

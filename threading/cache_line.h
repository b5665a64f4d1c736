// The span of memory that processors move between their caches as one
// piece. Data that one thread writes often and others read goes on a line
// of its own, so that unrelated writes do not move it back and forth.
#pragma once

#include <cstddef>

namespace QuvUtils::Threading {

// Right for x86-64 and for most ARM cores; a larger line costs only a
// little room.
inline constexpr size_t kCacheLineSize = 64;

}  // namespace QuvUtils::Threading

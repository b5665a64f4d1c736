// What the platform's attribute data cannot say about a path, asked of the
// system itself: whether a link's target is missing, and whether the file
// system keeps a birth time at all. Kept apart from the library's headers,
// whose Windows names clash with the system's (LOCK_WRITE).
#pragma once

#include <cstdint>
#include <string>

namespace Quv {

struct NativeFacts {
  bool dangling_link = false;
  bool has_birth = false;  // the times below are valid
  int64_t birth_seconds = 0;
  uint32_t birth_nanoseconds = 0;
};

// `native` as the system names it; `is_link` as the platform reported it.
// The birth time is the target's for a link, as the other times are.
NativeFacts LookNatively(const std::string& native, bool is_link);

}  // namespace Quv

#include "native_facts.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace Quv {

NativeFacts LookNatively(const std::string& native, bool is_link) {
  NativeFacts facts;
  struct statx entry {};
  if (::statx(AT_FDCWD, native.c_str(), 0, STATX_BTIME, &entry) != 0) {
    if (!is_link || ::statx(AT_FDCWD, native.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &entry) != 0) return facts;
    facts.dangling_link = true;
  }
  // Some file systems set the bit and answer 0 for a time they do not keep.
  if ((entry.stx_mask & STATX_BTIME) != 0 && (entry.stx_btime.tv_sec != 0 || entry.stx_btime.tv_nsec != 0)) {
    facts.has_birth = true;
    facts.birth_seconds = entry.stx_btime.tv_sec;
    facts.birth_nanoseconds = entry.stx_btime.tv_nsec;
  }
  return facts;
}

}  // namespace Quv

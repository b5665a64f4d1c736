// Sets the process's file-mode creation mask for the length of a test, so
// that a test of the modes the library asks for is not helped by the mask.
#pragma once

#include <sys/stat.h>

namespace QuvTest {

class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : m_previous(::umask(mask)) {}
  ~ScopedUmask() { ::umask(m_previous); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t m_previous;
};

inline mode_t PermissionsOf(const char* native_path) {
  struct stat info {};
  return ::stat(native_path, &info) == 0 ? (info.st_mode & 07777) : mode_t{0};
}

}  // namespace QuvTest

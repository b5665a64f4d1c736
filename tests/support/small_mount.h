// A small file system of its own for one test: a tmpfs of a given size
// mounted on a fresh temporary folder, for full disks and moves between file
// systems. Mounting needs root (or CAP_SYS_ADMIN); where it is refused the
// fixture says why and the test skips.
#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "support/temp_folder.h"

namespace QuvTest {

class SmallMount {
 public:
  explicit SmallMount(size_t bytes) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", folder_.Native().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
      mounted_ = true;
    } else {
      refusal_ = std::string("cannot mount a tmpfs here (") + std::strerror(errno) + "): needs root";
    }
  }
  ~SmallMount() {
    if (mounted_) ::umount2(folder_.Native().c_str(), MNT_DETACH);
  }
  SmallMount(const SmallMount&) = delete;
  SmallMount& operator=(const SmallMount&) = delete;

  bool mounted() const { return mounted_; }
  // Why there is no mount, for GTEST_SKIP.
  const std::string& refusal() const { return refusal_; }

  const std::string& Native() const { return folder_.Native(); }
  std::string Native(const std::string& name) const { return folder_.Native(name); }
  std::u16string Wide(const std::string& name) const { return folder_.Wide(name); }

 private:
  TempFolder folder_;
  bool mounted_ = false;
  std::string refusal_;
};

}  // namespace QuvTest

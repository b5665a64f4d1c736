// A small file system of its own for one test, in a fresh temporary folder:
// a SmallDisk (tmpfs) of a given size, for full disks and moves between file
// systems. Where mounting is refused the fixture says why and the test
// skips.
#pragma once

#include <string>

#include "support/small_disk.h"
#include "support/temp_folder.h"

namespace QuvTest {

class SmallMount {
 public:
  explicit SmallMount(size_t bytes) : disk_(folder_.Native(), static_cast<unsigned>(bytes / 1024)) {}

  bool mounted() const { return disk_.Mounted(); }
  // Why there is no mount, for GTEST_SKIP.
  std::string refusal() const { return disk_.SkipReason(); }

  const std::string& Native() const { return folder_.Native(); }
  std::string Native(const std::string& name) const { return folder_.Native(name); }
  std::u16string Wide(const std::string& name) const { return folder_.Wide(name); }

 private:
  TempFolder folder_;  // made before the disk is mounted on it, removed after
  SmallDisk disk_;
};

}  // namespace QuvTest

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
  explicit SmallMount(size_t bytes) : m_disk(m_folder.Native(), static_cast<unsigned>(bytes / 1024)) {}

  bool mounted() const { return m_disk.Mounted(); }
  // Why there is no mount, for GTEST_SKIP.
  std::string refusal() const { return m_disk.SkipReason(); }

  const std::string& Native() const { return m_folder.Native(); }
  std::string Native(const std::string& name) const { return m_folder.Native(name); }
  std::u16string Wide(const std::string& name) const { return m_folder.Wide(name); }

 private:
  TempFolder m_folder;  // made before the disk is mounted on it, removed after
  SmallDisk m_disk;
};

}  // namespace QuvTest

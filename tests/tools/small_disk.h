// A tiny file system of its own (tmpfs) inside a test's folder, for writes
// that must fail as on a full disk. Mounting needs root (or the right to
// mount); without it `Mounted()` is false and the test skips.
#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace QuvTest {

class SmallDisk {
 public:
  SmallDisk(const std::string& folder, unsigned kibibytes) : folder_(folder) {
    std::filesystem::create_directories(folder_);
    const std::string options = "size=" + std::to_string(kibibytes) + "k";
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0)
      mounted_ = true;
    else
      why_not_ = std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Mounted() const { return mounted_; }
  // Why mounting failed, for the skip message.
  std::string SkipReason() const { return "cannot mount a small tmpfs here (" + why_not_ + "); needs root"; }

 private:
  std::string folder_;
  bool mounted_ = false;
  std::string why_not_;
};

}  // namespace QuvTest

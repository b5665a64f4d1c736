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
  SmallDisk(const std::string& folder, unsigned kibibytes) : m_folder(folder) {
    std::filesystem::create_directories(m_folder);
    const std::string options = "size=" + std::to_string(kibibytes) + "k";
    if (::mount("tmpfs", m_folder.c_str(), "tmpfs", 0, options.c_str()) == 0)
      m_mounted = true;
    else
      m_whyNot = std::strerror(errno);
  }
  ~SmallDisk() {
    if (m_mounted) ::umount2(m_folder.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Mounted() const { return m_mounted; }
  // Why mounting failed, for the skip message.
  std::string SkipReason() const { return "cannot mount a small tmpfs here (" + m_whyNot + "); needs root"; }

 private:
  std::string m_folder;
  bool m_mounted = false;
  std::string m_whyNot;
};

}  // namespace QuvTest

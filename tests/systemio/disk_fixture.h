// A fresh temporary folder per test with small helpers to lay out files,
// links and read-only files natively, so that every check of the library
// is made against what is really on disk.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/temp_folder.h"
#include "quvutils/unicode.h"

namespace QuvTest {

class DiskTest : public ::testing::Test {
 protected:
  std::string Native(const std::string& name = {}) const { return name.empty() ? m_folder.Native() : m_folder.Native(name); }
  std::u16string Wide(const std::string& name = {}) const { return QuvUtils::Unicode::Utf8ToUtf16(Native(name)); }

  // Makes the folders on the way as well.
  void Write(const std::string& name, const std::string& content = "data") const {
    std::filesystem::create_directories(std::filesystem::path(Native(name)).parent_path());
    std::ofstream(Native(name), std::ios::binary) << content;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Native(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void MakeFolder(const std::string& name) const { std::filesystem::create_directories(Native(name)); }
  // `target` as written into the link (absolute or relative to the link).
  void MakeLink(const std::string& target, const std::string& name) const {
    std::filesystem::create_symlink(target, Native(name));
  }
  void MakeReadOnly(const std::string& name) const { ::chmod(Native(name).c_str(), 0444); }
  bool IsReadOnly(const std::string& name) const {
    struct stat info {};
    return ::stat(Native(name).c_str(), &info) == 0 && (info.st_mode & 0222) == 0;
  }
  // Whether anything (a dangling link too) bears the name.
  bool Present(const std::string& name) const {
    struct stat info {};
    return ::lstat(Native(name).c_str(), &info) == 0;
  }
  bool IsLinkOnDisk(const std::string& name) const {
    struct stat info {};
    return ::lstat(Native(name).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
  }

 private:
  TempFolder m_folder;
};

inline std::string Narrow(const std::u16string& text) { return QuvUtils::Unicode::Utf16ToUtf8(text); }

// Restores an environment variable when the test ends.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old, m_had = true;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (m_had)
      ::setenv(m_name, m_old.c_str(), 1);
    else
      ::unsetenv(m_name);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* m_name;
  std::string m_old;
  bool m_had = false;
};

// Runs the test body in another current folder and comes back.
class ScopedCurrentFolder {
 public:
  explicit ScopedCurrentFolder(const std::string& folder) : m_old(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~ScopedCurrentFolder() {
    std::error_code ignored;
    std::filesystem::current_path(m_old, ignored);
  }
  ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
  ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

 private:
  std::filesystem::path m_old;
};

}  // namespace QuvTest

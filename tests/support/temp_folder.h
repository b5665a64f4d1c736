// A fresh folder under the system's temporary folder for one test, removed
// with everything in it when the test ends. Read-only files are removed too:
// std::filesystem::remove_all does not care about permission bits of files.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "quvutils/unicode.h"

namespace QuvTest {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quvtest-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::filesystem::filesystem_error(
        "mkdtemp", std::error_code(errno, std::generic_category()));
    m_path = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    // Folders made read-only by a test would keep their entries.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
      if (it->is_directory(ignored) && !it->is_symlink(ignored)) ::chmod(it->path().c_str(), 0700);
    std::filesystem::remove_all(m_path, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Native() const { return m_path; }
  std::string Native(const std::string& name) const { return m_path + "/" + name; }
  std::u16string Wide() const { return QuvUtils::Unicode::Utf8ToUtf16(m_path); }
  std::u16string Wide(const std::string& name) const { return QuvUtils::Unicode::Utf8ToUtf16(Native(name)); }

 private:
  std::string m_path;
};

}  // namespace QuvTest

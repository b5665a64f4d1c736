// A folder of the demo's own in the temporary folder, made and removed with
// everything in it through the library itself, as an application would.
#pragma once

#include <string>

#include "quvutils/systemio/folder.h"
#include "quvutils/systemio/path_system.h"

namespace quv {

class DemoFolder {
 public:
  DemoFolder() : m_path(SystemIO::Path::CreateNewTempFolder()) {}
  ~DemoFolder() {
    if (!m_path.empty()) SystemIO::Folder::DeleteRecursive(m_path.c_str(), true);
  }
  DemoFolder(const DemoFolder&) = delete;
  DemoFolder& operator=(const DemoFolder&) = delete;

  // Empty when no folder could be made; otherwise ends with a separator.
  const std::u16string& path() const { return m_path; }
  std::u16string operator/(std::u16string_view name) const { return m_path + std::u16string(name); }

 private:
  std::u16string m_path;
};

}  // namespace quv

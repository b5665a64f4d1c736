// The files, errors and GUIDs part of 'quv demo'.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "quvutils/platform/errors.h"
#include "quvutils/platform/files.h"
#include "quvutils/systemio/error.h"
#include "quvutils/systemio/file.h"
#include "quvutils/systemio/folder.h"
#include "quvutils/systemio/guid.h"
#include "quvutils/systemio/path_system.h"
#include "system_message.h"

namespace Quv {
namespace {

// Shows GUIDs first, made and parsed, and then file work, beginning with a folder that cannot be
// created in order to print the system's reason. After that a small tree is built in a new
// temporary folder, searched and deleted. DemoFolders removes that folder itself at its end, and
// the later steps build their paths from its name.
void DemoGuid() {
  std::printf("== GUIDs\n");
  const QuvUtils::Guid made = QuvUtils::Guid::Generate();
  std::printf("a new GUID: %s\n", ToUtf8(made.ToString()).c_str());
  QuvUtils::Guid parsed;
  const bool ok = parsed.FromString(u"{6B29FC40-CA47-1067-B31D-00DD010662DA}");
  std::printf("'{6B29FC40-CA47-1067-B31D-00DD010662DA}' parses: %s, and prints as %s\n", ok ? "yes" : "no",
              ToUtf8(parsed.ToString()).c_str());
  // Parses into the object that still holds the GUID from above, so the nil GUID replaces it on
  // failure.
  std::printf("'not a guid' parses: %s\n", parsed.FromString(u"not a guid") ? "yes" : "no (the nil GUID)");
}

// CREATE_NEW makes this fail, rather than overwrite, when the file exists. The text is written
// without its terminator, and the handle is closed whether or not the write worked.
bool WriteSmallFile(const std::u16string& path, const char* text) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, text, static_cast<DWORD>(std::char_traits<char>::length(text)), &written, nullptr);
  CloseHandle(file);
  return ok;
}

void DemoFolders() {
  std::printf("== files, folders and error texts\n");
  const bool made = SystemIO::Folder::Create(u"/no/such/place/sub");
  // LastErrorLine runs while the arguments are being prepared, before printf does any output of
  // its own, so the error is still that of the failed Create.
  std::printf("creating /no/such/place/sub: %s, because \"%s\"\n", made ? "made" : "failed", LastErrorLine().c_str());

  const std::u16string folder = SystemIO::Path::CreateNewTempFolder();
  if (folder.empty()) {
    std::printf("no temporary folder can be made: %s\n", LastErrorLine().c_str());
    return;
  }
  std::printf("a new temporary folder: %s\n", ToUtf8(folder).c_str());
  // Makes both "notes" and "2026" in one call. It has to come before the files, since CreateFileW
  // does not create missing folders. `folder` ends with a separator, so names are simply appended.
  SystemIO::Folder::EnsureExists((folder + u"notes/2026").c_str());
  WriteSmallFile(folder + u"readme.txt", "read me");
  WriteSmallFile(folder + u"notes/2026/december.txt", "notes");
  WriteSmallFile(folder + u"notes/picture.png", "png");

  std::vector<std::u16string> found;
  // Matches readme.txt (7 bytes) and, one branch down, december.txt (5 bytes); picture.png is left
  // out by the pattern.
  SystemIO::File::Find(folder.c_str(), u"*.txt", found, true);
  std::printf("'*.txt' found below it, recursively:\n");
  for (const auto& file : found)
    std::printf("  %s (%lld bytes)\n", ToUtf8(file).c_str(), static_cast<long long>(SystemIO::File::GetSize(file.c_str())));
  std::printf("writable: %s\n", SystemIO::Folder::IsWritable(folder.c_str()) ? "yes" : "no");
  // The result is kept in a variable so that the deletion is over before Exists is asked in the
  // next statement.
  const bool deleted = SystemIO::Folder::DeleteRecursive(folder.c_str(), true);
  std::printf("deleted with everything in it: %s; still there: %s\n", deleted ? "yes" : "no",
              SystemIO::Folder::Exists(folder.c_str()) ? "yes" : "no");
}

}  // namespace

void DemoSystemIO() {
  DemoGuid();
  std::printf("\n");
  DemoFolders();
}

}  // namespace Quv

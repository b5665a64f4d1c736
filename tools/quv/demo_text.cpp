// The text-file part of 'quv demo'.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "commands.h"
#include "quvutils/textfile.h"

namespace quv {
namespace {

// A file of the demo's own in the temporary folder, removed when done.
class DemoFile {
 public:
  DemoFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quv-demo-XXXXXX.txt").string();
    const int descriptor = ::mkstemps(pattern.data(), 4);
    if (descriptor < 0) throw CommandError("cannot make a temporary file for the text demo");
    ::close(descriptor);
    path_ = pattern;
  }
  ~DemoFile() { std::filesystem::remove(path_); }
  DemoFile(const DemoFile&) = delete;
  DemoFile& operator=(const DemoFile&) = delete;

  const std::string& Native() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

void DemoText() {
  std::printf("== text files\n");
  const DemoFile file;
  const std::u16string path = ToUtf16(file.Native());
  {
    COUnicodeFile writer(path.c_str(), CUnicodeFile::Utf8, 0, true);
    writer.WriteString(u"Caf\u00E9 cr\u00E8me\r\n");
    writer.WriteString(u"\u65E5\u672C\u8A9E and \U0001F600\n");
    writer.WriteString(u"last line, no line end");
  }
  std::printf("written as UTF-8 with a mark: %llu bytes\n",
              static_cast<unsigned long long>(std::filesystem::file_size(file.Native())));
  // The mark decides the encoding, whatever code page the reader is given.
  CIUnicodeFile reader(path.c_str(), 1252);
  std::u16string line;
  for (int number = 1; !reader.ReadString(line); ++number) {
    std::printf("line %d (%zu code units): ", number, line.size());
    PrintLine(line);
  }
}

}  // namespace quv

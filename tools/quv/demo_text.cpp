// The text-file part of 'quv demo'.
#include <cstdio>
#include <filesystem>
#include <string>

#include "commands.h"
#include "demo_folder.h"
#include "quvutils/textfile.h"

namespace Quv {

void DemoText() {
  std::printf("== text files\n");
  const DemoFolder folder;
  if (folder.path().empty()) throw CommandError("cannot make a temporary folder for the text demo");
  const std::u16string path = folder / u"demo.txt";
  {
    COUnicodeFile writer(path.c_str(), CUnicodeFile::Utf8, 0, true);
    writer.WriteString(u"Caf\u00E9 cr\u00E8me\r\n");
    writer.WriteString(u"\u65E5\u672C\u8A9E and \U0001F600\n");
    writer.WriteString(u"last line, no line end");
  }
  std::printf("written as UTF-8 with a mark: %llu bytes\n",
              static_cast<unsigned long long>(std::filesystem::file_size(ToUtf8(path))));
  // The mark decides the encoding, whatever code page the reader is given.
  CIUnicodeFile reader(path.c_str(), 1252);
  std::u16string line;
  for (int number = 1; !reader.ReadString(line); ++number) {
    std::printf("line %d (%zu code units): ", number, line.size());
    PrintLine(line);
  }
}

}  // namespace Quv

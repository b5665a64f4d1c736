// The property-list and command-line part of 'quv demo'.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "quvutils/cmdline.h"
#include "quvutils/plist.h"
#include "quvutils/streams.h"

namespace Quv {
namespace {

// Shows property lists first and command-line parsing second, each on fixed data. The list is
// written behind a small header into a byte vector, read back from the same stream and compared
// with the original. The command line is parsed once and then asked for its file names, switches
// and one switch by name.
void DemoPList() {
  std::printf("== property lists\n");
  PList::PropertyList list;
  const char16_t title[] = u"Quarterly report";
  // The size is in bytes and includes the terminator: 17 code units make 34 bytes. The reading
  // side below relies on that.
  PList::PutProp(list, 1, title, sizeof title);
  const uint32_t flags = 0x00000005;
  PList::PutProp(list, 7, &flags, sizeof flags);
  // Null data with a size stores that many zero bytes, here six. Null with size 0, used further
  // down, removes the key instead.
  PList::PutProp(list, -2, nullptr, 6);
  std::printf("three entries put: key 1 (%u bytes of UTF-16), key 7 (%u bytes), key -2 (%u zero bytes)\n",
              PList::GetDataSize(list, 1), PList::GetDataSize(list, 7), PList::GetDataSize(list, -2));

  const uint8_t header[] = {'Q', 'V', 1, 0};
  std::vector<uint8_t> bytes;
  // The stream writes straight into `bytes`, which is declared first so that it outlives the
  // stream and can be inspected after the write.
  QuvUtils::Stream stream = QuvUtils::MemStream::Create(bytes);
  PList::Write(list, stream, header, sizeof header);
  std::printf("written with a 4-byte header: %zu bytes\n  %s\n", bytes.size(),
              HexPreview(bytes.data(), bytes.size(), 24).c_str());

  // Writing left the position at the end, so reading has to start over from the header.
  stream.SeekToBegin();
  std::vector<uint8_t> headerRead;
  PList::PropertyList readBack = PList::Read(stream, headerRead);
  std::printf("read back: %zu entries, header %s, the same list: %s\n", readBack.size(),
              HexPreview(headerRead.data(), headerRead.size()).c_str(), readBack == list ? "yes" : "no");
  uint32_t length = 0;
  const auto* text = static_cast<const char16_t*>(PList::GetPropW(readBack, 1, &length));
  // `length` counts bytes: 34 / 2 gives 17 code units, and the terminator is left out to get the
  // 16 characters of the title.
  std::printf("key 1 as text: \"%s\"\n", ToUtf8(std::u16string_view(text, length / 2 - 1)).c_str());
  PList::PutProp(readBack, 7, nullptr, 0);
  std::printf("key 7 removed: %s\n", PList::ExistProp(readBack, 7) ? "still there" : "gone");
}

void DemoCommandLine() {
  std::printf("== command line\n");
  const char16_t text[] = u"\"C:\\Program Files\\app.exe\" report.txt /out:\"C:\\My Files\\a.txt\" -V /d:x /D:y";
  QuvUtils::CommandLine commandLine;
  // With true the quoted program path is dropped, so it does not show up among the file names,
  // although the whole text is printed next.
  commandLine.SetCommandLine(text, true);
  std::printf("parsed (program name skipped): ");
  PrintLine(text);
  for (const auto& name : commandLine.FileNames()) PrintLine(u"  file name [" + name + u"]");
  for (const auto& name : commandLine.Switches()) {
    std::u16string line = u"  switch    [" + name + u"]";
    for (const auto& parameter : commandLine.SwitchParameters(name.c_str())) line += u" [" + parameter + u"]";
    PrintLine(line);
  }
  // The text has "-V" and the question is for "v", so a yes shows that case does not matter.
  std::printf("  switch 'v' given: %s (names ignore case)\n", commandLine.SwitchSpecified(u"v") ? "yes" : "no");
  const auto parts = QuvUtils::String::Split(u"red, green,,blue", u", ");
  std::printf("split \"red, green,,blue\" at ', ': %zu parts; joined with '|': ", parts.size());
  PrintLine(QuvUtils::String::Join(parts, u"|"));
}

}  // namespace

void DemoPListAndCommandLine() {
  DemoPList();
  std::printf("\n");
  DemoCommandLine();
}

}  // namespace Quv

// Links against an installed QuvUtils: a stream written and read back.
#include <quvutils/quvutils.h>

#include <cstdio>

int main() {
  QuvUtils::Stream stream = QuvUtils::MemStream::Create();
  char text[9] = {};
  if (!stream.Write("installed", 9) || !stream.SeekToBegin() || !stream.Read(text, 9)) return 1;
  std::printf("%.9s\n", text);
  return 0;
}

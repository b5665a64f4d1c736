// The file stream part of 'quv demo'.
#include <cstdio>
#include <string>

#include "commands.h"
#include "demo_folder.h"
#include "quvutils/platform/files.h"
#include "quvutils/streams/file_stream.h"

namespace Quv {
namespace {

using QuvUtils::FileStream;
using QuvUtils::Stream;

// Takes one temporary file through creating, writing, reading, cloning, cutting and reopening,
// printing sizes and positions on the way. DemoFolder owns the folder and deletes it when
// DemoFiles returns, also on the early return. It is declared before the streams so that they are
// destroyed first.
unsigned long long Position(const Stream& stream) { return static_cast<unsigned long long>(stream.GetPosition()); }

unsigned long long SizeOf(Stream& stream) {
  STATSTG record{};
  return SUCCEEDED(stream->Stat(&record, STATFLAG_NONAME)) ? record.cbSize.QuadPart : 0;
}

// Reads from the current position, not from the start, and leaves the stream at its end. A failed
// read ends the loop just as the end of the file does.
std::string ReadAll(Stream& stream) {
  std::string text;
  char piece[256];
  unsigned read = 0;
  while (stream.Read(piece, sizeof piece, read) && read > 0) text.append(piece, read);
  return text;
}

}  // namespace

void DemoFiles() {
  std::printf("== file streams\n");
  DemoFolder folder;
  if (folder.path().empty()) {
    std::printf("no temporary folder could be made\n");
    return;
  }
  const std::u16string path = folder / u"demo.txt";
  Stream stream = FileStream::Create(path.c_str());
  if (!stream) {
    std::printf("%s cannot be created\n", ToUtf8(path).c_str());
    return;
  }
  const std::string text = "Hello, file stream!\nA second line.\n";
  stream.Write(text.data(), static_cast<unsigned>(text.size()));
  std::printf("created %s and wrote %llu bytes; position %llu\n", ToUtf8(path).c_str(), SizeOf(stream),
              Position(stream));

  stream.SeekToBegin();
  // The first 19 bytes are "Hello, file stream!", without the line end after them.
  std::printf("read back: \"%s\"\n", ReadAll(stream).substr(0, 19).c_str());

  Stream clone = stream.Clone();
  clone.Seek(7, STREAM_SEEK_SET);
  char word[4];
  stream.Read(word, sizeof word);
  // `word` has no terminator, hence the %.4s. The clone's seek to 7 also moved the original, so it
  // reads "file" and stands at 11.
  std::printf("a clone shares the file position: the clone seeks to 7, the original reads \"%.4s\" and is at %llu\n",
              word, Position(stream));

  // Leaves "Hello, file ", the text the read-only stream shows at the end. Position 11 still lies
  // inside it.
  stream->SetSize(MakeULargeInteger(12));
  std::printf("SetSize(12) cuts the file to %llu bytes and keeps the position at %llu\n", SizeOf(stream),
              Position(stream));

  QuvUtils::IStreamResourceLocator* locator = nullptr;
  // A successful QueryInterface hands over a reference, which the Release below gives back once
  // the URL has been printed.
  if (SUCCEEDED(stream->QueryInterface(QuvUtils::IID_IStreamResourceLocator, reinterpret_cast<void**>(&locator)))) {
    std::printf("its file URL: %s\n", ToUtf8(locator->GetFileURI()).c_str());
    locator->Release();
  }
  // Both handles are given up before the path is opened again for reading.
  clone.Release();
  stream.Release();

  Stream reader = FileStream::Open(path.c_str());
  ULONG written = 0;
  // Goes through the COM interface to get the HRESULT itself for printing.
  const HRESULT refused = reader->Write("x", 1, &written);
  std::printf("opened again read-only: \"%s\"; a write answers 0x%08X (STG_E_ACCESSDENIED)\n", ReadAll(reader).c_str(),
              static_cast<unsigned>(refused));
}

}  // namespace Quv

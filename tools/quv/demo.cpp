// quv demo: a short tour of the library, printing what each step did.
#include <cstdio>
#include <string>

#include "commands.h"
#include "quvutils/streams.h"

namespace quv {
namespace {

using QuvUtils::MemStream;
using QuvUtils::Stream;
using QuvUtils::StreamSlice;

// Shows the memory streams itself, then calls the other parts in a fixed order with a blank line
// before each. The stream steps build on each other: the clone, the copy and the slice all work on
// text that earlier steps changed. Contents therefore puts the position back after reading, so
// that printing a stream does not move the positions reported or used next.
std::string Contents(Stream& stream) {
  const uint64_t position = stream.GetPosition();
  stream.SeekToBegin();
  // Room for at most 64 bytes, enough for the short texts here; the resize below trims it to what
  // was read.
  std::string text(64, '\0');
  unsigned read = 0;
  stream.Read(text.data(), static_cast<unsigned>(text.size()), read);
  text.resize(read);
  stream.Seek(static_cast<int64_t>(position), STREAM_SEEK_SET);
  return text;
}

// STATFLAG_NONAME keeps Stat from allocating a name that would have to be freed. A failed Stat
// gives 0, the same as an empty stream.
uint64_t SizeOf(Stream& stream) {
  STATSTG record{};
  return SUCCEEDED(stream->Stat(&record, STATFLAG_NONAME)) ? record.cbSize.QuadPart : 0;
}

void DemoStreams() {
  std::printf("== memory streams\n");
  Stream stream = MemStream::Create();
  const std::string greeting = "Hello, streams!";
  unsigned written = 0;
  stream.Write(greeting.data(), static_cast<unsigned>(greeting.size()), written);
  std::printf("wrote %u bytes; position %llu, size %llu\n", written,
              static_cast<unsigned long long>(stream.GetPosition()), static_cast<unsigned long long>(SizeOf(stream)));

  // Offset 7 is the first letter after "Hello, ", and the seven new bytes cover "streams" exactly.
  // The size stays 15 and the position moves to 14.
  stream.Seek(7, STREAM_SEEK_SET);
  stream.Write("STREAMS", 7);
  std::printf("seek to 7 and overwrite: \"%s\"\n", Contents(stream).c_str());

  Stream clone = stream.Clone();
  clone.SeekToBegin();
  // Changes the first letter for the original as well, so from here on the text is "Jello,
  // STREAMS!".
  clone.Write("J", 1);
  std::printf("a clone shares the bytes but not the position: clone at %llu, original at %llu, \"%s\"\n",
              static_cast<unsigned long long>(clone.GetPosition()),
              static_cast<unsigned long long>(stream.GetPosition()), Contents(stream).c_str());

  Stream copy = MemStream::Create();
  // Copying starts at the current position. Without this step it would start at 14 and carry over
  // just the "!".
  stream.SeekToBegin();
  uint64_t copied = 0;
  stream.CopyTo(copy, &copied);
  std::printf("copied %llu bytes into a second stream: \"%s\"\n", static_cast<unsigned long long>(copied),
              Contents(copy).c_str());

  int releases = 0;
  // The context pointer leads back to `releases`, which is declared outside the block because it
  // must outlive the slice.
  auto on_release = [](void* context, IStream*) { ++*static_cast<int*>(context); };
  {
    // Offsets 7 up to 14 of the copy hold "STREAMS". The enclosing block ends the slice's life, so
    // the callback has run before the count is printed.
    Stream slice = StreamSlice::Create(copy, 7, 14, on_release, &releases);
    std::printf("a slice from 7 to 14 of the copy has size %llu and reads \"%s\"\n",
                static_cast<unsigned long long>(SizeOf(slice)), Contents(slice).c_str());
    slice.Seek(0, STREAM_SEEK_END);
    slice.Write(" and slices", 11);
    std::printf("writing at its end grows it to %llu: the copy now reads \"%s\"\n",
                static_cast<unsigned long long>(SizeOf(slice)), Contents(copy).c_str());
  }
  std::printf("the slice's release callback ran %d time(s) when its last handle went\n", releases);

  const uint8_t fixed[] = {1, 2, 3};
  Stream read_only = MemStream::Open(fixed, sizeof fixed);
  std::printf("a stream over constant bytes refuses writes: %s\n", read_only.Write("x", 1) ? "accepted" : "refused");
}

}  // namespace

int RunDemo(Args args) {
  if (ShowHelp(args, "usage: quv demo\n\nA short tour of what the library can do, printing each step.\n")) return 0;
  if (!args.empty()) throw UsageError("demo takes no arguments");
  std::printf("QuvUtils demo\n\n");
  DemoStreams();
  for (void (*part)() : {DemoFiles, DemoVariants, DemoPListAndCommandLine, DemoPropertyStores, DemoText, DemoRiff, DemoSystemIO, DemoThreading}) {
    std::printf("\n");
    part();
  }
  return 0;
}

}  // namespace quv

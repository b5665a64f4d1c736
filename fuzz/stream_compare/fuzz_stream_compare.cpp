// The same bytes read through a FileStream (a file on disk, the handle's
// read buffer and window in between) and through a MemStream, with the
// same sequence of reads, seeks, size queries, clones and copies taken from
// the input: the two must answer alike, byte for byte.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_input.h"
#include "quvutils/streams.h"
#include "quvutils/unicode.h"

namespace {

using QuvFuzz::Require;
using QuvUtils::Stream;

const std::u16string& FilePath() {
  static const std::u16string path = [] {
    const char* shm = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return QuvUtils::Unicode::Utf8ToUtf16(std::string(shm) + "/quvfuzz-compare-" + std::to_string(::getpid()));
  }();
  return path;
}

struct Answer {
  bool ok = false;
  uint64_t number = 0;
  std::string bytes;
  friend bool operator==(const Answer&, const Answer&) = default;
};

Answer Read(IStream* stream, ULONG count) {
  std::string bytes(count, '\0');
  ULONG read = 0;
  Answer answer;
  answer.ok = SUCCEEDED(stream->Read(bytes.data(), count, &read));
  if (answer.ok) {
    bytes.resize(read);
    answer.number = read;
    answer.bytes = bytes;
  }
  return answer;
}

Answer Seek(IStream* stream, int64_t move, DWORD origin) {
  LARGE_INTEGER distance{};
  distance.QuadPart = move;
  ULARGE_INTEGER reached{};
  Answer answer;
  answer.ok = SUCCEEDED(stream->Seek(distance, origin, &reached));
  if (answer.ok) answer.number = reached.QuadPart;
  return answer;
}

Answer Size(IStream* stream) {
  STATSTG record{};
  Answer answer;
  answer.ok = SUCCEEDED(stream->Stat(&record, STATFLAG_NONAME));
  if (answer.ok) answer.number = record.cbSize.QuadPart;
  return answer;
}

Answer CloneAndRead(IStream* stream, ULONG count) {
  IStream* clone = nullptr;
  Answer answer;
  if (FAILED(stream->Clone(&clone)) || clone == nullptr) return answer;
  answer = Read(clone, count);
  clone->Release();
  return answer;
}

Answer CopyTo(IStream* stream, uint64_t count) {
  std::vector<uint8_t> copied;
  Stream target = QuvUtils::MemStream::Create(copied);
  ULARGE_INTEGER limit{}, read{}, written{};
  limit.QuadPart = count;
  Answer answer;
  answer.ok = SUCCEEDED(stream->CopyTo(static_cast<IStream*>(target), limit, &read, &written));
  if (answer.ok) {
    Require(read.QuadPart == written.QuadPart);
    answer.number = read.QuadPart;
    target.Release();
    answer.bytes.assign(copied.begin(), copied.end());
  }
  return answer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 17) return 0;
  QuvFuzz::Input input(data, size);
  const size_t length = (input.Byte() | (input.Byte() << 8) | (input.Byte() << 16)) % (input.left() + 1);
  std::vector<uint8_t> bytes(length);
  for (uint8_t& byte : bytes) byte = input.Byte();
  std::ofstream(QuvUtils::Unicode::Utf16ToUtf8(FilePath()), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

  Stream file = QuvUtils::FileStream::Open(FilePath().c_str());
  Stream memory = QuvUtils::MemStream::Open(bytes);
  Require(file && memory);
  // Positions stay where both streams agree on what a position is: from 0
  // to a little past the end, well inside 32 bits.
  const int64_t span = static_cast<int64_t>(length) + 64;
  int64_t position = 0;
  while (!input.empty()) {
    const uint8_t operation = input.Byte();
    const uint32_t argument = input.Number32();
    switch (operation % 7) {
      case 0:
      case 1: {
        // Small reads go through the handle's buffer, large ones past it.
        const ULONG count = operation % 7 == 0 ? argument % 16 : argument % (1 << 17);
        const Answer a = Read(static_cast<IStream*>(file), count), b = Read(static_cast<IStream*>(memory), count);
        Require(a == b);
        if (a.ok) position += static_cast<int64_t>(a.number);
        break;
      }
      case 2: {
        const int64_t target = argument % span;
        Require(Seek(static_cast<IStream*>(file), target, STREAM_SEEK_SET) == Seek(static_cast<IStream*>(memory), target, STREAM_SEEK_SET));
        position = target;
        break;
      }
      case 3:
      case 4: {
        const DWORD origin = operation % 7 == 3 ? STREAM_SEEK_CUR : STREAM_SEEK_END;
        const int64_t base = origin == STREAM_SEEK_CUR ? position : static_cast<int64_t>(length);
        const int64_t target = argument % span;
        Require(Seek(static_cast<IStream*>(file), target - base, origin) == Seek(static_cast<IStream*>(memory), target - base, origin));
        position = target;
        break;
      }
      case 5:
        Require(Size(static_cast<IStream*>(file)) == Size(static_cast<IStream*>(memory)));
        Require(CloneAndRead(static_cast<IStream*>(file), argument % 4096) ==
                CloneAndRead(static_cast<IStream*>(memory), argument % 4096));
        // A file stream's clone shares its position, a memory stream's has
        // its own: both go back to where the model is.
        Require(Seek(static_cast<IStream*>(file), position, STREAM_SEEK_SET) ==
                Seek(static_cast<IStream*>(memory), position, STREAM_SEEK_SET));
        break;
      default: {
        const Answer a = CopyTo(static_cast<IStream*>(file), argument), b = CopyTo(static_cast<IStream*>(memory), argument);
        Require(a == b);
        if (a.ok) position += static_cast<int64_t>(a.number);
        break;
      }
    }
  }
  return 0;
}

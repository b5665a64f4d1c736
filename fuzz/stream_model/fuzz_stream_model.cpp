// Random sequences of writes, reads, seeks, size changes and commits on a
// BufferedStream, a StreamSlice, or a slice over a buffered stream, all over
// a MemStream, checked step by step against a plain model: a byte vector
// and a position. At the end the bytes that reached the memory stream must
// be the model's.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_input.h"
#include "quvutils/streams.h"

namespace {

using QuvFuzz::Require;
using QuvUtils::Stream;

// What a memory stream does, in the positions the model uses (below 2^31).
struct Model {
  std::vector<uint8_t> bytes;
  int64_t position = 0;
  // The slice's window in the memory stream's positions, when there is one.
  bool sliced = false;
  int64_t start = 0;
  int64_t end = 0;

  std::string Read(uint32_t count) {
    int64_t wanted = count;
    if (sliced) wanted = position < end ? std::min<int64_t>(end - position, count) : 0;
    const int64_t available = std::max<int64_t>(0, static_cast<int64_t>(bytes.size()) - position);
    const int64_t got = std::min(wanted, available);
    if (got <= 0) return {};
    std::string out(bytes.begin() + position, bytes.begin() + position + got);
    position += got;
    return out;
  }
  void Write(const std::string& data) {
    // The slice's end follows its position even when no byte was written.
    if (sliced && position > end) end = position;
    if (data.empty()) return;  // the bytes themselves grow only by a write
    if (static_cast<size_t>(position) + data.size() > bytes.size()) bytes.resize(position + data.size());
    std::copy(data.begin(), data.end(), bytes.begin() + position);
    position += static_cast<int64_t>(data.size());
    if (sliced && position > end) end = position;
  }
  // The position as the outermost stream tells it.
  uint64_t Told() const { return static_cast<uint64_t>(position - (sliced ? start : 0)); }
  uint64_t Size() const { return sliced ? static_cast<uint64_t>(end - start) : bytes.size(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 14) return 0;
  QuvFuzz::Input input(data, size);
  const uint8_t layers = input.Byte();
  const bool buffered = (layers & 1) != 0;
  const bool sliced = (layers & 2) != 0;
  const bool commits = buffered && !sliced;
  const unsigned capacity = 1 + input.Byte() % 64;

  Model model;
  model.bytes.resize(input.Byte());
  for (uint8_t& byte : model.bytes) byte = input.Byte();
  std::vector<uint8_t> stored = model.bytes;
  {
    Stream memory = QuvUtils::MemStream::Create(stored);
    Require(memory);
    Stream stream = memory;
    if (buffered) {
      stream = QuvUtils::BufferedStream::Create(stream, capacity);
      Require(stream);
    }
    if (sliced) {
      model.sliced = true;
      model.start = input.Byte() % (model.bytes.size() + 8);
      model.end = model.start + input.Byte();
      model.position = model.start;
      stream = QuvUtils::StreamSlice::Create(stream, model.start, model.end);
      Require(stream);
    }
    while (!input.empty()) {
      const uint8_t operation = input.Byte();
      const uint8_t argument = input.Byte();
      switch (operation % 6) {
        case 0: {
          std::string out(argument, '\0');
          ULONG read = 0;
          Require(stream->Read(out.data(), argument, &read) == S_OK);
          out.resize(read);
          Require(out == model.Read(argument));
          break;
        }
        case 1: {
          std::string bytes(argument % 100, '\0');
          for (char& byte : bytes) byte = static_cast<char>(input.Byte());
          ULONG written = 0;
          Require(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written) == S_OK);
          Require(written == bytes.size());
          model.Write(bytes);
          break;
        }
        case 2: {
          const DWORD origin = argument % 3;
          const int64_t move = static_cast<int8_t>(input.Byte());
          const int64_t base = origin == STREAM_SEEK_SET ? (sliced ? model.start : 0)
                               : origin == STREAM_SEEK_CUR ? model.position
                               : sliced ? model.end
                                        : static_cast<int64_t>(model.bytes.size());
          const int64_t target = base + move;
          // A memory stream wraps a move below 0 around 2^32; the model
          // stays in the positions where streams agree.
          if (!sliced && target < 0) break;
          LARGE_INTEGER distance{};
          distance.QuadPart = move;
          ULARGE_INTEGER reached{};
          const HRESULT status = stream->Seek(distance, origin, &reached);
          if (target < (sliced ? model.start : 0)) {
            Require(FAILED(status));
          } else {
            Require(status == S_OK);
            model.position = target;
            Require(reached.QuadPart == model.Told());
          }
          break;
        }
        case 3: {
          STATSTG record{};
          Require(stream->Stat(&record, STATFLAG_NONAME) == S_OK);
          Require(record.cbSize.QuadPart == model.Size());
          break;
        }
        case 4:
          // Memory streams and slices keep the base stream's Commit, which
          // refuses; the buffered stream's flushes.
          if (commits) Require(stream->Commit(STGC_DEFAULT) == S_OK);
          break;
        default:
          if (!sliced) {
            ULARGE_INTEGER new_size{};
            new_size.QuadPart = argument;
            Require(stream->SetSize(new_size) == S_OK);
            model.bytes.resize(argument);
          }
          break;
      }
    }
    if (commits) Require(stream->Commit(STGC_DEFAULT) == S_OK);
  }
  Require(stored == model.bytes);
  return 0;
}

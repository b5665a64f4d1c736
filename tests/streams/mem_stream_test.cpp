/*
 * Checks memory streams and the data containers under them, from single calls up to a vector
 * larger than 4 GiB. A stream holds a position and a counted reference to a container, which owns
 * the bytes or refers to a caller's vector or array; clones share the container but not the
 * position. Sizes and positions are 32-bit, so many cases sit at that limit. A probe container
 * forces the refusals, and tests over caller vectors look at the vector itself to see what a
 * stream call did.
 */
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>

#include "probe_stream.h"
#include "quvutils/streams.h"

namespace {

using QuvUtils::MemStream;
using QuvUtils::Stream;
using namespace QuvUtils::DataContainer;
using QuvTest::Pattern;

// A container that reports its own destruction and can refuse to grow or
// to hand out data, for the paths the stock containers never take.
class ProbeContainer : public Base {
 public:
  // The size is reported even when gives_data is false, which produces a container that claims
  // bytes but returns null for them.
  ProbeContainer(unsigned size, bool can_grow, bool gives_data, bool* destroyed = nullptr)
      : m_bytes(size), m_canGrow(can_grow), m_givesData(gives_data), m_destroyed(destroyed) {}
  ~ProbeContainer() override {
    // Writes through the caller's pointer, so the flag must outlive every reference to the
    // container.
    if (m_destroyed) *m_destroyed = true;
  }
  // The offset is not checked against the size; that is left to the calling stream.
  const uint8_t* GetData(unsigned offset) const override { return m_givesData ? m_bytes.data() + offset : nullptr; }
  uint8_t* GetWritableData(unsigned offset) override { return m_givesData ? m_bytes.data() + offset : nullptr; }
  // With can_grow false every change is refused, shrinking included, so an operation that depends
  // on Resize cannot succeed.
  bool Resize(unsigned size) override {
    if (!m_canGrow) return false;
    // Growth may move the vector's storage, so pointers from GetData do not hold across it.
    m_bytes.resize(size);
    return true;
  }
  unsigned GetSize() const override { return static_cast<unsigned>(m_bytes.size()); }
  // Stays false so that the refusals tested come from growth or missing data and not from the
  // access check.
  bool IsReadOnly() const override { return false; }

 private:
  std::vector<uint8_t> m_bytes;
  bool m_canGrow, m_givesData;
  bool* m_destroyed;
};

// The count starts at 99, so a returned 0 shows that the stream stored it. Memory streams do this
// on refused writes too, where a read-only file stream leaves the count alone.
ULONG WriteBytes(Stream& stream, const void* data, ULONG count, HRESULT expected) {
  ULONG written = 99;
  EXPECT_EQ(stream->Write(data, count, &written), expected);
  return written;
}

TEST(MemStream, ReadsAtOrBeyondTheEndSucceedWithNothing) {
  const auto bytes = Pattern(4);
  Stream stream = MemStream::Open(bytes);
  uint8_t buffer[8];
  ULONG read = 99;
  // 4 is exactly the end and 40 lies far beyond it; both count as the end of the data and not as
  // an error.
  for (int64_t position : {4, 40}) {
    stream.Seek(position, STREAM_SEEK_SET);
    EXPECT_EQ(stream->Read(buffer, 8, &read), S_OK);
    EXPECT_EQ(read, 0u);
  }
  stream.SeekToBegin();
  EXPECT_EQ(stream->Read(nullptr, 1, &read), STG_E_INVALIDPOINTER);
  EXPECT_EQ(stream->Read(nullptr, 0, &read), S_OK) << "no bytes, no buffer needed";
}

TEST(MemStream, AWriteBeyondTheEndFillsTheGapWithZeros) {
  std::vector<uint8_t> bytes(10, 0xAA);
  Stream stream = MemStream::Create(bytes);
  stream.Seek(20, STREAM_SEEK_SET);
  // The write ends at 20 + 3 = 23, which becomes the vector's size; indexes 10 to 19 were never
  // written and must read as zero.
  EXPECT_EQ(WriteBytes(stream, "xyz", 3, S_OK), 3u);
  ASSERT_EQ(bytes.size(), 23u);
  for (size_t i = 10; i < 20; ++i) EXPECT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(bytes[20], 'x');
  EXPECT_EQ(stream.GetPosition(), 23u);
}

TEST(MemStream, StreamsOverCallersConstantBytesRefuseWrites) {
  const std::vector<uint8_t> unsigned_bytes = Pattern(8);
  const std::vector<int8_t> signed_bytes(8, -1);
  const uint8_t raw[4] = {1, 2, 3, 4};
  for (Stream stream : {MemStream::Open(raw, 4), MemStream::Open(unsigned_bytes), MemStream::Open(signed_bytes)}) {
    EXPECT_EQ(WriteBytes(stream, "ab", 2, STG_E_ACCESSDENIED), 0u);
    EXPECT_EQ(stream->SetSize(MakeULargeInteger(1)), STG_E_ACCESSDENIED);
    STATSTG record;
    ASSERT_EQ(stream->Stat(&record, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(record.type, 3u);
    // Unlike file streams, the mode depends on access here: a writable memory stream reports
    // 0x08000002.
    EXPECT_EQ(record.grfMode, 0x08000000u);
    EXPECT_GT(record.cbSize.QuadPart, 0u);
  }
}

TEST(MemStream, WritesIntoACallersVectorOverwriteFromTheStart) {
  // Create neither clears the vector nor starts at its end: position 0 means the first two bytes
  // are replaced and three remain.
  std::vector<uint8_t> bytes = {1, 2, 3, 4, 5};
  Stream stream = MemStream::Create(bytes);
  EXPECT_EQ(WriteBytes(stream, "\x09\x08", 2, S_OK), 2u);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{9, 8, 3, 4, 5}));

  std::vector<int8_t> signed_bytes;
  Stream signed_stream = MemStream::Create(signed_bytes);
  EXPECT_EQ(WriteBytes(signed_stream, "\xFF", 1, S_OK), 1u);
  EXPECT_EQ(signed_bytes, std::vector<int8_t>{-1});
}

TEST(MemStream, WriteRefusals) {
  Stream stream = MemStream::Create();
  EXPECT_EQ(WriteBytes(stream, nullptr, 3, STG_E_INVALIDPOINTER), 0u);
  EXPECT_EQ(WriteBytes(stream, nullptr, 0, S_OK), 0u);

  Stream fixed = MemStream::CreateEx(new ProbeContainer(4, false, true));
  fixed.Seek(2, STREAM_SEEK_SET);
  // 2 + 3 = 5 needs one byte more than the container has. The write is all or nothing: the two
  // bytes that would fit are not stored, and the position stays.
  EXPECT_EQ(WriteBytes(fixed, "abc", 3, STG_E_MEDIUMFULL), 0u);
  EXPECT_EQ(fixed.GetPosition(), 2u);
  EXPECT_EQ(WriteBytes(fixed, "ab", 2, S_OK), 2u) << "within the size no growth is needed";
  EXPECT_EQ(fixed->SetSize(MakeULargeInteger(8)), STG_E_MEDIUMFULL);

  // An end past 4 GiB cannot be represented and is refused before growing.
  stream.Seek(0xFFFFFFF0, STREAM_SEEK_SET);
  // 0xFFFFFFF0 + 20 = 0x100000004, which would wrap to 4 in 32 bits and pass for an end within
  // reach.
  EXPECT_EQ(WriteBytes(stream, "0123456789abcdefghij", 20, STG_E_MEDIUMFULL), 0u);
  EXPECT_EQ(stream.GetPosition(), 0xFFFFFFF0u);
}

TEST(MemStream, AContainerWithoutDataFailsTheRead) {
  Stream stream = MemStream::CreateEx(new ProbeContainer(4, true, false));
  uint8_t buffer[4];
  ULONG read = 99;
  EXPECT_EQ(stream->Read(buffer, 4, &read), E_FAIL);
  // An untouched count sets this failure apart from a read at the end, which succeeds and stores
  // 0.
  EXPECT_EQ(read, 99u);
}

// One row of the seek table: a stream of the given size is placed at start and then moved. The
// position is the one expected afterwards, so for a refused seek it equals start.
struct SeekCase {
  uint32_t size;
  uint32_t start;
  int64_t move;
  DWORD origin;
  HRESULT result;
  uint64_t position;
};

class MemStreamSeek : public testing::TestWithParam<SeekCase> {};

TEST_P(MemStreamSeek, LandsWhereTheRulesSay) {
  const SeekCase c = GetParam();
  std::vector<uint8_t> bytes(c.size);
  Stream stream = MemStream::Create(bytes);
  stream.Seek(c.start, STREAM_SEEK_SET);
  ULARGE_INTEGER reached = MakeULargeInteger(777);
  EXPECT_EQ(stream->Seek(MakeLargeInteger(c.move), c.origin, &reached), c.result);
  EXPECT_EQ(stream.GetPosition(), c.position);
  // The output is compared only on success; for a refused seek the table says nothing about it.
  if (SUCCEEDED(c.result)) {
    EXPECT_EQ(reached.QuadPart, c.position);
  }
}

// The sum is taken in 32 bits: 8 + 0xFFFFFFFF = 0x100000007 leaves 7, so that large move acts like
// -1. A negative move past the start does not wrap but stops at 0, as 3 - 5 shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemStreamSeek,
    testing::Values(SeekCase{10, 3, 4, STREAM_SEEK_SET, S_OK, 4},
                    SeekCase{10, 3, 0x100000005ll, STREAM_SEEK_SET, S_OK, 5},  // low 32 bits only
                    SeekCase{10, 3, -5, STREAM_SEEK_CUR, S_OK, 0},             // before the start: 0
                    SeekCase{3, 0, -5, STREAM_SEEK_END, S_OK, 0},
                    SeekCase{10, 3, 2, STREAM_SEEK_CUR, S_OK, 5},
                    SeekCase{10, 3, -2, STREAM_SEEK_END, S_OK, 8},
                    SeekCase{10, 3, 100, STREAM_SEEK_END, S_OK, 110},          // beyond the end is allowed
                    SeekCase{10, 8, 0xFFFFFFFFll, STREAM_SEEK_CUR, S_OK, 7},   // wraps modulo 2^32
                    SeekCase{10, 3, 1, 3, STG_E_INVALIDFUNCTION, 3}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(MemStream, SetSizeKeepsThePosition) {
  Stream stream = MemStream::Create();
  stream.Write(Pattern(10).data(), 10);
  stream.Seek(8, STREAM_SEEK_SET);
  // Only the size drops to 2. The position stays at 8, now beyond the end, so the read below
  // succeeds with no bytes.
  EXPECT_EQ(stream->SetSize(MakeULargeInteger(2)), S_OK);
  EXPECT_EQ(stream.GetPosition(), 8u);
  uint8_t buffer[4];
  ULONG read = 99;
  EXPECT_EQ(stream->Read(buffer, 4, &read), S_OK);
  EXPECT_EQ(read, 0u);
  STATSTG record;
  ASSERT_EQ(stream->Stat(&record, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(record.cbSize.QuadPart, 2u);
  EXPECT_EQ(record.grfMode, 0x08000002u);
}

TEST(MemStream, ClonesShareBytesAndMoveTheirOwnPositions) {
  Stream stream = MemStream::Create();
  stream.Write("0123456789", 10);
  Stream clone = stream.Clone();
  // The clone starts where its source stands, after the ten bytes written; from then on the two
  // move apart.
  EXPECT_EQ(clone.GetPosition(), 10u);
  clone.Seek(2, STREAM_SEEK_SET);
  clone.Write("ab", 2);
  EXPECT_EQ(stream.GetPosition(), 10u);
  stream.SeekToBegin();
  char text[10];
  ASSERT_TRUE(stream.Read(text, 10));
  EXPECT_EQ(std::string(text, 10), "01ab456789");
  EXPECT_EQ(stream->Clone(nullptr), STG_E_INVALIDPOINTER);
}

TEST(MemStream, CreateExTakesOverTheCallersContainerReference) {
  EXPECT_FALSE(MemStream::CreateEx(nullptr));
  // Declared outside the block because the container's destructor writes to it when the last
  // stream goes.
  bool destroyed = false;
  {
    Stream stream = MemStream::CreateEx(new ProbeContainer(0, true, true, &destroyed));
    Stream clone = stream.Clone();
    stream.Release();
    EXPECT_FALSE(destroyed) << "the clone still holds the container";
  }
  EXPECT_TRUE(destroyed);
}

TEST(MemStream, MemoryStreamsOfferNoOtherInterfaces) {
  Stream stream = MemStream::Create();
  void* object = nullptr;
  const IID locator = {0x06720455, 0xB578, 0x0FA6, {0x46, 0x78, 0x0E, 0xFE, 0x61, 0x37, 0xF1, 0x68}};
  EXPECT_EQ(stream->QueryInterface(locator, &object), E_NOINTERFACE);
}

// A memory stream of a derived class, which might read differently.
class DerivedMemStream : public MemStream {
 public:
  // Release drops the reference that came with new, leaving the container to the one held by the
  // base. It has to run in the body, after the base has been constructed.
  explicit DerivedMemStream(Base* container) : MemStream(container, 0) { container->Release(); }
};

TEST(MemStream, TheWindowIsTheBytesFromThePositionAndMovesItAsReadsWould) {
  const std::string text = "0123456789";
  Stream stream = MemStream::Open(text.data(), static_cast<unsigned>(text.size()));
  void* object = nullptr;
  // The query adds a reference that belongs to the raw pointer, so the window needs its own
  // Release.
  ASSERT_EQ(stream->QueryInterface(QuvUtils::IID_IStreamReadWindow, &object), S_OK);
  auto* window = static_cast<QuvUtils::IStreamReadWindow*>(object);
  const uint8_t* begin = nullptr;
  const uint8_t* end = nullptr;
  char first[3];
  ASSERT_TRUE(stream.Read(first, 3));
  // Three bytes are read, so the window starts at '3'. Getting it moves nothing; consuming 4 takes
  // the position from 3 to 7, and the next Read returns '7'.
  window->GetReadWindow(begin, end);
  EXPECT_EQ(std::string(begin, end), "3456789");
  window->ConsumeReadWindow(4);
  EXPECT_EQ(stream.GetPosition(), 7u);
  char next = 0;
  ASSERT_TRUE(stream.Read(&next, 1));
  EXPECT_EQ(next, '7');
  // At the end, beyond it, and over a container without data: no bytes.
  for (const uint64_t position : {10u, 12u}) {
    stream.Seek(static_cast<int64_t>(position), STREAM_SEEK_SET);
    window->GetReadWindow(begin, end);
    EXPECT_EQ(begin, end) << position;
    // Each window taken in these tests is closed by a consume call, with 0 when nothing was used.
    window->ConsumeReadWindow(0);
  }
  window->Release();

  Stream dataless = MemStream::CreateEx(new ProbeContainer(4, true, false));
  ASSERT_EQ(dataless->QueryInterface(QuvUtils::IID_IStreamReadWindow, &object), S_OK);
  window = static_cast<QuvUtils::IStreamReadWindow*>(object);
  window->GetReadWindow(begin, end);
  EXPECT_EQ(begin, end);
  window->ConsumeReadWindow(0);
  window->Release();
}

TEST(MemStream, TheWindowSeesWritesAndIsNotOfferedByDerivedClasses) {
  Stream stream = MemStream::Create();
  void* object = nullptr;
  ASSERT_EQ(stream->QueryInterface(QuvUtils::IID_IStreamReadWindow, &object), S_OK);
  auto* window = static_cast<QuvUtils::IStreamReadWindow*>(object);
  // The window interface was obtained while the stream was empty. The byte pointers are fetched
  // only after this write, since growth can move the storage.
  ASSERT_TRUE(stream.Write("abcdef", 6));
  stream.Seek(2, STREAM_SEEK_SET);
  const uint8_t* begin = nullptr;
  const uint8_t* end = nullptr;
  window->GetReadWindow(begin, end);
  EXPECT_EQ(std::string(begin, end), "cdef");
  window->ConsumeReadWindow(0);
  window->Release();

  // A window hands out container bytes without passing through Read, so a class that might
  // override Read must not offer it.
  Stream derived(new DerivedMemStream(new ProbeContainer(4, true, true)), false);
  // Set to a non-null address so that the null below proves the refused query cleared it.
  object = &object;
  EXPECT_EQ(derived->QueryInterface(QuvUtils::IID_IStreamReadWindow, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
}

TEST(DataContainers, GrowByHalfTheCapacityOrToTheRequiredSize) {
  MemBuffer own;
  std::vector<uint8_t> caller;
  Vector over(caller);
  // Each pair is a size and the capacity it leads to: 11 gives 10 + 5 = 15, and 16 gives 15 + 7 =
  // 22. For 100, half more than 22 is too little, so the exact size is taken; going down to 50
  // keeps the 100.
  const std::array<std::pair<unsigned, size_t>, 5> steps = {{{10, 10}, {11, 15}, {16, 22}, {100, 100}, {50, 100}}};
  for (auto [size, capacity] : steps) {
    ASSERT_TRUE(own.Resize(size));
    ASSERT_TRUE(over.Resize(size));
    EXPECT_EQ(own.GetCapacity(), capacity) << size;
    EXPECT_EQ(caller.capacity(), capacity) << size;
    EXPECT_EQ(own.GetSize(), size);
  }
  EXPECT_TRUE(own.Resize(0));
  // With size 0 there is no byte at offset 0, so the result is null even though storage was
  // allocated before.
  EXPECT_EQ(own.GetData(0), nullptr);
}

TEST(DataContainers, ConstantContainersSeeTheCallersBytesLive) {
  std::vector<uint8_t> bytes = {1, 2, 3};
  // The view refers to the vector and copies nothing, so the vector must outlive it and later
  // changes show through.
  ConstVector view(bytes);
  bytes[1] = 42;
  EXPECT_EQ(view.GetData(1)[0], 42);
  EXPECT_EQ(view.GetWritableData(0), nullptr);
  EXPECT_FALSE(view.Resize(1));
  bytes.clear();
  EXPECT_EQ(view.GetSize(), 0u);
  EXPECT_EQ(view.GetData(0), nullptr);
}

// True when the machine can spare `bytes` more without pushing others out.
bool MemoryAvailable(uint64_t bytes) {
  std::ifstream info("/proc/meminfo");
  std::string key;
  uint64_t kib = 0;
  while (info >> key >> kib) {
    if (key == "MemAvailable:") return kib * 1024 > bytes;
    // Drops the unit and the line end; otherwise "kB" would be taken as the next name and the
    // number after it would fail to parse.
    info.ignore(64, '\n');
  }
  return false;
}

TEST(DataContainers, AVectorPastFourGibibytesIsNeverShortenedByAWrite) {
  // 0x100000010 bytes: cut to 32 bits this would be 16, the mistake the checks below would expose.
  const size_t size = (size_t{1} << 32) + 16;
  if (!MemoryAvailable(size + (size_t{2} << 30))) GTEST_SKIP() << "needs more than 6 GiB of free memory";
  std::vector<uint8_t> caller(size);
  // A marker past the 32-bit range, lost if the vector were ever shortened.
  caller.back() = 0x5A;
  {
    Stream view = MemStream::Open(caller);
    STATSTG record;
    ASSERT_EQ(view->Stat(&record, STATFLAG_NONAME), S_OK);
    // The size is held at the largest 32-bit value instead of wrapping to 16.
    EXPECT_EQ(record.cbSize.QuadPart, 0xFFFFFFFFu);
  }
  Stream stream = MemStream::Create(caller);
  EXPECT_EQ(stream.Seek(0, STREAM_SEEK_END), 0xFFFFFFFFu);
  stream.Seek(100, STREAM_SEEK_SET);
  // Ends at 104, well inside the vector. With a size wrapped to 16 this would look like growth and
  // resize the vector down to 104 bytes.
  ASSERT_TRUE(stream.Write("abcd", 4));
  EXPECT_EQ(caller.size(), size);
  EXPECT_EQ(caller[100], 'a');
  EXPECT_EQ(caller.back(), 0x5A);
  // 0xFFFFFFFE + 2 = 0x100000000 is the first end that no longer fits 32 bits, though the vector
  // does have those bytes.
  stream.Seek(0xFFFFFFFE, STREAM_SEEK_SET);
  EXPECT_FALSE(stream.Write("ab", 2)) << "the end would pass the 32-bit range";
  EXPECT_EQ(caller.size(), size);
}

}  // namespace

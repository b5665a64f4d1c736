#include <gtest/gtest.h>

#include "probe_stream.h"
#include "quvutils/streams.h"

namespace {

using QuvUtils::MemStream;
using QuvUtils::Stream;
using QuvTest::Pattern;
using QuvTest::ProbeStream;

TEST(StreamHandle, EveryOperationOnAnEmptyHandleFailsButSkip) {
  Stream empty;
  uint8_t byte = 0;
  unsigned count = 77;
  EXPECT_FALSE(empty);
  EXPECT_FALSE(empty.Read(&byte, 1, count));
  EXPECT_FALSE(empty.Read(&byte, 1));
  EXPECT_FALSE(empty.Write(&byte, 1, count));
  EXPECT_FALSE(empty.Write(&byte, 1));
  EXPECT_EQ(count, 77u) << "out-counts stay untouched on an empty handle";
  EXPECT_EQ(empty.GetPosition(), 0u);
  EXPECT_EQ(empty.Seek(5, STREAM_SEEK_SET), 0u);
  EXPECT_FALSE(empty.SeekToBegin());
  EXPECT_FALSE(empty.Truncate());
  EXPECT_TRUE(empty.Skip(3));
  EXPECT_FALSE(empty.Clone());

  Stream target = MemStream::Create();
  unsigned copied = 9;
  EXPECT_FALSE(empty.CopyTo(target, 10u, &copied));
  EXPECT_EQ(copied, 0u);
  uint64_t copied64 = 9;
  EXPECT_FALSE(empty.CopyTo(target, &copied64));
  EXPECT_EQ(copied64, 0u);
}

TEST(StreamHandle, ShortReadsCountAsSuccessOnlyInTheCountingForm) {
  Stream stream = MemStream::Create();
  ASSERT_TRUE(stream.Write("abcdefgh", 8));
  uint8_t buffer[10];

  stream.Seek(4, STREAM_SEEK_SET);
  unsigned read = 0;
  EXPECT_TRUE(stream.Read(buffer, 10, read));
  EXPECT_EQ(read, 4u);

  stream.Seek(4, STREAM_SEEK_SET);
  EXPECT_FALSE(stream.Read(buffer, 10));
  EXPECT_EQ(stream.GetPosition(), 8u) << "the short read still consumed the bytes";
}

TEST(StreamHandle, AFailedWriteStillReportsTheStreamsCount) {
  auto* probe = ProbeStream::Make({}, {.write_result = E_FAIL, .write_limit = 3});
  Stream stream(probe, false);
  unsigned written = 0;
  EXPECT_FALSE(stream.Write("abcdef", 6, written));
  EXPECT_EQ(written, 3u);
  EXPECT_FALSE(stream.Write("abcdef", 6));
}

TEST(StreamHandle, SuccessCodesOtherThanSOkAreSuccess) {
  auto* probe = ProbeStream::Make({1, 2, 3}, {.read_result = S_FALSE, .write_result = S_FALSE});
  Stream stream(probe, false);
  uint8_t buffer[3];
  unsigned n = 0;
  EXPECT_TRUE(stream.Read(buffer, 3, n));
  EXPECT_EQ(n, 3u);
  EXPECT_TRUE(stream.Write(buffer, 3));
}

TEST(StreamHandle, ReferencesFollowConstructionAssignmentAttachAndDetach) {
  bool destroyed = false;
  auto* probe = ProbeStream::Make({}, {.destroyed = &destroyed});
  {
    Stream owner(probe, false);
    EXPECT_EQ(probe->References(), 1u);
    Stream copy(owner);
    EXPECT_EQ(probe->References(), 2u);
    Stream added(probe, true);
    EXPECT_EQ(probe->References(), 3u);

    Stream& alias = copy;
    copy = alias;
    copy = static_cast<IStream*>(probe);
    EXPECT_EQ(probe->References(), 3u) << "self-assignment keeps the count";

    IStream* detached = copy.Detach();
    EXPECT_FALSE(copy);
    EXPECT_EQ(probe->References(), 3u);
    copy.Attach(detached);
    EXPECT_EQ(probe->References(), 3u);

    added.Release();
    EXPECT_EQ(probe->References(), 2u);
    Stream moved(std::move(copy));
    EXPECT_EQ(probe->References(), 2u);
    EXPECT_FALSE(destroyed);
  }
  EXPECT_TRUE(destroyed) << "the last handle destroys the object";
}

TEST(StreamHandle, AddressOfReleasesAndReceivesACountedReference) {
  bool first_gone = false;
  Stream stream(ProbeStream::Make({}, {.destroyed = &first_gone}), false);
  IStream** slot = &stream;
  EXPECT_TRUE(first_gone);
  EXPECT_FALSE(stream);
  *slot = ProbeStream::Make({});
  EXPECT_TRUE(stream);
}

TEST(StreamHandle, TruncateCutsAtThePosition) {
  std::vector<uint8_t> bytes = Pattern(100);
  Stream stream = MemStream::Create(bytes);
  stream.Seek(10, STREAM_SEEK_SET);
  EXPECT_TRUE(stream.Truncate());
  EXPECT_EQ(bytes.size(), 10u);
}

TEST(StreamHandle, SkipMovesForward) {
  Stream stream = MemStream::Create();
  EXPECT_TRUE(stream.Skip(12));
  EXPECT_EQ(stream.GetPosition(), 12u);
}

TEST(StreamHandle, CloneRefusedSharesThePositionCloneGrantedDoesNot) {
  auto* refusing = ProbeStream::Make(Pattern(50));
  Stream stream(refusing, false);
  Stream same = stream.Clone();
  EXPECT_EQ(static_cast<IStream*>(same), static_cast<IStream*>(stream));
  same.Seek(20, STREAM_SEEK_SET);
  EXPECT_EQ(stream.GetPosition(), 20u);

  Stream memory = MemStream::Create();
  Stream clone = memory.Clone();
  EXPECT_NE(static_cast<IStream*>(clone), static_cast<IStream*>(memory));
  clone.Seek(20, STREAM_SEEK_SET);
  EXPECT_EQ(memory.GetPosition(), 0u);
}

TEST(StreamHandleCopy, ZeroCountNeitherReadsNorWrites) {
  auto* source = ProbeStream::Make(Pattern(10));
  auto* target = ProbeStream::Make({});
  Stream from(source, false), to(target, false);
  unsigned copied = 5;
  EXPECT_TRUE(from.CopyTo(to, 0u, &copied));
  EXPECT_EQ(copied, 0u);
  EXPECT_EQ(source->reads, 0);
  EXPECT_EQ(target->writes, 0);
}

TEST(StreamHandleCopy, NullTargetConsumesOnePieceAndFails) {
  Stream from(ProbeStream::Make(Pattern(200000)), false);
  unsigned copied = 5;
  EXPECT_FALSE(from.CopyTo(nullptr, 150000u, &copied));
  EXPECT_EQ(copied, 0u);
  EXPECT_EQ(from.GetPosition(), 65536u);
}

TEST(StreamHandleCopy, FailingTargetEndsTheCopyWithItsCount) {
  auto* target = ProbeStream::Make({}, {.write_result = E_FAIL, .write_limit = 100});
  Stream from(ProbeStream::Make(Pattern(200000)), false), to(target, false);
  unsigned copied = 0;
  EXPECT_FALSE(from.CopyTo(to, 150000u, &copied));
  EXPECT_EQ(copied, 100u);
  uint64_t copied64 = 7;
  EXPECT_FALSE(from.CopyTo(to, &copied64));
  EXPECT_EQ(copied64, 0u) << "the failed piece is not added";
}

struct CopyCase {
  size_t source_size;
  size_t start;
  unsigned count;  // bounded copies only
  size_t expected_bounded;
  int expected_unbounded_reads;
};

class StreamHandleCopySizes : public testing::TestWithParam<CopyCase> {};

TEST_P(StreamHandleCopySizes, BoundedAndUnboundedCopiesMoveExactlyTheBytes) {
  const CopyCase c = GetParam();
  const auto bytes = Pattern(c.source_size);

  auto* source = ProbeStream::Make(bytes);
  Stream from(source, false), to = MemStream::Create();
  from.Seek(static_cast<int64_t>(c.start), STREAM_SEEK_SET);
  unsigned copied = 0;
  EXPECT_TRUE(from.CopyTo(to, c.count, &copied));
  EXPECT_EQ(copied, c.expected_bounded);

  auto* whole = ProbeStream::Make(bytes);
  Stream all(whole, false);
  std::vector<uint8_t> out;
  Stream sink = MemStream::Create(out);
  all.Seek(static_cast<int64_t>(c.start), STREAM_SEEK_SET);
  uint64_t total = 0;
  EXPECT_TRUE(all.CopyTo(sink, &total));
  EXPECT_EQ(total, c.source_size - c.start);
  EXPECT_EQ(whole->reads, c.expected_unbounded_reads);
  EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin() + static_cast<long>(c.start)));
  EXPECT_EQ(out.size(), c.source_size - c.start);
}

INSTANTIATE_TEST_SUITE_P(Sizes, StreamHandleCopySizes,
                         testing::Values(CopyCase{0, 0, 10, 0, 1}, CopyCase{10, 0, 4, 4, 1},
                                         CopyCase{65536, 0, 65536, 65536, 2},
                                         CopyCase{131072, 0, 70000, 70000, 3},
                                         CopyCase{131073, 1, 200000, 131072, 3},
                                         CopyCase{200000, 0, 65537, 65537, 4}));

}  // namespace

#include <gtest/gtest.h>

#include "probe_stream.h"
#include "quvutils/streams.h"

namespace {

using QuvUtils::MemStream;
using QuvUtils::Stream;
using QuvUtils::StreamSlice;
using QuvTest::Pattern;

class SliceTest : public testing::Test {
 protected:
  // A slice from 10 to 20 of a 100-byte stream.
  SliceTest() : bytes(Pattern(100)), inner(MemStream::Create(bytes)), slice(StreamSlice::Create(inner, 10, 20)) {}

  uint64_t SliceSize() {
    STATSTG record;
    EXPECT_EQ(slice->Stat(&record, STATFLAG_NONAME), S_OK);
    return record.cbSize.QuadPart;
  }

  std::vector<uint8_t> bytes;
  Stream inner;
  Stream slice;
};

TEST_F(SliceTest, ReadsStopAtTheEnd) {
  EXPECT_EQ(inner.GetPosition(), 10u) << "creation seeks to the slice's start";
  EXPECT_EQ(SliceSize(), 10u);
  uint8_t buffer[50];
  unsigned read = 0;
  ASSERT_TRUE(slice.Read(buffer, 50, read));
  EXPECT_EQ(read, 10u);
  EXPECT_EQ(buffer[0], bytes[10]);
  ASSERT_TRUE(slice.Read(buffer, 50, read));
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(slice->Read(buffer, 1, nullptr), E_FAIL);
}

TEST_F(SliceTest, SeeksCountFromTheSlicesStart) {
  ULARGE_INTEGER reached{};
  EXPECT_EQ(slice->Seek(MakeLargeInteger(5), STREAM_SEEK_SET, &reached), S_OK);
  EXPECT_EQ(reached.QuadPart, 5u);
  EXPECT_EQ(inner.GetPosition(), 15u);
  EXPECT_EQ(slice->Seek(MakeLargeInteger(0), STREAM_SEEK_END, &reached), S_OK);
  EXPECT_EQ(reached.QuadPart, 10u);
  EXPECT_EQ(slice->Seek(MakeLargeInteger(-11), STREAM_SEEK_END, &reached), STG_E_SEEKERROR);
  EXPECT_EQ(inner.GetPosition(), 20u) << "a refused seek moves nothing";
  EXPECT_EQ(slice->Seek(MakeLargeInteger(1), 3, &reached), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(slice->Seek(MakeLargeInteger(-2), STREAM_SEEK_CUR, nullptr), S_OK);
  EXPECT_EQ(inner.GetPosition(), 18u);
}

TEST_F(SliceTest, WritesGrowTheSliceInsteadOfBeingCut) {
  slice.Seek(8, STREAM_SEEK_SET);
  unsigned written = 0;
  ASSERT_TRUE(slice.Write("abcd", 4, written));
  EXPECT_EQ(written, 4u);
  EXPECT_EQ(SliceSize(), 12u);
  EXPECT_EQ(bytes[18], 'a');
  EXPECT_EQ(bytes[21], 'd');
  EXPECT_EQ(slice->Write(nullptr, 1, nullptr), E_FAIL);
}

TEST_F(SliceTest, TheInnerPositionIsTheSlicesPosition) {
  inner.Seek(17, STREAM_SEEK_SET);
  uint8_t buffer[10];
  unsigned read = 0;
  ASSERT_TRUE(slice.Read(buffer, 10, read));
  EXPECT_EQ(read, 3u);
  EXPECT_EQ(buffer[0], bytes[17]);
}

TEST_F(SliceTest, UnsupportedOperationsFail) {
  EXPECT_EQ(slice->SetSize(MakeULargeInteger(1)), E_FAIL);
  IStream* clone = nullptr;
  EXPECT_EQ(slice->Clone(&clone), E_FAIL);
  EXPECT_EQ(clone, nullptr);
  EXPECT_EQ(slice.Clone().operator IStream*(), slice.operator IStream*()) << "the handle falls back to sharing";
}

TEST(StreamSlice, TheLastReleaseCallsTheCallbackOnceWithItsContext) {
  struct Seen {
    int calls = 0;
    IStream* slice = nullptr;
    uint64_t inner_position = 0;
    Stream inner;
  } seen;
  const auto bytes = Pattern(30);
  seen.inner = MemStream::Open(bytes);
  auto callback = [](void* context, IStream* slice) {
    auto* record = static_cast<Seen*>(context);
    ++record->calls;
    record->slice = slice;
    record->inner_position = record->inner.GetPosition();
  };
  Stream slice = StreamSlice::Create(seen.inner, 5, 25, callback, &seen);
  IStream* raw = slice;
  Stream second = slice;
  slice.Release();
  EXPECT_EQ(seen.calls, 0);
  second.Release();
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.slice, raw);
  EXPECT_EQ(seen.inner_position, 5u) << "the inner stream is intact during the callback";
}

TEST(StreamSlice, AFailedInnerReadLeavesTheCountUntouched) {
  Stream inner(QuvTest::ProbeStream::Make(Pattern(10), {.read_result = STG_E_READFAULT}), false);
  Stream slice = StreamSlice::Create(inner, 0, 10);
  uint8_t buffer[4];
  ULONG read = 77;
  EXPECT_EQ(slice->Read(buffer, 4, &read), E_FAIL);
  EXPECT_EQ(read, 77u);
}

TEST(StreamSlice, TheSliceKeepsItsInnerStreamAlive) {
  bool destroyed = false;
  Stream inner(QuvTest::ProbeStream::Make(Pattern(10), {.destroyed = &destroyed}), false);
  Stream slice = StreamSlice::Create(inner, 0, 10);
  inner.Release();
  EXPECT_FALSE(destroyed);
  slice.Release();
  EXPECT_TRUE(destroyed);
}

}  // namespace

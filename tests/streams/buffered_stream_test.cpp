/*
 * Checks a stream that gathers small writes in a buffer in front of another stream. The gathered
 * bytes move on when the next write would not fit, when another operation such as a seek, read or
 * Stat needs them, on Commit, and on the last release. The probe counts the writes that reach it
 * and can be told to fail, while streams over a vector show the bytes directly.
 */
#include <gtest/gtest.h>

#include "probe_stream.h"
#include "quvutils/streams.h"

namespace {

using QuvUtils::BufferedStream;
using QuvUtils::MemStream;
using QuvUtils::Stream;
using QuvTest::Pattern;
using QuvTest::ProbeStream;

// The probe pointer is kept beside the stream that wraps it so tests can inspect it. It must stay
// declared first, since members are initialised in declaration order and inner is built from it.
class BufferedStreamTest : public testing::Test {
 protected:
  BufferedStreamTest() : probe(ProbeStream::Make({})), inner(probe, false) {}
  ProbeStream* probe;
  Stream inner;
};

TEST_F(BufferedStreamTest, SmallWritesReachTheInnerStreamAsOnePiece) {
  Stream buffered = BufferedStream::Create(inner, 16);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(buffered.Write("abcde", 5));
  EXPECT_EQ(probe->writes, 0);
  ASSERT_TRUE(buffered.Write("fgh", 3)) << "15 + 3 passes the capacity: the first 15 go on";
  EXPECT_EQ(probe->writes, 1);
  EXPECT_EQ(probe->bytes.size(), 15u);
  EXPECT_EQ(buffered->Commit(STGC_DEFAULT), S_OK);
  EXPECT_EQ(probe->writes, 2);
  EXPECT_EQ(std::string(probe->bytes.begin(), probe->bytes.end()), "abcdeabcdeabcdefgh");
}

TEST_F(BufferedStreamTest, WritesAtLeastTheCapacityGoStraightThrough) {
  Stream buffered = BufferedStream::Create(inner, 16);
  ASSERT_TRUE(buffered.Write("xy", 2));
  const auto big = Pattern(40);
  ASSERT_TRUE(buffered.Write(big.data(), 40));
  // 40 is over the capacity of 16, so the data is not cut into pieces: one write of 2 bytes, one
  // of 40.
  EXPECT_EQ(probe->writes, 2) << "the gathered bytes first, then the large write as it is";
  EXPECT_EQ(probe->bytes.size(), 42u);
}

TEST_F(BufferedStreamTest, LargeWritesNeedNoCountFromTheCaller) {
  // A slice refuses a write without a place for its count.
  std::vector<uint8_t> bytes(64);
  Stream buffered = BufferedStream::Create(QuvUtils::StreamSlice::Create(MemStream::Create(bytes), 0, 64), 16);
  const auto big = Pattern(32);
  // 32 bytes exceed the capacity and go straight to the slice, so the buffering stream has to
  // supply a count of its own when the caller passes none.
  EXPECT_EQ(buffered->Write(big.data(), 32, nullptr), S_OK);
  EXPECT_EQ(bytes[31], big[31]);
}

TEST_F(BufferedStreamTest, EveryOtherOperationSeesTheGatheredBytes) {
  std::vector<uint8_t> bytes;
  Stream buffered = BufferedStream::Create(MemStream::Create(bytes));
  buffered.Write("hello", 5);
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(buffered.GetPosition(), 5u) << "a seek flushes first";
  EXPECT_EQ(bytes.size(), 5u);

  buffered.Write(" world", 6);
  STATSTG record;
  ASSERT_EQ(buffered->Stat(&record, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(record.cbSize.QuadPart, 11u);

  buffered.Write("!", 1);
  // The flush has to come before the move, or the "!" would land at offset 0, over the "h".
  buffered.SeekToBegin();
  char text[12] = {};
  ASSERT_TRUE(buffered.Read(text, 12));
  EXPECT_EQ(std::string(text, 12), "hello world!");

  buffered.Write("?", 1);
  Stream copy = MemStream::Create();
  buffered.SeekToBegin();
  uint64_t copied = 0;
  ASSERT_TRUE(buffered.CopyTo(copy, &copied));
  EXPECT_EQ(copied, 13u) << "the copy reads through a flush";
}

TEST_F(BufferedStreamTest, AFailedFlushKeepsTheBytesForTheNextTry) {
  probe->script.write_limit = 4;
  probe->script.write_result = STG_E_MEDIUMFULL;
  Stream buffered = BufferedStream::Create(inner, 64);
  ASSERT_TRUE(buffered.Write("0123456789", 10));
  EXPECT_EQ(buffered->Commit(STGC_DEFAULT), STG_E_MEDIUMFULL);
  // The inner stream took 4 of the 10 bytes before failing; the rest must stay buffered.
  EXPECT_EQ(probe->bytes.size(), 4u);
  EXPECT_EQ(buffered.GetPosition(), 0u) << "the seek reports the failed flush";

  probe->script.write_limit = ~0u;
  probe->script.write_result = S_OK;
  EXPECT_EQ(buffered->Commit(STGC_DEFAULT), S_OK);
  // Each byte appears once, although some had already gone through before the failure.
  EXPECT_EQ(std::string(probe->bytes.begin(), probe->bytes.end()), "0123456789");
}

TEST_F(BufferedStreamTest, TheLastReleaseFlushes) {
  Stream buffered = BufferedStream::Create(inner);
  buffered.Write("tail", 4);
  buffered.Release();
  // The fixture's inner stream still holds the probe, so its bytes can be read after the buffered
  // stream is gone.
  EXPECT_EQ(std::string(probe->bytes.begin(), probe->bytes.end()), "tail");
}

TEST_F(BufferedStreamTest, RefusesWhatItCannotBuffer) {
  EXPECT_FALSE(BufferedStream::Create(Stream()));
  EXPECT_FALSE(BufferedStream::Create(inner, 0));
  Stream buffered = BufferedStream::Create(inner);
  // Starts non-zero so that the 0 below proves the refused write set it.
  ULONG written = 9;
  EXPECT_EQ(buffered->Write(nullptr, 1, &written), STG_E_INVALIDPOINTER);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(buffered->Stat(nullptr, 0), STG_E_INVALIDPOINTER);
}

}  // namespace

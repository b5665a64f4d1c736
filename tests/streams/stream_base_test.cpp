/*
 * Checks the behaviour that the streams share: interface queries, reference counts, refused
 * operations, Stat and CopyTo. Memory streams and a slice stand for the real ones, and a probe
 * stream is used where a test needs the reference count, the moment of destruction or a scripted
 * failure. In the copy tests the source is a memory stream, and the target decides how the copy
 * ends.
 */
#include <gtest/gtest.h>

#include "probe_stream.h"
#include "quvutils/streams.h"

namespace {

using QuvUtils::MemStream;
using QuvUtils::Stream;
using QuvTest::Pattern;
using QuvTest::ProbeStream;

TEST(StreamBase, QueryInterfaceGivesOnePointerForTheThreeStreamInterfaces) {
  Stream stream = MemStream::Create();
  auto* probe = ProbeStream::Make({});
  Stream held(probe, false);
  for (const IID& iid : {IID_IUnknown, IID_ISequentialStream, IID_IStream}) {
    void* object = nullptr;
    ASSERT_EQ(held->QueryInterface(iid, &object), S_OK);
    EXPECT_EQ(object, static_cast<IStream*>(probe));
    // A successful query adds a reference for the caller, which is given back below so that each
    // round starts from 1.
    EXPECT_EQ(probe->References(), 2u);
    static_cast<IUnknown*>(object)->Release();
  }
  // Starts as something other than null, so the check below proves that a refused query clears it.
  void* object = reinterpret_cast<void*>(1);
  const IID other = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  EXPECT_EQ(held->QueryInterface(other, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(held->QueryInterface(IID_IStream, nullptr), E_POINTER);
}

TEST(StreamBase, ReleaseOfTheLastReferenceDestroysAndReturnsZero) {
  bool destroyed = false;
  // Held as a raw pointer, because a Stream would own a reference and release it a second time.
  IStream* stream = ProbeStream::Make({}, {.destroyed = &destroyed});
  EXPECT_EQ(stream->AddRef(), 2u);
  EXPECT_EQ(stream->Release(), 1u);
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(stream->Release(), 0u);
  EXPECT_TRUE(destroyed);
}

TEST(StreamBase, UnsupportedOperationsAnswerTheFixedRefusals) {
  for (Stream stream : {MemStream::Create(), QuvUtils::StreamSlice::Create(MemStream::Create(), 0, 0)}) {
    const ULARGE_INTEGER zero{};
    EXPECT_EQ(stream->Commit(STGC_DEFAULT), E_FAIL);
    EXPECT_EQ(stream->Revert(), E_FAIL);
    EXPECT_EQ(stream->LockRegion(zero, zero, LOCK_WRITE), E_FAIL);
    EXPECT_EQ(stream->UnlockRegion(zero, zero, LOCK_WRITE), E_FAIL);
  }
}

TEST(StreamBase, StatNamesAreAllocatedUnlessRefused) {
  Stream stream = MemStream::Create();
  // Left uninitialised, so the null name below has to come from Stat itself.
  STATSTG record;
  ASSERT_EQ(stream->Stat(&record, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(record.pwcsName, nullptr);
  ASSERT_EQ(stream->Stat(&record, STATFLAG_DEFAULT), S_OK);
  ASSERT_NE(record.pwcsName, nullptr);
  EXPECT_EQ(record.pwcsName[0], u'\0');
  // The caller owns the name, even an empty one, and frees it with the COM allocator.
  CoTaskMemFree(record.pwcsName);
  EXPECT_EQ(stream->Stat(nullptr, STATFLAG_NONAME), STG_E_INVALIDPOINTER);
}

TEST(StreamBaseCopy, ZeroCountSucceedsWithZeroCounts) {
  const auto bytes = Pattern(10);
  Stream source = MemStream::Open(bytes);
  Stream target = MemStream::Create();
  // Both counts start at 9, so the zeros must have been written by the call.
  ULARGE_INTEGER read = MakeULargeInteger(9), written = MakeULargeInteger(9);
  EXPECT_EQ(source->CopyTo(target, MakeULargeInteger(0), &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, 0u);
  EXPECT_EQ(written.QuadPart, 0u);
  EXPECT_EQ(source->CopyTo(nullptr, MakeULargeInteger(1), &read, &written), STG_E_INVALIDPOINTER);
}

TEST(StreamBaseCopy, UnlimitedCountCopiesToTheEndAndAnswersTheLastRead) {
  // More than one block of 65536, so the copy has to loop: a full block and then the remaining
  // 34464 bytes.
  const auto bytes = Pattern(100000);
  Stream source = MemStream::Open(bytes);
  std::vector<uint8_t> out;
  Stream target = MemStream::Create(out);
  ULARGE_INTEGER read{}, written{};
  EXPECT_EQ(source->CopyTo(target, MakeULargeInteger(~0ull), &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, 100000u);
  EXPECT_EQ(written.QuadPart, 100000u);
  EXPECT_EQ(out, bytes);
}

TEST(StreamBaseCopy, AFailingTargetStopsWithItsFailureAndCount) {
  const auto bytes = Pattern(100000);
  Stream source = MemStream::Open(bytes);
  // The probe stores 10 bytes and then reports the failure, so the count has to survive a failed
  // write.
  auto* probe = ProbeStream::Make({}, {.write_result = STG_E_MEDIUMFULL, .write_limit = 10});
  Stream target(probe, false);
  ULARGE_INTEGER read{}, written{};
  EXPECT_EQ(source->CopyTo(target, MakeULargeInteger(~0ull), &read, &written), STG_E_MEDIUMFULL);
  // One whole block was read before the write failed. The source is therefore ahead of the target
  // by 65526 bytes.
  EXPECT_EQ(read.QuadPart, 65536u);
  EXPECT_EQ(written.QuadPart, 10u);
  EXPECT_EQ(probe->writes, 1);
}

TEST(StreamBaseCopy, AShortWriteThatSucceedsEndsTheCopy) {
  const auto bytes = Pattern(100000);
  Stream source = MemStream::Open(bytes);
  auto* probe = ProbeStream::Make({}, {.write_limit = 1000});
  Stream target(probe, false);
  ULARGE_INTEGER read{}, written{};
  // Success does not mean that everything arrived. A caller has to compare the counts, here 65536
  // read and 1000 written.
  EXPECT_EQ(source->CopyTo(target, MakeULargeInteger(~0ull), &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, 65536u);
  EXPECT_EQ(written.QuadPart, 1000u);
}

}  // namespace

// The variant stream itself: where its stream comes from, copies sharing
// it, a file that cannot be opened, and the whole-buffer queries.
#include <gtest/gtest.h>

#include <cstring>

#include "support/temp_folder.h"
#include "variant_support.h"

namespace {

using namespace QuvTest;
using QuvUtils::MemStream;
using QuvUtils::Stream;
using QuvUtils::VariantStream;

// Returns the variant so that it can be filled and written in one expression, as in *I4(value, 5).
// The type is overwritten without clearing, so the variant must not own a string, array or object
// at that time.
Variant& I4(Variant& value, LONG number) {
  value->vt = VT_I4;
  value->lVal = number;
  return value;
}

TEST(VariantStreamObject, ItsOwnMemoryStreamGrowsAndReadsBackFromTheStart) {
  VariantStream stream;
  ASSERT_TRUE(stream);
  Variant value;
  ASSERT_EQ(stream.Write(*I4(value, 5)), S_OK);
  // Two bytes of type and four of value.
  EXPECT_EQ(stream.GetBufferSize(), 6u);
  uint8_t bytes[6] = {};
  // After the write the position is at byte 6, yet the buffer is copied from the start of the
  // stream.
  ASSERT_EQ(stream.GetBuffer(bytes, 6), S_OK);
  EXPECT_EQ(HexOf(Bytes(bytes, bytes + 6)), "03 00 05 00 00 00");
  EXPECT_FALSE(stream.GetStreamObjects());
  stream.SetStreamObjects(true);
  EXPECT_TRUE(stream.GetStreamObjects());
}

TEST(VariantStreamObject, CopiesShareTheStreamAndItsPosition) {
  VariantStream first;
  VariantStream second = first;
  Variant value;
  ASSERT_EQ(first.Write(*I4(value, 1)), S_OK);
  ASSERT_EQ(second.Write(*I4(value, 2)), S_OK);
  EXPECT_EQ(static_cast<IStream*>(first), static_cast<IStream*>(second));
  // Two values of 6 bytes lie one behind the other. With a position of its own, the second copy
  // would have overwritten the first value and the size would be 6.
  EXPECT_EQ(first.GetBufferSize(), 12u);
}

TEST(VariantStreamObject, TheCallersStreamIsUsedFromItsPosition) {
  Bytes bytes = Hex("ee ee");
  Stream target = MemStream::Create(bytes);
  // Moves past the two ee bytes, which must still be there after the write.
  target.Seek(2, STREAM_SEEK_SET);
  {
    VariantStream stream(target);
    Variant value;
    ASSERT_EQ(stream.Write(*I4(value, 7)), S_OK);
  }
  EXPECT_EQ(HexOf(bytes), "ee ee 03 00 07 00 00 00");
  // The variant stream's reference is gone with it; the caller's stays.
  EXPECT_EQ(target.GetPosition(), 8u);
}

TEST(VariantStreamObject, BufferQueriesKeepThePosition) {
  Bytes bytes(100);
  // Each byte equals its index, so a copy that started at position 40 instead of 0 would show at
  // once.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  Stream source = MemStream::Open(bytes);
  source.Seek(40, STREAM_SEEK_SET);
  const VariantStream stream(source);
  EXPECT_EQ(stream.GetBufferSize(), 100u);
  EXPECT_EQ(source.GetPosition(), 40u);

  uint8_t buffer[120] = {};
  // Asking for more than the 100 bytes there are is a failure, but those 100 are copied all the
  // same, as the checks below show.
  EXPECT_EQ(stream.GetBuffer(buffer, 120), E_FAIL);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(buffer[99], 99);
  EXPECT_EQ(source.GetPosition(), 40u);
  EXPECT_EQ(stream.GetBuffer(nullptr, 1), E_INVALIDARG);
}

TEST(VariantStreamObject, ReadOnlyMemoryRefusesWrites) {
  const Bytes bytes = Hex("03 00 05 00 00 00");
  VariantStream stream(bytes.data(), static_cast<unsigned>(bytes.size()));
  Variant value;
  EXPECT_EQ(stream.Read(*value), S_OK);
  EXPECT_TRUE(FAILED(stream.Write(*I4(value, 1))));
}

TEST(VariantStreamObject, FilesAreCreatedAndOpenedAndAMissingOneGivesNoStream) {
  QuvTest::TempFolder folder;
  const std::u16string path = folder.Wide("values.bin");
  {
    // The block ends the writing stream's life before the same file is opened again for reading.
    VariantStream created(path.c_str(), true);
    ASSERT_TRUE(created);
    Variant value;
    ASSERT_EQ(created.Write(*I4(value, 42)), S_OK);
  }
  {
    VariantStream opened(path.c_str(), false);
    ASSERT_TRUE(opened);
    Variant value;
    ASSERT_EQ(opened.Read(*value), S_OK);
    EXPECT_EQ(value->lVal, 42);
    // A file opened with false can be read but not written. The exact code is left open, so only
    // FAILED is checked.
    EXPECT_TRUE(FAILED(opened.Write(*value)));
  }

  const std::u16string missing = folder.Wide("missing.bin");
  // Opening a missing file does not throw. The failure shows only when the object is tested as a
  // bool or used, so callers have to check it.
  VariantStream none(missing.c_str(), false);
  EXPECT_FALSE(none);
  EXPECT_EQ(static_cast<IStream*>(none), nullptr);
  Variant value;
  EXPECT_EQ(none.Write(*I4(value, 1)), E_HANDLE);
  EXPECT_EQ(none.Read(*value), E_HANDLE);
  BSTR text = nullptr;
  EXPECT_EQ(none.Read(text), E_HANDLE);
  EXPECT_EQ(none.Write(std::u16string(u"x")), E_HANDLE);
  uint8_t byte = 0;
  EXPECT_EQ(none.Read(&byte, 1), E_HANDLE);
  // This query returns a size and not an HRESULT, so 0 is its answer without a stream, the same as
  // for an empty one.
  EXPECT_EQ(none.GetBufferSize(), 0u);
  EXPECT_EQ(none.GetBuffer(&byte, 1), E_HANDLE);
}

}  // namespace

/*
 * Exercises the platform layer's COM basics: the task allocator, string copies made in it, HRESULT
 * macros and GUID comparison. A copy from SHStrDupW belongs to the caller, who releases it with
 * CoTaskMemFree.
 */
#include <gtest/gtest.h>

#include "quvutils/platform/com.h"

namespace {

TEST(TaskAllocator, AllocationsPairWithFreeAndReallocKeepsBytes) {
  auto* block = static_cast<uint8_t*>(CoTaskMemAlloc(16));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 16; ++i) block[i] = static_cast<uint8_t>(i);
  // Growing may move the block, so the old pointer must not be used after this call.
  block = static_cast<uint8_t*>(CoTaskMemRealloc(block, 4096));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(block[i], i);
  CoTaskMemFree(block);
}

TEST(TaskAllocator, NullAndZeroSizesAreValid) {
  void* empty = CoTaskMemAlloc(0);
  EXPECT_NE(empty, nullptr);
  CoTaskMemFree(empty);
  CoTaskMemFree(nullptr);
  void* fresh = CoTaskMemRealloc(nullptr, 8);
  EXPECT_NE(fresh, nullptr);
  // Size zero frees the block and answers null, so no CoTaskMemFree follows.
  EXPECT_EQ(CoTaskMemRealloc(fresh, 0), nullptr);
}

TEST(SHStrDupW, CopiesIntoTheTaskAllocator) {
  LPWSTR copy = nullptr;
  ASSERT_EQ(SHStrDupW(u"stream name", &copy), S_OK);
  EXPECT_EQ(std::u16string(copy), u"stream name");
  CoTaskMemFree(copy);
}

TEST(SHStrDupW, EmptyTextGivesAnAllocatedEmptyText) {
  LPWSTR copy = nullptr;
  ASSERT_EQ(SHStrDupW(u"", &copy), S_OK);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy[0], u'\0');
  CoTaskMemFree(copy);
}

TEST(SHStrDupW, NullTextIsRefusedAndClearsTheOutPointer) {
  // Starts non-null, so that the null found later can only come from the call.
  LPWSTR copy = reinterpret_cast<LPWSTR>(0x1);
  EXPECT_EQ(SHStrDupW(nullptr, &copy), E_INVALIDARG);
  EXPECT_EQ(copy, nullptr);
  EXPECT_EQ(SHStrDupW(u"x", nullptr), E_INVALIDARG);
}

TEST(HResult, SuccessIsTheSignBit) {
  EXPECT_TRUE(SUCCEEDED(S_OK));
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
  EXPECT_TRUE(FAILED(E_FAIL));
  EXPECT_EQ(static_cast<uint32_t>(STG_E_MEDIUMFULL), 0x80030070u);
  EXPECT_EQ(static_cast<uint32_t>(HRESULT_FROM_WIN32(5)), 0x80070005u);
  // Zero must stay S_OK; adding the 0x8007 prefix to it would turn success into a failure.
  EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
}

TEST(Guid, ComparesByValueAndOrdersFieldByField) {
  EXPECT_EQ(IID_IStream, IID_IStream);
  EXPECT_NE(IID_IStream, IID_IUnknown);
  EXPECT_LT(IID_IUnknown, IID_IStream);
  GUID a = IID_IUnknown, b = IID_IUnknown;
  // Only the last byte differs now, so the comparison has to reach the end of Data4.
  b.Data4[7] = 0x47;
  EXPECT_LT(a, b);
  EXPECT_FALSE(IsEqualGUID(a, b));
}

}  // namespace

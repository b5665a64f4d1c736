// File streams on a file system that fills up: what a failed write reports,
// and that the buffered stream sends every byte exactly once when it tries
// again after space was freed.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "quvutils/streams/buffered_stream.h"
#include "quvutils/streams/file_stream.h"
#include "support/small_mount.h"

namespace {

using QuvUtils::BufferedStream;
using QuvUtils::FileStream;
using QuvUtils::Stream;

constexpr size_t kDiskSize = 256 * 1024;

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 4099) % 26);
  return bytes;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FullDisk : public testing::Test {
 protected:
  void SetUp() override {
    if (!m_disk.mounted()) GTEST_SKIP() << m_disk.refusal();
    // Leaves a little room, less than one buffer of the stream.
    std::ofstream(m_disk.Native("filler"), std::ios::binary) << std::string(kDiskSize - 40 * 1024, 'f');
  }
  void FreeSpace() const { ASSERT_EQ(::unlink(m_disk.Native("filler").c_str()), 0); }

  QuvTest::SmallMount m_disk{kDiskSize};
};

TEST_F(FullDisk, AFailedWriteCountsTheBytesThatArrived) {
  Stream file = FileStream::Create(m_disk.Wide("out.bin").c_str());
  ASSERT_TRUE(file);
  const std::string bytes = Pattern(100 * 1024);
  ULONG written = 0xBADC0DE;
  EXPECT_TRUE(FAILED(file->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written)));
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, bytes.size());
  file.Release();
  EXPECT_TRUE(Contents(m_disk.Native("out.bin")) == bytes.substr(0, written)) << "the file holds other bytes";
}

TEST_F(FullDisk, BufferedBytesArriveOnceWhenCommitIsTriedAgain) {
  const std::string bytes = Pattern(200 * 1024);
  {
    Stream file = FileStream::Create(m_disk.Wide("out.bin").c_str());
    ASSERT_TRUE(file);
    Stream buffered = BufferedStream::Create(file, 64 * 1024);
    ASSERT_TRUE(buffered);
    // Small writes, so that every byte passes through the buffer.
    bool failed = false;
    size_t sent = 0;
    for (; sent < bytes.size() && !failed; sent += 1000) {
      const ULONG count = static_cast<ULONG>(std::min<size_t>(1000, bytes.size() - sent));
      ULONG taken = 0;
      failed = FAILED(buffered->Write(bytes.data() + sent, count, &taken));
      if (failed) {
        ASSERT_EQ(taken, 0u);
      }
    }
    ASSERT_TRUE(failed) << "the disk did not fill";
    FreeSpace();
    sent -= 1000;  // the write that failed took nothing
    ASSERT_EQ(buffered->Write(bytes.data() + sent, static_cast<ULONG>(bytes.size() - sent), nullptr), S_OK);
    EXPECT_EQ(buffered->Commit(STGC_DEFAULT), S_OK);
  }
  const std::string stored = Contents(m_disk.Native("out.bin"));
  EXPECT_EQ(stored.size(), bytes.size());
  EXPECT_TRUE(stored == bytes) << "the file holds other bytes than were written";
}

}  // namespace

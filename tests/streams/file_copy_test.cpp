// Copies between file streams, which the system makes: the bytes, the
// positions and the counts must be those of the copy through a buffer, the
// other handles on the target must see the new bytes, and where the system
// cannot copy (overlapping ranges of one file, a target without write
// access, a class with its own Read) the buffer takes over.
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "quvutils/streams/file_stream.h"
#include "quvutils/unicode.h"

namespace {

using QuvUtils::FileStream;
using QuvUtils::Stream;

std::string Pattern(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + seed + i / 4099) % 251);
  return bytes;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Make(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

uint64_t Position(Stream& stream) { return stream.Seek(0, STREAM_SEEK_CUR); }

// A stream on a file that other streams of the test read and write too.
Stream OpenShared(const std::u16string& path, DWORD access) {
  return FileStream::CreateEx(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL);
}

struct CopyCase {
  const char* name;
  size_t source_size;
  uint64_t source_start;
  size_t target_size;  // bytes already in the target
  uint64_t target_start;
  int64_t count;  // -1: to the end, through the 64-bit form
};

class FileCopies : public testing::TestWithParam<CopyCase> {
 protected:
  QuvTest::TempFolder m_folder;
};

// What a copy through a buffer leaves in the target.
std::string Expected(const CopyCase& c, const std::string& source, const std::string& target, uint64_t& moved) {
  const uint64_t available = c.source_start < source.size() ? source.size() - c.source_start : 0;
  moved = c.count < 0 ? available : std::min<uint64_t>(available, static_cast<uint64_t>(c.count));
  std::string result = target;
  if (result.size() < c.target_start + moved) result.resize(c.target_start + moved, '\0');
  result.replace(c.target_start, moved, source.substr(std::min<uint64_t>(c.source_start, source.size()), moved));
  return result;
}

TEST_P(FileCopies, LeaveWhatACopyThroughABufferLeaves) {
  const CopyCase& c = GetParam();
  const std::string source_bytes = Pattern(c.source_size, 1), target_bytes = Pattern(c.target_size, 2);
  Make(m_folder.Native("source.bin"), source_bytes);
  Make(m_folder.Native("target.bin"), target_bytes);
  uint64_t moved = 0;
  const std::string expected = Expected(c, source_bytes, target_bytes, moved);

  Stream source = FileStream::Open(m_folder.Wide("source.bin").c_str());
  Stream target = OpenShared(m_folder.Wide("target.bin"), GENERIC_READ | GENERIC_WRITE);
  // Another reader of the target holds its bytes in the shared buffer.
  Stream watcher = OpenShared(m_folder.Wide("target.bin"), GENERIC_READ);
  ASSERT_TRUE(source && target && watcher);
  char first = 0;
  if (c.target_size > 0) {
    ASSERT_TRUE(watcher.Read(&first, 1));
  }
  ASSERT_EQ(source.Seek(static_cast<int64_t>(c.source_start), STREAM_SEEK_SET), c.source_start);
  ASSERT_EQ(target.Seek(static_cast<int64_t>(c.target_start), STREAM_SEEK_SET), c.target_start);

  if (c.count < 0) {
    uint64_t copied = 0;
    ASSERT_TRUE(source.CopyTo(target, &copied));
    EXPECT_EQ(copied, moved);
  } else {
    unsigned copied = 0;
    ASSERT_TRUE(source.CopyTo(target, static_cast<unsigned>(c.count), &copied));
    EXPECT_EQ(copied, moved);
  }
  EXPECT_EQ(Position(source), c.source_start + moved);
  EXPECT_EQ(Position(target), c.target_start + moved);
  EXPECT_EQ(Contents(m_folder.Native("target.bin")), expected);

  // The watcher reads the copied bytes, not what it had buffered.
  std::string seen(expected.size(), '\0');
  ASSERT_EQ(watcher.Seek(0, STREAM_SEEK_SET), 0u);
  unsigned read = 0;
  ASSERT_TRUE(watcher.Read(seen.data(), static_cast<unsigned>(seen.size()), read));
  seen.resize(read);
  EXPECT_EQ(seen, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileCopies,
    testing::Values(CopyCase{"whole_file_into_an_empty_one", 300000, 0, 0, 0, -1},
                    CopyCase{"from_the_middle_to_the_end", 300000, 123457, 0, 0, -1},
                    CopyCase{"a_count_inside_the_file", 300000, 1000, 0, 0, 70000},
                    CopyCase{"a_count_past_the_end", 5000, 100, 0, 0, 70000},
                    CopyCase{"over_the_middle_of_a_longer_target", 40000, 0, 200000, 50000, -1},
                    CopyCase{"past_the_end_of_the_target", 1000, 0, 10, 5000, -1},
                    CopyCase{"from_the_end_of_the_source", 1000, 1000, 100, 0, -1},
                    CopyCase{"from_beyond_the_end_of_the_source", 1000, 5000, 100, 0, 600},
                    CopyCase{"nothing_asked", 1000, 0, 100, 0, 0},
                    CopyCase{"an_empty_source", 0, 0, 100, 10, -1}),
    [](const auto& info) { return std::string(info.param.name); });

class FileCopyFallbacks : public testing::Test {
 protected:
  QuvTest::TempFolder m_folder;
};

// Two streams on one file: apart, the system copies; overlapping, it
// refuses, and the buffer copies as it always did.
TEST_F(FileCopyFallbacks, RangesOfOneFile) {
  const std::string bytes = Pattern(20000, 3);
  for (const uint64_t to : {uint64_t{12000}, uint64_t{500}}) {
    Make(m_folder.Native("one.bin"), bytes);
    Stream reader = OpenShared(m_folder.Wide("one.bin"), GENERIC_READ);
    Stream writer = OpenShared(m_folder.Wide("one.bin"), GENERIC_WRITE);
    ASSERT_TRUE(reader && writer);
    ASSERT_EQ(writer.Seek(static_cast<int64_t>(to), STREAM_SEEK_SET), to);
    unsigned copied = 0;
    ASSERT_TRUE(reader.CopyTo(writer, 8000u, &copied)) << to;
    EXPECT_EQ(copied, 8000u);
    std::string expected = bytes;
    expected.replace(to, 8000, bytes.substr(0, 8000));
    EXPECT_EQ(Contents(m_folder.Native("one.bin")), expected) << to;
  }
}

TEST_F(FileCopyFallbacks, ATargetWithoutWriteAccessRefusesAsWritesDo) {
  Make(m_folder.Native("source.bin"), Pattern(1000, 4));
  Make(m_folder.Native("target.bin"), "kept");
  Stream source = FileStream::Open(m_folder.Wide("source.bin").c_str());
  Stream target = FileStream::Open(m_folder.Wide("target.bin").c_str());
  ULARGE_INTEGER count{}, read{}, written{};
  count.QuadPart = 1000;
  EXPECT_EQ(source->CopyTo(target, count, &read, &written), STG_E_ACCESSDENIED);
  EXPECT_EQ(written.QuadPart, 0u);
  EXPECT_EQ(Contents(m_folder.Native("target.bin")), "kept");
}

// A derived stream's own Read is what a copy from it goes through.
class ShoutingFileStream : public FileStream {
 public:
  static Stream Open(LPCWSTR path) {
    return Stream(static_cast<IStream*>(new ShoutingFileStream(path)), false);
  }
  HRESULT Read(void* buffer, ULONG count, ULONG* read) override {
    ULONG done = 0;
    const HRESULT status = FileStream::Read(buffer, count, &done);
    for (ULONG i = 0; i < done; ++i) static_cast<char*>(buffer)[i] = static_cast<char>(std::toupper(static_cast<char*>(buffer)[i]));
    if (read != nullptr) *read = done;
    return status;
  }

 private:
  explicit ShoutingFileStream(LPCWSTR path)
      : FileStream(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL) {}
};

TEST_F(FileCopyFallbacks, ADerivedSourceReadsThroughItsOwnRead) {
  Make(m_folder.Native("source.txt"), "quiet words");
  Stream source = ShoutingFileStream::Open(m_folder.Wide("source.txt").c_str());
  Stream target = FileStream::Create(m_folder.Wide("target.txt").c_str());
  uint64_t copied = 0;
  ASSERT_TRUE(source.CopyTo(target, &copied));
  EXPECT_EQ(copied, 11u);
  target.Release();
  EXPECT_EQ(Contents(m_folder.Native("target.txt")), "QUIET WORDS");
}

// On a file system that shares extents, the copy is a clone: every extent
// of the target is shared with the source. The test makes a small XFS
// image and mounts it when it runs as root with mkfs.xfs at hand.
class LoopMount {
 public:
  explicit LoopMount(const QuvTest::TempFolder& folder)
      : m_image(folder.Native("clone.img")), m_point(folder.Native("mounted")) {
    if (::geteuid() != 0 || std::system("command -v mkfs.xfs >/dev/null 2>&1") != 0) return;
    const std::string make = "truncate -s 320M '" + m_image + "' && mkfs.xfs -q -m reflink=1 '" + m_image +
                             "' >/dev/null 2>&1 && mkdir -p '" + m_point + "' && mount -o loop '" + m_image + "' '" +
                             m_point + "' >/dev/null 2>&1";
    m_mounted = std::system(make.c_str()) == 0;
  }
  ~LoopMount() {
    if (m_mounted) std::system(("umount '" + m_point + "'").c_str());
  }
  LoopMount(const LoopMount&) = delete;
  LoopMount& operator=(const LoopMount&) = delete;

  bool mounted() const { return m_mounted; }
  std::string Native(const std::string& name) const { return m_point + "/" + name; }

 private:
  std::string m_image, m_point;
  bool m_mounted = false;
};

// True when every extent of the file is shared with another file.
bool AllExtentsShared(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  constexpr unsigned kExtents = 64;
  std::vector<uint8_t> room(sizeof(fiemap) + kExtents * sizeof(fiemap_extent));
  auto* map = reinterpret_cast<fiemap*>(room.data());
  map->fm_start = 0;
  map->fm_length = FIEMAP_MAX_OFFSET;
  map->fm_flags = FIEMAP_FLAG_SYNC;
  map->fm_extent_count = kExtents;
  const bool mapped = ::ioctl(descriptor, FS_IOC_FIEMAP, map) == 0;
  ::close(descriptor);
  if (!mapped || map->fm_mapped_extents == 0) return false;
  for (unsigned i = 0; i < map->fm_mapped_extents; ++i)
    if ((map->fm_extents[i].fe_flags & FIEMAP_EXTENT_SHARED) == 0) return false;
  return true;
}

TEST_F(FileCopyFallbacks, OnAFileSystemThatClonesTheCopySharesTheExtents) {
  LoopMount mount(m_folder);
  if (!mount.mounted()) GTEST_SKIP() << "needs root, mkfs.xfs and a loop device";
  const std::string bytes = Pattern(64u << 20, 5);
  Make(mount.Native("source.bin"), bytes);
  ::sync();
  Stream source = FileStream::Open(QuvUtils::Unicode::Utf8ToUtf16(mount.Native("source.bin")).c_str());
  Stream target = FileStream::Create(QuvUtils::Unicode::Utf8ToUtf16(mount.Native("target.bin")).c_str());
  uint64_t copied = 0;
  ASSERT_TRUE(source.CopyTo(target, &copied));
  EXPECT_EQ(copied, bytes.size());
  target.Release();
  source.Release();
  EXPECT_TRUE(AllExtentsShared(mount.Native("target.bin")));
  EXPECT_EQ(Contents(mount.Native("target.bin")), bytes);
}

}  // namespace

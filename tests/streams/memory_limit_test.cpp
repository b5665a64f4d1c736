// Memory streams over a caller's vector when memory runs short: the growth
// margin is given up before the write is. Runs in a child process under an
// address-space limit, so that the limit binds nothing else.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "quvutils/streams/mem_stream.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The address space the process holds now, in bytes.
uint64_t AddressSpace() {
  std::ifstream status("/proc/self/statm");
  uint64_t pages = 0;
  status >> pages;
  return pages * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

constexpr uint64_t kMiB = 1024 * 1024;

TEST(MemoryLimit, AVectorGrowsToTheExactSizeWhenItsMarginDoesNotFit) {
  if (kSanitized) GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::vector<uint8_t> bytes;
    bytes.reserve(256 * kMiB);
    bytes.resize(256 * kMiB, 0xAB);
    // Room for the exact 257 MiB beside the 256 held, not for 384.
    const rlimit limit{AddressSpace() + 320 * kMiB, RLIM_INFINITY};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(3);
    QuvUtils::Stream stream = QuvUtils::MemStream::Create(bytes);
    if (!stream || stream.Seek(0, STREAM_SEEK_END) != 256 * kMiB) ::_exit(4);
    const std::string piece(kMiB, 'x');
    const bool written = stream.Write(piece.data(), static_cast<unsigned>(piece.size()));
    ::_exit(written && bytes.size() == 257 * kMiB && bytes[256 * kMiB] == 'x' ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the write failed; 3, 4: the test could not set up";
}

}  // namespace

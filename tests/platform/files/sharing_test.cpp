// Sharing modes against the platform's answers: every combination of a
// first and a second open (access and share mode), the dispositions that
// empty a file, and the same rules between two processes.
#include "platform/files/file_test_support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "support/reference_table.h"
#include "support/temp_folder.h"

namespace {

using QuvTest::ReadNative;
using QuvTest::ReferenceTable;
using QuvTest::ScopedHandle;
using QuvTest::WriteNative;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Both defaults suit a file that is already there: OPEN_EXISTING fails on a missing one, so tests
// create it first. The raw handle is the caller's to close, and a failed open gives
// INVALID_HANDLE_VALUE, not null.
HANDLE Open(const std::u16string& path, DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING,
            DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  return CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

// ERROR_SUCCESS when the open stood (it is closed again), else its error.
DWORD TryOpen(const std::u16string& path, DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING,
              DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  // Clears this thread's last error, so a code left by an earlier call cannot pass for this open's
  // answer.
  SetLastError(0);
  ScopedHandle handle(Open(path, access, share, disposition, flags));
  // The answer is worked out before `handle` is destroyed, so closing it cannot disturb the error
  // that is returned.
  return handle.valid() ? ERROR_SUCCESS : GetLastError();
}

// One row of the reference table: what the first open asks, what the second asks, and the error
// the second must get, ERROR_SUCCESS if it stands. `line` is carried along so that a failure can
// point at its row.
struct Combination {
  size_t line;
  DWORD first_access, first_share, second_access, second_share, error;
};

// Reads the table afresh at each call and keeps the rows in the table's order.
std::vector<Combination> Combinations() {
  std::vector<Combination> rows;
  const ReferenceTable table("data/CreateFileW_sharing.tsv");
  for (const auto& row : table.Rows())
    rows.push_back({row.line, row.Number("first_access"), row.Number("first_share"), row.Number("second_access"),
                    row.Number("second_share"), row.Number("error")});
  return rows;
}

class Sharing : public testing::Test {
 protected:
  // Writes the file through its native path and returns the wide path that CreateFileW takes for
  // the same name. Calling it again for the same name puts the bytes back.
  std::u16string Make(const std::string& name, const std::string& bytes = "abcd") {
    WriteNative(m_folder.Native(name), bytes);
    return m_folder.Wide(name);
  }
  // googletest builds a new fixture object for each test, so tests can reuse "f.bin" without
  // meeting one another's opens.
  QuvTest::TempFolder m_folder;
};

TEST_F(Sharing, EveryCombinationOfTwoOpensAnswersAsThePlatform) {
  const std::u16string path = Make("f.bin");
  const std::vector<Combination> rows = Combinations();
  // With no rows the loop would check nothing and the test would still pass.
  ASSERT_FALSE(rows.empty());
  for (const Combination& row : rows) {
    // `first` stands until the end of the iteration, so the second open meets it, and it is closed
    // before the next row, whose answer it would otherwise change.
    ScopedHandle first(Open(path, row.first_access, row.first_share));
    ASSERT_TRUE(first.valid()) << "line " << row.line;
    EXPECT_EQ(TryOpen(path, row.second_access, row.second_share), row.error) << "line " << row.line;
  }
}

// The dispositions that empty a file empty it only when the open stands.
TEST_F(Sharing, AnOpenRefusedLeavesTheBytesWhateverItsDisposition) {
  const std::u16string path = m_folder.Wide("f.bin");
  const ReferenceTable table("data/CreateFileW_sharing_dispositions.tsv");
  for (const auto& row : table.Rows()) {
    SCOPED_TRACE("line " + std::to_string(row.line));
    // Each row starts again from the four bytes "abcd", since an earlier row may have emptied the
    // file.
    Make("f.bin");
    ScopedHandle first(Open(path, GENERIC_READ, row.Number("first_share")));
    ASSERT_TRUE(first.valid());
    // The second open shares everything and so never objects to the first one's reading; only
    // `first_share` can be the ground for a sharing refusal.
    EXPECT_EQ(TryOpen(path, row.Number("second_access"), kShareAll, row.Number("disposition")), row.Number("error"));
    LARGE_INTEGER size{};
    ASSERT_TRUE(GetFileSizeEx(first.get(), &size));
    // The size is asked through the first handle, with the second already closed: 4 means the
    // bytes survived, 0 that they were emptied.
    EXPECT_EQ(static_cast<uint32_t>(size.QuadPart), row.Number("size"));
  }
}

TEST_F(Sharing, EveryOpenStandingCountsUntilItsLastHandleCloses) {
  const std::u16string path = Make("f.bin");
  constexpr DWORD kReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;
  ScopedHandle reader(Open(path, GENERIC_READ, kReadWrite));
  ScopedHandle writer(Open(path, GENERIC_WRITE, kReadWrite));
  ASSERT_TRUE(reader.valid() && writer.valid());
  // The probe only reads, which both standing opens allow, but it shares only reading, and that
  // clashes with the writer's write access.
  EXPECT_EQ(TryOpen(path, GENERIC_READ, FILE_SHARE_READ), ERROR_SHARING_VIOLATION) << "the writer stands";
  HANDLE copy = nullptr;
  // A duplicate refers to the same open, so that open must outlast the handle it was made with. A
  // record dropped at the first CloseHandle would let the next probe in.
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), writer.get(), GetCurrentProcess(), &copy, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  writer.reset();
  EXPECT_EQ(TryOpen(path, GENERIC_READ, FILE_SHARE_READ), ERROR_SHARING_VIOLATION) << "its duplicate stands";
  ASSERT_TRUE(CloseHandle(copy));
  // Only the reader is left, and its read access fits the probe's FILE_SHARE_READ.
  EXPECT_EQ(TryOpen(path, GENERIC_READ, FILE_SHARE_READ), ERROR_SUCCESS);
}

TEST_F(Sharing, DeleteOnCloseAsksForDeleteAccess) {
  const std::u16string path = Make("f.bin");
  {
    // The reader withholds FILE_SHARE_DELETE. The probe's access is GENERIC_READ alone, so its
    // refusal shows that the delete-on-close flag counts as asking for delete access.
    ScopedHandle reader(Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE));
    EXPECT_EQ(TryOpen(path, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE),
              ERROR_SHARING_VIOLATION);
  }
  // Checked after the reader has closed: a removal marked by the refused open would have taken
  // effect by now.
  EXPECT_EQ(ReadNative(m_folder.Native("f.bin")), "abcd") << "the refused open marked nothing for removal";
  ScopedHandle removing(Open(path, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE));
  ASSERT_TRUE(removing.valid());
  // Seen from the other side, a later open must share deletion even though `removing` named only
  // GENERIC_READ as its access.
  EXPECT_EQ(TryOpen(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE), ERROR_SHARING_VIOLATION)
      << "the open standing holds delete access";
  EXPECT_EQ(TryOpen(path, GENERIC_READ, kShareAll), ERROR_SUCCESS);
}

// Folders carry no locks among processes: within the process the file's
// record alone decides, for every combination a folder can be opened with.
TEST_F(Sharing, FoldersShareAsFilesDo) {
  ASSERT_TRUE(CreateDirectoryW(m_folder.Wide("d").c_str(), nullptr));
  const std::u16string path = m_folder.Wide("d");
  size_t replayed = 0;
  for (const Combination& row : Combinations()) {
    if (((row.first_access | row.second_access) & GENERIC_WRITE) != 0) continue;  // folders take no writes
    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS, so both opens carry it.
    ScopedHandle first(Open(path, row.first_access, row.first_share, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
    ASSERT_TRUE(first.valid()) << "line " << row.line;
    EXPECT_EQ(TryOpen(path, row.second_access, row.second_share, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS),
              row.error)
        << "line " << row.line;
    ++replayed;
  }
  // Fails if the filter above skipped the whole table, which would leave nothing tested.
  EXPECT_GT(replayed, 0u);
}

// Threads racing for a file that each opens for itself alone: never do two
// hold it at once, and every refusal is a sharing violation.
TEST_F(Sharing, ThreadsRacingForAnExclusiveOpenHoldItOneAtATime) {
  const std::u16string path = Make("f.bin");
  std::atomic<int> holders{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> other_errors{0};
  std::atomic<int> opened{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < 200; ++round) {
        // Share mode 0 admits no other open, so a second success while this handle stands breaks
        // the rule.
        HANDLE handle = Open(path, GENERIC_READ | GENERIC_WRITE, 0);
        if (handle == INVALID_HANDLE_VALUE) {
          if (GetLastError() != ERROR_SHARING_VIOLATION) ++other_errors;
          continue;
        }
        // fetch_add returns the count before it, so anything but 0 means another thread was also
        // between its open and its close.
        if (holders.fetch_add(1) != 0) ++overlaps;
        ++opened;
        // The count drops before the handle closes. The other way round, a thread that opened
        // right after the close would still find 1 and report an overlap that never happened.
        holders.fetch_sub(1);
        CloseHandle(handle);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(other_errors.load(), 0);
  // Without one success the two zeros above would prove nothing.
  EXPECT_GT(opened.load(), 0);
}

// A child process holds one first open per row of the first two columns,
// each on a file of its own, while this process makes every second open.
TEST_F(Sharing, ProcessesUsingTheLayerSeeEachOthersOpens) {
  const std::vector<Combination> rows = Combinations();
  std::vector<std::pair<DWORD, DWORD>> firsts;
  for (const Combination& row : rows) {
    const std::pair<DWORD, DWORD> first{row.first_access, row.first_share};
    // Folds neighbouring repeats only: first opens A, A, B give files 0 and 1. Each gets its own
    // file because the child holds them all at once, and on one file they could refuse each other.
    if (firsts.empty() || firsts.back() != first) firsts.push_back(first);
  }
  const auto name = [](size_t index) { return std::to_string(index).append(".bin"); };
  for (size_t i = 0; i < firsts.size(); ++i) Make(name(i));

  // `ready` carries the child's answer to the parent, `finish` the parent's leave to exit.
  int ready[2], finish[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(finish), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::vector<HANDLE> held;
    char answer = 'y';
    for (size_t i = 0; i < firsts.size(); ++i) {
      // Opened after the fork, so these opens belong to the child and not to the process that
      // tests against them.
      held.push_back(Open(m_folder.Wide(name(i)), firsts[i].first, firsts[i].second));
      if (held.back() == INVALID_HANDLE_VALUE) answer = 'n';
    }
    (void)!::write(ready[1], &answer, 1);
    // Blocks with the handles still open until the parent has tried its rows. The child then
    // leaves by _exit, which runs no destructors, so the fixture's folder stays for the parent.
    char done = 0;
    (void)!::read(finish[0], &done, 1);
    ::_exit(0);
  }
  char answer = 0;
  // Waits until the child has made its opens; a second open tried earlier might meet no first one.
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  EXPECT_EQ(answer, 'y') << "the child could not make its first opens";
  // Moves only forward, which is enough because `firsts` was built by walking these same rows in
  // this order.
  size_t file = 0;
  for (const Combination& row : rows) {
    while (firsts[file] != std::pair<DWORD, DWORD>{row.first_access, row.first_share}) ++file;
    EXPECT_EQ(TryOpen(m_folder.Wide(name(file)), row.second_access, row.second_share), row.error)
        << "line " << row.line;
  }
  const char done = 'x';
  ASSERT_EQ(::write(finish[1], &done, 1), 1);
  int status = 0;
  // The child must be gone before the last check: that one asks for read, write and delete while
  // sharing nothing, so any open still standing would refuse it.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  for (int end : {ready[0], ready[1], finish[0], finish[1]}) ::close(end);
  // The child's opens went with it.
  for (size_t i = 0; i < firsts.size(); ++i)
    EXPECT_EQ(TryOpen(m_folder.Wide(name(i)), GENERIC_READ | GENERIC_WRITE | DELETE, 0), ERROR_SUCCESS) << i;
}

// A process that stops while it holds the gate (the first of the lock
// bytes, at the end of the off_t range) must not stop the opens of others.
TEST_F(Sharing, AnOpenDoesNotWaitForeverForAGateHeldElsewhere) {
  const std::u16string path = Make("f.bin");
  int ready[2], finish[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(finish), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Uses the native calls, so the child holds the gate without going through the layer.
    const int descriptor = ::open(m_folder.Native("f.bin").c_str(), O_RDWR);
    // The braces zero the record; F_OFD_SETLK requires l_pid to be 0.
    struct flock gate {};
    gate.l_type = F_WRLCK;
    gate.l_whence = SEEK_SET;
    // One byte, eight below the largest offset: with a 64-bit off_t that is 2^63 - 9, far beyond
    // the file's four bytes.
    gate.l_start = std::numeric_limits<off_t>::max() - 8;
    gate.l_len = 1;
    const char answer = descriptor >= 0 && ::fcntl(descriptor, F_OFD_SETLK, &gate) == 0 ? 'y' : 'n';
    (void)!::write(ready[1], &answer, 1);
    char done = 0;
    (void)!::read(finish[0], &done, 1);
    ::_exit(0);
  }
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  EXPECT_EQ(answer, 'y');
  // The child is still blocked in its read and holds the gate. An open that waited without limit
  // would hang the test here.
  ScopedHandle writer(Open(path, GENERIC_READ | GENERIC_WRITE, 0));
  EXPECT_TRUE(writer.valid());
  EXPECT_EQ(TryOpen(path, GENERIC_READ, kShareAll), ERROR_SHARING_VIOLATION) << "the rules still hold";
  const char done = 'x';
  ASSERT_EQ(::write(finish[1], &done, 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  for (int end : {ready[0], ready[1], finish[0], finish[1]}) ::close(end);
}

}  // namespace

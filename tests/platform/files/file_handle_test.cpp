/*
 * Checks a Win32 file API that works on native files: opening, access rights, positions,
 * duplicates, delete on close, read buffering, use from several threads, file times and folder
 * handles. The tests act through the Win32 calls and compare with what the native helpers see at
 * the same path, so the layer is not judged by its own answers alone. Handles on one file may come
 * from separate opens, each with its own position, or from DuplicateHandle, which shares one; much
 * of the file turns on that difference. Last-error checks usually store some other value before
 * the call, and read the code before another call can change it.
 */
#include "platform/files/file_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"

namespace {

using QuvTest::ReadNative;
using QuvTest::ScopedHandle;
using QuvTest::WriteNative;

constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
// Full sharing, so that a test can hold several handles on one file without the share mode getting
// in the way.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Gives back the raw handle, or INVALID_HANDLE_VALUE with the last error left for the test to
// check. The caller owns it and has to close it.
HANDLE Open(const std::u16string& path, DWORD access, DWORD disposition, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  return CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, flags, nullptr);
}

// A move by zero from the current position reports where the handle stands without changing it.
int64_t Position(HANDLE file) {
  LARGE_INTEGER position{};
  EXPECT_TRUE(SetFilePointerEx(file, MakeLargeInteger(0), &position, FILE_CURRENT));
  return position.QuadPart;
}

int64_t Size(HANDLE file) {
  LARGE_INTEGER size{};
  EXPECT_TRUE(GetFileSizeEx(file, &size));
  return size.QuadPart;
}

// Returns the outcome instead of expecting success, so that worker threads can count failures
// themselves. A position past the end is allowed.
bool Seek(HANDLE file, int64_t position) {
  return SetFilePointerEx(file, MakeLargeInteger(position), nullptr, FILE_BEGIN) != FALSE;
}

// Reads up to count bytes and returns what came. Fewer bytes, or none at the end of the file, are
// a success and not an error.
std::string Read(HANDLE file, DWORD count) {
  std::string bytes(count, '\0');
  // If ReadFile left the count alone, the string would come out 12345 bytes long and fail the
  // caller's comparison.
  DWORD read = 12345;
  EXPECT_TRUE(ReadFile(file, bytes.data(), count, &read, nullptr));
  bytes.resize(read);
  return bytes;
}

// The ASSERT macros need a function returning void, and a failure leaves only this helper; the
// calling test runs on.
void Write(HANDLE file, const std::string& bytes) {
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  ASSERT_EQ(written, bytes.size());
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own folder and
// the fixed file names cannot collide.
class FileHandles : public testing::Test {
 protected:
  QuvTest::TempFolder m_folder;
};

// One way of opening f.txt and what must follow. last_error is checked for successful opens too,
// because the code then tells whether the file was already there.
struct DispositionCase {
  const char* name;
  DWORD disposition;
  bool file_there;
  bool opens;
  DWORD last_error;
  const char* content_after;  // null: no file afterwards
};

class Dispositions : public FileHandles, public testing::WithParamInterface<DispositionCase> {};

TEST_P(Dispositions, OpenCreateOrTruncateAsThePlatform) {
  const DispositionCase& c = GetParam();
  const std::string path = m_folder.Native("f.txt");
  if (c.file_there) WriteNative(path, "hello");
  // Rows that expect ERROR_SUCCESS prove that a successful open clears the last error, since this
  // value would otherwise remain.
  SetLastError(0xDEAD);
  ScopedHandle file(Open(m_folder.Wide("f.txt"), kReadWrite, c.disposition));
  EXPECT_EQ(file.valid(), c.opens);
  // Read before the handle is closed, so that closing cannot disturb the code under test.
  EXPECT_EQ(GetLastError(), c.last_error);
  file.reset();
  if (c.content_after == nullptr) {
    EXPECT_FALSE(QuvTest::NativeExists(path));
  } else {
    EXPECT_EQ(ReadNative(path), c.content_after);
  }
}

// CREATE_ALWAYS and OPEN_ALWAYS both succeed with ERROR_ALREADY_EXISTS on an existing file, but
// the first cuts "hello" to nothing and the second keeps it. The valid dispositions run from 1 to
// 5, so 0 and 6 are the nearest values outside, and a refused open must leave the content as it
// was.
INSTANTIATE_TEST_SUITE_P(
    Table, Dispositions,
    testing::Values(DispositionCase{"CreateNewThere", CREATE_NEW, true, false, ERROR_FILE_EXISTS, "hello"},
                    DispositionCase{"CreateNewMissing", CREATE_NEW, false, true, ERROR_SUCCESS, ""},
                    DispositionCase{"CreateAlwaysThere", CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
                    DispositionCase{"CreateAlwaysMissing", CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
                    DispositionCase{"OpenExistingThere", OPEN_EXISTING, true, true, ERROR_SUCCESS, "hello"},
                    DispositionCase{"OpenExistingMissing", OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
                    DispositionCase{"OpenAlwaysThere", OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "hello"},
                    DispositionCase{"OpenAlwaysMissing", OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
                    DispositionCase{"TruncateThere", TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
                    DispositionCase{"TruncateMissing", TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
                    DispositionCase{"Zero", 0, true, false, ERROR_INVALID_PARAMETER, "hello"},
                    DispositionCase{"Six", 6, true, false, ERROR_INVALID_PARAMETER, "hello"}),
    [](const auto& info) { return std::string(info.param.name); });

// One path that must not open, with the expected code. The empty path is marked absolute so that
// it stays empty instead of becoming the test folder with a slash.
struct PathCase {
  const char* name;
  std::u16string relative;  // joined to the test folder; absolute when it starts with '/' or is Windows-form
  bool absolute;
  DWORD disposition;
  DWORD error;
};

class PathErrors : public FileHandles, public testing::WithParamInterface<PathCase> {};

TEST_P(PathErrors, FailWithThePlatformsCode) {
  const PathCase& c = GetParam();
  // A file and a folder exist for each row, so rows that use f.txt or d fail because of what these
  // are and not because they are missing.
  WriteNative(m_folder.Native("f.txt"), "x");
  ::mkdir(m_folder.Native("d").c_str(), 0755);
  const std::u16string path = c.absolute ? c.relative : m_folder.Wide() + u"/" + c.relative;
  SetLastError(0xDEAD);
  ScopedHandle file(Open(path, kReadWrite, c.disposition));
  EXPECT_FALSE(file.valid());
  EXPECT_EQ(GetLastError(), c.error);
}

// A closing separator gives different codes: an existing file or a file to be created is an
// invalid name, while opening a missing one reports the file as not found. Wildcards are refused
// even though a native file name may contain them. A lone surrogate such as 0xD800 is not valid
// UTF-16 and so has no UTF-8 form to serve as a native name.
INSTANTIATE_TEST_SUITE_P(
    Table, PathErrors,
    testing::Values(PathCase{"MissingFolder", u"nodir/x.txt", false, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
                    PathCase{"MissingFolderCreate", u"nodir\\x.txt", false, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
                    PathCase{"FileAsFolder", u"f.txt\\x", false, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
                    PathCase{"FileWithSeparator", u"f.txt\\", false, OPEN_EXISTING, ERROR_INVALID_NAME},
                    PathCase{"MissingWithSeparator", u"missing.txt\\", false, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
                    PathCase{"CreateWithSeparator", u"new.txt\\", false, CREATE_ALWAYS, ERROR_INVALID_NAME},
                    PathCase{"Folder", u"d", false, OPEN_EXISTING, ERROR_ACCESS_DENIED},
                    PathCase{"FolderCreate", u"d", false, CREATE_ALWAYS, ERROR_ACCESS_DENIED},
                    PathCase{"Wildcard", u"*.txt", false, OPEN_EXISTING, ERROR_INVALID_NAME},
                    PathCase{"WildcardCreate", u"a?.txt", false, CREATE_ALWAYS, ERROR_INVALID_NAME},
                    PathCase{"Empty", u"", true, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
                    PathCase{"Drive", u"C:\\f.txt", true, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
                    PathCase{"Network", u"\\\\server\\share\\f.txt", true, OPEN_EXISTING, ERROR_BAD_NETPATH},
                    PathCase{"LoneSurrogate", u"x\xD800.txt", false, CREATE_ALWAYS, ERROR_INVALID_NAME}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileHandles, BackslashesSeparateAsSlashesDo) {
  ::mkdir(m_folder.Native("sub").c_str(), 0755);
  // The folder's own part keeps its slashes, so one path mixes both separators.
  const std::u16string windows_form = m_folder.Wide() + u"\\sub\\a.txt";
  {
    ScopedHandle file(Open(windows_form, GENERIC_WRITE, CREATE_NEW));
    ASSERT_TRUE(file.valid());
    Write(file.get(), "abc");
  }
  EXPECT_EQ(ReadNative(m_folder.Native("sub/a.txt")), "abc");
}

// Covers opens that ask for writing and also opens that only ask to read but would still change or
// remove the file.
TEST_F(FileHandles, ReadOnlyFileRefusesEveryWayOfWriting) {
  const std::string path = m_folder.Native("ro.txt");
  WriteNative(path, "keep");
  ASSERT_TRUE(SetFileAttributesW(m_folder.Wide("ro.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  struct Attempt {
    DWORD access;
    DWORD disposition;
    DWORD flags;
  };
  // The last three rows ask for GENERIC_READ only. They are refused because CREATE_ALWAYS and
  // TRUNCATE_EXISTING would empty the file and delete on close would remove it.
  for (const Attempt& attempt : {Attempt{GENERIC_WRITE, OPEN_EXISTING, 0}, Attempt{kReadWrite, OPEN_ALWAYS, 0},
                                 Attempt{GENERIC_READ, CREATE_ALWAYS, 0}, Attempt{GENERIC_READ, TRUNCATE_EXISTING, 0},
                                 Attempt{GENERIC_READ, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE}}) {
    SetLastError(0xDEAD);
    ScopedHandle file(Open(m_folder.Wide("ro.txt"), attempt.access, attempt.disposition, attempt.flags));
    EXPECT_FALSE(file.valid()) << attempt.access << " " << attempt.disposition;
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  }
  // Reading stays allowed, and the content shows that none of the refused opens had cut the file
  // before failing.
  ScopedHandle reader(Open(m_folder.Wide("ro.txt"), GENERIC_READ, OPEN_EXISTING));
  ASSERT_TRUE(reader.valid());
  EXPECT_EQ(Read(reader.get(), 10), "keep");
  EXPECT_EQ(ReadNative(path), "keep");
}

// The read-only mark is on the target and not on the link, so the check has to follow the link
// before anything is truncated.
TEST_F(FileHandles, LinkToReadOnlyFileRefusesWriting) {
  WriteNative(m_folder.Native("ro.txt"), "keep");
  ASSERT_TRUE(SetFileAttributesW(m_folder.Wide("ro.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  // The link's target is relative to the folder that holds the link, so it finds ro.txt beside it.
  ASSERT_EQ(::symlink("ro.txt", m_folder.Native("link.txt").c_str()), 0);
  for (const DWORD disposition : {OPEN_EXISTING, TRUNCATE_EXISTING, CREATE_ALWAYS}) {
    SetLastError(0xDEAD);
    ScopedHandle file(Open(m_folder.Wide("link.txt"), kReadWrite, disposition));
    EXPECT_FALSE(file.valid()) << disposition;
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  }
  EXPECT_EQ(ReadNative(m_folder.Native("ro.txt")), "keep");
}

// The attribute binds later opens and not the handle that creates the file, so a program can fill
// a file it creates as read-only.
TEST_F(FileHandles, NewReadOnlyFileIsWritableThroughItsHandle) {
  {
    ScopedHandle file(Open(m_folder.Wide("new.txt"), kReadWrite, CREATE_NEW, FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(file.valid());
    Write(file.get(), "data");
  }
  EXPECT_EQ(ReadNative(m_folder.Native("new.txt")), "data");
  // The archive bit is reported as well, although the open asked only for the read-only attribute.
  EXPECT_EQ(GetFileAttributesW(m_folder.Wide("new.txt").c_str()), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
}

// The file itself may be read and written, so the refusals come from the rights each handle was
// opened with.
TEST_F(FileHandles, AccessRightsAreChecked) {
  WriteNative(m_folder.Native("f.txt"), "hello");
  ScopedHandle reader(Open(m_folder.Wide("f.txt"), GENERIC_READ, OPEN_EXISTING));
  ScopedHandle writer(Open(m_folder.Wide("f.txt"), GENERIC_WRITE, OPEN_EXISTING));
  // Not zero at the start, so the check below shows that a refused write still resets the count.
  DWORD count = 7;
  char byte = 'x';
  SetLastError(0);
  EXPECT_FALSE(WriteFile(reader.get(), &byte, 1, &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(count, 0u);
  EXPECT_FALSE(SetEndOfFile(reader.get()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // Flushing needs write access, just as writing and setting the end do.
  EXPECT_FALSE(FlushFileBuffers(reader.get()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  SetLastError(0);
  EXPECT_FALSE(ReadFile(writer.get(), &byte, 1, &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(ReadNative(m_folder.Native("f.txt")), "hello");
}

TEST_F(FileHandles, PositionsFollowThePlatform) {
  ScopedHandle file(Open(m_folder.Wide("f.txt"), kReadWrite, CREATE_NEW));
  Write(file.get(), "hello");
  ASSERT_TRUE(Seek(file.get(), 3));

  LARGE_INTEGER position{};
  SetLastError(0);
  // From position 3, a move by -4 would land on -1, so the call fails.
  EXPECT_FALSE(SetFilePointerEx(file.get(), MakeLargeInteger(-4), &position, FILE_CURRENT));
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  EXPECT_FALSE(SetFilePointerEx(file.get(), MakeLargeInteger(-1), &position, FILE_BEGIN));
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  // FILE_BEGIN, FILE_CURRENT and FILE_END are 0, 1 and 2, so 3 is the first method that does not
  // exist.
  EXPECT_FALSE(SetFilePointerEx(file.get(), MakeLargeInteger(0), &position, 3));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // None of the three refused moves may have shifted the handle.
  EXPECT_EQ(Position(file.get()), 3);

  // The file has 5 bytes, so one back from the end is 4, where the "o" stands.
  EXPECT_TRUE(SetFilePointerEx(file.get(), MakeLargeInteger(-1), &position, FILE_END));
  EXPECT_EQ(position.QuadPart, 4);
  EXPECT_EQ(Read(file.get(), 10), "o");
  EXPECT_EQ(Read(file.get(), 10), "");  // at the end: success with nothing

  // Seeking past the end succeeds and does not lengthen the file; a read from there gives nothing.
  ASSERT_TRUE(Seek(file.get(), 100));
  EXPECT_EQ(Read(file.get(), 4), "");
  // The file is 5 bytes long, so a write at 8 leaves bytes 5 to 7 as zeros and makes the size 9.
  ASSERT_TRUE(Seek(file.get(), 8));
  Write(file.get(), "z");
  EXPECT_EQ(Size(file.get()), 9);
  ASSERT_TRUE(Seek(file.get(), 0));
  // The length is given because the text holds null characters; without it the string would end
  // after "hello".
  EXPECT_EQ(Read(file.get(), 20), std::string("hello\0\0\0z", 9));
}

// A null count pointer is accepted as long as no OVERLAPPED is passed, and a transfer of zero
// bytes is a success.
TEST_F(FileHandles, ZeroByteTransfersAndNullCountsSucceed) {
  ScopedHandle file(Open(m_folder.Wide("f.txt"), kReadWrite, CREATE_NEW));
  char byte = 'q';
  DWORD count = 99;
  EXPECT_TRUE(WriteFile(file.get(), &byte, 0, &count, nullptr));
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(WriteFile(file.get(), &byte, 1, nullptr, nullptr));
  ASSERT_TRUE(Seek(file.get(), 0));
  EXPECT_TRUE(ReadFile(file.get(), &byte, 0, &count, nullptr));
  EXPECT_TRUE(ReadFile(file.get(), &byte, 1, nullptr, nullptr));
  EXPECT_EQ(byte, 'q');
  // This is no real OVERLAPPED. The call has to refuse it for not being null, without using what
  // it points to.
  OVERLAPPED* overlapped = reinterpret_cast<OVERLAPPED*>(&count);
  EXPECT_FALSE(ReadFile(file.get(), &byte, 1, &count, overlapped));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// Closed, null, invented and wrong-kind handles must all give ERROR_INVALID_HANDLE. Each value has
// to be recognised as dead without being followed as a pointer.
TEST_F(FileHandles, DeadHandlesAreRefused) {
  HANDLE file = Open(m_folder.Wide("f.txt"), kReadWrite, CREATE_NEW);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(CloseHandle(file));
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW((m_folder.Wide() + u"/*").c_str(), &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  char byte = 0;
  DWORD count = 0;
  // search is still live here but belongs to a directory search, which ReadFile and CloseHandle
  // must both refuse.
  for (HANDLE dead : {file, INVALID_HANDLE_VALUE, static_cast<HANDLE>(nullptr), reinterpret_cast<HANDLE>(0x13),
                      reinterpret_cast<HANDLE>(0x7FFFFFF0), search}) {
    SetLastError(0);
    EXPECT_FALSE(ReadFile(dead, &byte, 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(dead));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  }
  // Success here proves that the refused CloseHandle did not free the search. A second FindClose
  // then fails like any other use of a dead handle.
  EXPECT_TRUE(FindClose(search));
  SetLastError(0);
  EXPECT_FALSE(FindClose(search));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// The position belongs to the open file and not to the handle. Writing leaves it at 10, the copy
// moves it to 4, the original reads "45" and the copy goes on with "67". That puts it at 8, where
// SetEndOfFile cuts the file for both.
TEST_F(FileHandles, DuplicatesShareOnePosition) {
  ScopedHandle file(Open(m_folder.Wide("f.txt"), kReadWrite, CREATE_NEW));
  Write(file.get(), "0123456789");
  HANDLE copy_handle = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), file.get(), GetCurrentProcess(), &copy_handle, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  ScopedHandle copy(copy_handle);
  EXPECT_EQ(Position(copy.get()), 10);
  ASSERT_TRUE(Seek(copy.get(), 4));
  EXPECT_EQ(Position(file.get()), 4);
  EXPECT_EQ(Read(file.get(), 2), "45");
  EXPECT_EQ(Read(copy.get(), 2), "67");
  ASSERT_TRUE(SetEndOfFile(copy.get()));
  EXPECT_EQ(Size(file.get()), 8);

  file.reset();  // the open file lives on in its duplicate
  ASSERT_TRUE(Seek(copy.get(), 0));
  EXPECT_EQ(Read(copy.get(), 20), "01234567");
}

TEST_F(FileHandles, DuplicateAccessMayShrinkNotGrow) {
  ScopedHandle file(Open(m_folder.Wide("f.txt"), GENERIC_READ, CREATE_NEW));
  HANDLE copy = nullptr;
  SetLastError(0);
  // The source may only read, so a duplicate that could also write is refused. With options 0 the
  // access argument counts; DUPLICATE_SAME_ACCESS would make the call ignore it.
  EXPECT_FALSE(DuplicateHandle(GetCurrentProcess(), file.get(), GetCurrentProcess(), &copy, kReadWrite, FALSE, 0));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  ScopedHandle both(Open(m_folder.Wide("g.txt"), kReadWrite, CREATE_NEW));
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), both.get(), GetCurrentProcess(), &copy, GENERIC_READ, FALSE, 0));
  ScopedHandle reader(copy);
  char byte = 'x';
  EXPECT_FALSE(WriteFile(reader.get(), &byte, 1, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  HANDLE moved = nullptr;
  // DUPLICATE_CLOSE_SOURCE closes this handle, so the wrapper has to give it up first or it would
  // close it a second time.
  HANDLE source = both.release();
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), source, GetCurrentProcess(), &moved, 0, FALSE,
                              DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE));
  ScopedHandle moved_handle(moved);
  // The source died with the duplication, while the duplicate keeps the full access and can still
  // write.
  EXPECT_FALSE(CloseHandle(source));
  EXPECT_TRUE(WriteFile(moved, &byte, 1, nullptr, nullptr));
}

// The file is held by two opens: file and its duplicate copy share one, and other is separate and
// did not ask for deletion. The name must stay until the last of the three closes.
TEST_F(FileHandles, DeleteOnCloseWaitsForTheLastHandle) {
  const std::string path = m_folder.Native("t.tmp");
  HANDLE file = Open(m_folder.Wide("t.tmp"), kReadWrite, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE copy = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS));
  ScopedHandle other(Open(m_folder.Wide("t.tmp"), GENERIC_READ, OPEN_EXISTING));
  ASSERT_TRUE(other.valid());
  CloseHandle(file);
  CloseHandle(copy);
  EXPECT_TRUE(QuvTest::NativeExists(path));
  other.reset();
  EXPECT_FALSE(QuvTest::NativeExists(path));
}

// The file is renamed and a new one takes its old name. Closing must notice that the name now
// belongs to another file; deleting by name alone would destroy the new content.
TEST_F(FileHandles, DeleteOnCloseSparesAFileThatTookTheName) {
  HANDLE file = Open(m_folder.Wide("t.tmp"), kReadWrite, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ASSERT_EQ(::rename(m_folder.Native("t.tmp").c_str(), m_folder.Native("moved.tmp").c_str()), 0);
  WriteNative(m_folder.Native("t.tmp"), "precious");
  CloseHandle(file);
  EXPECT_EQ(ReadNative(m_folder.Native("t.tmp")), "precious");
}

// The read buffer must never show: every handle on the file, duplicate or
// independent, sees every change at once. A model of the file and of each
// open file's position is checked after every step of a long random mix.
void CheckAgainstModel(const QuvTest::TempFolder& m_folder) {
  const std::u16string path = m_folder.Wide("model.bin");
  ScopedHandle first(Open(path, kReadWrite, CREATE_NEW));
  HANDLE duplicate = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), first.get(), GetCurrentProcess(), &duplicate, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  ScopedHandle second(duplicate);
  // A separate open of the same path, with its own position, while first and second move together.
  ScopedHandle independent(Open(path, kReadWrite, OPEN_EXISTING));
  ASSERT_TRUE(first.valid() && independent.valid());

  // Pairs a handle with the model's position for it. The first two actors point to the same
  // variable, so a step through one moves the expected position of the other.
  struct Actor {
    HANDLE handle;
    int64_t* position;
  };
  int64_t shared_position = 0;
  int64_t own_position = 0;
  const Actor actors[] = {{first.get(), &shared_position}, {second.get(), &shared_position},
                          {independent.get(), &own_position}};
  std::string model;
  // A fixed seed repeats the same mix on each run with the same library, so a step number from a
  // failure trace can be reached again.
  std::mt19937 random(20261222);
  // Both ends are included: pick(2) chooses among three actors and pick(99) among a hundred
  // values.
  const auto pick = [&](int64_t bound) { return std::uniform_int_distribution<int64_t>(0, bound)(random); };

  for (int step = 0; step < 4000; ++step) {
    const Actor& actor = actors[pick(2)];
    int64_t& position = *actor.position;
    // Of the values 0 to 99, 45 read, 30 write, 17 seek, 5 set the end of the file and 3 compare
    // size and content.
    const int64_t operation = pick(99);
    SCOPED_TRACE("step " + std::to_string(step) + " operation " + std::to_string(operation));
    if (operation < 45) {  // mostly single bytes, as text readers read
      const DWORD count = operation < 35 ? 1 : static_cast<DWORD>(pick(100000));
      const std::string got = Read(actor.handle, count);
      // Positions may lie past the end, where substr would throw, so that case is answered with
      // the empty string a read returns there.
      const std::string expected =
          position >= static_cast<int64_t>(model.size()) ? "" : model.substr(position, count);
      ASSERT_EQ(got, expected);
      position += static_cast<int64_t>(got.size());
    } else if (operation < 75) {
      // Twenty of the thirty write values give 1 to 17 bytes, and the other ten give up to 70000.
      const size_t count = operation < 65 ? 1 + pick(16) : pick(70000);
      std::string bytes(count, '\0');
      for (char& c : bytes) c = static_cast<char>('a' + pick(25));
      Write(actor.handle, bytes);
      // A seek may have left the position past the end, where replace would throw, so the model is
      // first filled up with zeros.
      if (static_cast<int64_t>(model.size()) < position) model.resize(position, '\0');
      // Overwrites what exists and appends the rest. With 10 bytes, position 8 and 5 new bytes,
      // min(5, 2) replaces two and the model grows to 13.
      model.replace(position, std::min(count, model.size() - position), bytes);
      position += static_cast<int64_t>(count);
    } else if (operation < 92) {
      // The target may lie up to 200000 bytes past the end, so later reads, writes and truncations
      // also start from there.
      const int64_t target = pick(static_cast<int64_t>(model.size()) + 200000);
      ASSERT_TRUE(Seek(actor.handle, target));
      position = target;
    } else if (operation < 97) {
      // The file ends where this actor stands, which may shorten or lengthen it. Nobody's position
      // moves, so other actors can end up past the new end.
      ASSERT_TRUE(SetEndOfFile(actor.handle));
      model.resize(position, '\0');
    } else {
      ASSERT_EQ(Size(actor.handle), static_cast<int64_t>(model.size()));
      // Read natively while the handles are still open, so written bytes must have reached the
      // file by now and not wait for a close.
      ASSERT_EQ(ReadNative(m_folder.Native("model.bin")), model);
    }
    ASSERT_EQ(Position(actor.handle), position);
  }
  EXPECT_EQ(ReadNative(m_folder.Native("model.bin")), model);
}

// Run alone (as CTest runs each case), the process has one thread and small
// reads take the buffer's lock-free path.
TEST_F(FileHandles, ReadBufferIsInvisibleToEveryHandle) { CheckAgainstModel(m_folder); }

// With other threads about, every call takes the lock.
TEST_F(FileHandles, ReadBufferIsInvisibleWithOtherThreadsAbout) {
  // The first thread only waits in join, but its presence is enough to give the process more than
  // one thread.
  std::thread other([this] { CheckAgainstModel(m_folder); });
  other.join();
}

// Handles on one file share its buffer and its lock: readers on several
// threads see the file's bytes while a writer rewrites them unchanged and
// another reader drags the buffer elsewhere.
TEST_F(FileHandles, ThreadsShareTheBufferSafely) {
  constexpr int64_t kSize = 300000;
  // The expected byte follows from the position alone. The first term repeats every 256 bytes, so
  // the second shifts the pattern to expose data taken from a wrong block: position 0 gives 0,
  // while 512 gives 3584 + 1, which masks to 1.
  const auto byte_at = [](int64_t position) { return static_cast<char>((position * 7 + position / 509) & 0xFF); };
  std::string bytes(kSize, '\0');
  for (int64_t i = 0; i < kSize; ++i) bytes[i] = byte_at(i);
  WriteNative(m_folder.Native("shared.bin"), bytes);

  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  // Thread 0 writes and the other three read, each through its own open and therefore with its own
  // position.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      ScopedHandle file(Open(m_folder.Wide("shared.bin"), t == 0 ? kReadWrite : GENERIC_READ, OPEN_EXISTING));
      std::mt19937 random(t);
      for (int step = 0; step < 3000; ++step) {
        // Stopping 64 bytes short of the end keeps the 64-byte writes and the 16 single reads
        // inside the file, so the file never grows and a read that returns nothing is a mismatch.
        const int64_t position = std::uniform_int_distribution<int64_t>(0, kSize - 64)(random);
        if (!Seek(file.get(), position)) ++mismatches;
        if (t == 0) {
          DWORD written = 0;
          // These are the bytes already at that place, so the readers' expectation holds whether
          // they run before, during or after the write.
          WriteFile(file.get(), bytes.data() + position, 64, &written, nullptr);
          continue;
        }
        for (int i = 0; i < 16; ++i) {
          char byte = 0;
          DWORD read = 0;
          // Each read moves the handle on by one, so read number i must give the byte at position
          // + i.
          if (!ReadFile(file.get(), &byte, 1, &read, nullptr) || read != 1 || byte != byte_at(position + i))
            ++mismatches;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

// Closing a handle to stop the threads that use it: every call either ran
// on the live object or answers ERROR_INVALID_HANDLE, and none touches the
// object after the close freed it (the sanitizers watch it).
TEST_F(FileHandles, HandleClosedWhileOtherThreadsUseIt) {
  WriteNative(m_folder.Native("closed.bin"), std::string(200000, 'x'));
  // Where the close lands among the calls differs from run to run, so the race is repeated many
  // times.
  for (int round = 0; round < 40; ++round) {
    HANDLE file = Open(m_folder.Wide("closed.bin"), kReadWrite, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::atomic<int> wrong{0};
    std::atomic<int> started{0};
    std::vector<std::thread> users;
    for (int t = 0; t < 3; ++t) {
      users.emplace_back([&, t] {
        ++started;
        char bytes[4096];
        for (;;) {
          DWORD done = 0;
          LARGE_INTEGER size{};
          BOOL ok = FALSE;
          switch (t) {
            case 0:
              ok = ReadFile(file, bytes, sizeof bytes, &done, nullptr);
              // At the end of the file the reader goes back to the start, so it keeps making calls
              // until the handle is closed.
              if (ok && done == 0) ok = SetFilePointerEx(file, MakeLargeInteger(0), nullptr, FILE_BEGIN);
              break;
            case 1:
              ok = WriteFile(file, "x", 1, &done, nullptr);
              break;
            default:
              ok = GetFileSizeEx(file, &size);
              break;
          }
          // A failed call is the only way out of the loop. The threads end because the close makes
          // their next call fail; if calls kept succeeding, the joins below would wait forever.
          if (!ok) {
            if (GetLastError() != ERROR_INVALID_HANDLE) ++wrong;
            return;
          }
        }
      });
    }
    while (started.load() < 3) std::this_thread::yield();
    ASSERT_TRUE(CloseHandle(file));
    for (std::thread& user : users) user.join();
    EXPECT_EQ(wrong.load(), 0);
  }
}

// After "a" the reader stands at 1. The writer makes the file "aXYdef", so the next two bytes are
// "XY", and then cuts it to "aXYd", so a read of 5 gives "d" and the next one nothing. Old
// buffered bytes would show as "bc" or "def".
TEST_F(FileHandles, SmallReadAfterAnotherHandleChangedTheBufferedBytes) {
  WriteNative(m_folder.Native("f.txt"), "abcdef");
  ScopedHandle reader(Open(m_folder.Wide("f.txt"), GENERIC_READ, OPEN_EXISTING));
  ScopedHandle writer(Open(m_folder.Wide("f.txt"), GENERIC_WRITE, OPEN_EXISTING));
  EXPECT_EQ(Read(reader.get(), 1), "a");  // the rest is buffered now
  ASSERT_TRUE(Seek(writer.get(), 1));
  Write(writer.get(), "XY");
  EXPECT_EQ(Read(reader.get(), 2), "XY");
  ASSERT_TRUE(Seek(writer.get(), 4));
  ASSERT_TRUE(SetEndOfFile(writer.get()));
  EXPECT_EQ(Read(reader.get(), 5), "d");
  EXPECT_EQ(Read(reader.get(), 5), "");
}

// Here the file changes through an open and not through a write, so opening with either
// disposition also has to invalidate the buffer. The reader stands at 1, past the new end at 0.
TEST_F(FileHandles, ReadAfterAnotherOpenEmptiedTheFile) {
  for (const DWORD disposition : {CREATE_ALWAYS, TRUNCATE_EXISTING}) {
    WriteNative(m_folder.Native("f.txt"), "abcdef");
    ScopedHandle reader(Open(m_folder.Wide("f.txt"), GENERIC_READ, OPEN_EXISTING));
    EXPECT_EQ(Read(reader.get(), 1), "a");  // the rest is buffered now
    ScopedHandle emptied(Open(m_folder.Wide("f.txt"), GENERIC_WRITE, disposition));
    ASSERT_NE(emptied.get(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(Read(reader.get(), 1), "") << disposition;
    EXPECT_EQ(Read(reader.get(), 5), "") << disposition;
  }
}

// A Unix time and the same moment in ticks of 100 nanoseconds counted from 1601.
struct FileTimeCase {
  int64_t seconds;
  uint32_t nanoseconds;
  uint64_t ticks;
};

TEST(FileTimes, CountHundredsOfNanosecondsSince1601) {
  using QuvUtils::Platform::FileTimeToTicks;
  using QuvUtils::Platform::FileTimeToUnixTime;
  using QuvUtils::Platform::UnixTimeToFileTime;
  // The first row is the Unix epoch in ticks. One second and 500 ns later adds 10000000 + 5, and
  // -11644473600 seconds leads back to tick 0.
  for (const FileTimeCase& c : {FileTimeCase{0, 0, 116444736000000000ULL}, FileTimeCase{1, 500, 116444736010000005ULL},
                                FileTimeCase{-11644473600LL, 0, 0}, FileTimeCase{1766361600, 123456700, 134108352001234567ULL}}) {
    const FILETIME time = UnixTimeToFileTime(c.seconds, c.nanoseconds);
    EXPECT_EQ(FileTimeToTicks(time), c.ticks) << c.seconds;
    EXPECT_EQ(FileTimeToUnixTime(time).seconds, c.seconds);
    // A tick covers 100 ns, so the way back can return only whole hundreds.
    EXPECT_EQ(FileTimeToUnixTime(time).nanoseconds, c.nanoseconds / 100 * 100);
  }
  // One second before tick 0 must give 0; the count is unsigned, so a negative result would wrap
  // to a huge time.
  EXPECT_EQ(FileTimeToTicks(UnixTimeToFileTime(-11644473601LL, 0)), 0u);  // before 1601: no time
}

}  // namespace

namespace {

// A folder opens as a handle only for its attributes and times, and only
// with FILE_FLAG_BACKUP_SEMANTICS, as on the platform.
TEST_F(FileHandles, AFolderOpensForItsAttributesWithBackupSemantics) {
  ::mkdir(m_folder.Native("d").c_str(), 0755);
  const std::u16string path = m_folder.Wide("d");
  struct Refusal {
    const char* what;
    DWORD access;
    DWORD disposition;
    DWORD flags;
  };
  // The first row lacks the flag. The others have it, but ask to write, truncate or delete, and
  // each is refused with the same code.
  for (const Refusal& r : {Refusal{"without backup semantics", GENERIC_READ, OPEN_EXISTING, 0},
                           Refusal{"for writing", GENERIC_WRITE, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS},
                           Refusal{"truncated", GENERIC_READ, TRUNCATE_EXISTING, FILE_FLAG_BACKUP_SEMANTICS},
                           Refusal{"deleted on close", GENERIC_READ, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_DELETE_ON_CLOSE}}) {
    SCOPED_TRACE(r.what);
    SetLastError(0);
    ScopedHandle refused(CreateFileW(path.c_str(), r.access, FILE_SHARE_READ, nullptr, r.disposition, r.flags, nullptr));
    EXPECT_FALSE(refused.valid());
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  }
  SetLastError(0);
  // OPEN_ALWAYS on an existing folder reports ERROR_ALREADY_EXISTS along with success, as it does
  // for a file.
  ScopedHandle folder(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  ASSERT_TRUE(folder.valid());
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  char byte = 0;
  DWORD read = 0;
  // The handle has GENERIC_READ, so the failure is not about rights: a folder has no bytes to
  // read, hence a different code.
  EXPECT_FALSE(ReadFile(folder.get(), &byte, 1, &read, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
  LARGE_INTEGER size{};
  // Starts at -1 to show that the call really stores the 0 it reports for a folder.
  size.QuadPart = -1;
  EXPECT_TRUE(GetFileSizeEx(folder.get(), &size));
  EXPECT_EQ(size.QuadPart, 0);
}

}  // namespace

/*
 * Runs file-backed streams against real files and compares what each call reports with what the
 * file then holds. Calls through the arrow reach the COM interface, where result codes and output
 * arguments are checked; calls through the dot use the Stream handle, which wraps the same object.
 * The fixture prepares and reads files by ordinary C++ file streams, so an expected content does
 * not depend on the code under test. An open stream keeps its sharing limits until its last
 * reference goes, which makes the place of each Release part of the test.
 */
#include "quvutils/streams/file_stream.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/temp_folder.h"
#include "quvutils/streams/mem_stream.h"

namespace {

using QuvUtils::FileStream;
using QuvUtils::IID_IStreamResourceLocator;
using QuvUtils::IStreamResourceLocator;
using QuvUtils::Stream;

// Preloaded into count arguments: a call that leaves its output alone can then be told from one
// that stores zero.
constexpr ULONG kUntouched = 0xBADC0DE;

// gtest builds a new fixture, and with it a new m_folder, for each test, so the tests can reuse
// names such as f.txt.
class FileStreams : public testing::Test {
 protected:
  // A file that cannot be opened also yields an empty string, so an empty result alone does not
  // prove that the file exists.
  std::string Contents(const std::string& name) const {
    std::ifstream in(m_folder.Native(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The temporary ofstream is destroyed at the end of the statement, which flushes and closes the
  // file before a test opens it.
  void Make(const std::string& name, const std::string& bytes) const {
    std::ofstream(m_folder.Native(name), std::ios::binary) << bytes;
  }
  std::u16string Path(const std::string& name) const { return m_folder.Wide(name); }
  // Asks for no name, so there is nothing to free. The record starts zeroed: if Stat fails, the
  // test is marked as failed and the caller gets 0.
  static uint64_t Size(IStream* stream) {
    STATSTG record{};
    EXPECT_EQ(stream->Stat(&record, STATFLAG_NONAME), S_OK);
    return record.cbSize.QuadPart;
  }

  QuvTest::TempFolder m_folder;
};

TEST_F(FileStreams, OpenNeedsTheFileAndCreateEmptiesIt) {
  // Clears any older code, so that the value checked below must come from the refused open.
  SetLastError(0);
  EXPECT_FALSE(FileStream::Open(Path("missing.txt").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(FileStream::Create(Path("nodir/new.txt").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  Make("f.txt", "old contents");
  Stream created = FileStream::Create(Path("f.txt").c_str());
  ASSERT_TRUE(created);
  // Checked before the first write: opening alone has already cut the twelve old bytes.
  EXPECT_EQ(Contents("f.txt"), "");
  ASSERT_TRUE(created.Write("new", 3));
  created.Release();
  EXPECT_EQ(Contents("f.txt"), "new");
}

// Create shares reading only: a second Create, or an Open once the file is
// being written, is refused rather than emptying or reading under the
// writer; readers stand beside each other.
TEST_F(FileStreams, AFileBeingWrittenIsInUseForEveryOtherWriter) {
  Stream writer = FileStream::Create(Path("f.txt").c_str());
  ASSERT_TRUE(writer.Write("kept", 4));
  SetLastError(0);
  EXPECT_FALSE(FileStream::Create(Path("f.txt").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  // Two things show here: the refused Create did not truncate the file, and the writer's four
  // bytes reached it while the writer was still open.
  EXPECT_EQ(Contents("f.txt"), "kept");
  EXPECT_FALSE(FileStream::Open(Path("f.txt").c_str())) << "Open shares reading only, and the writer writes";
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  // Must come before the two opens, which would otherwise meet the same sharing violation.
  writer.Release();
  Stream first = FileStream::Open(Path("f.txt").c_str());
  Stream second = FileStream::Open(Path("f.txt").c_str());
  EXPECT_TRUE(first && second);
  EXPECT_FALSE(FileStream::Create(Path("f.txt").c_str())) << "the readers share no writing";
  EXPECT_EQ(Contents("f.txt"), "kept");
}

TEST_F(FileStreams, ReadsToTheEndAndThenNothing) {
  Make("f.txt", "abcdef");
  Stream stream = FileStream::Open(Path("f.txt").c_str());
  ASSERT_TRUE(stream);
  char buffer[16] = {};
  ULONG read = kUntouched;
  EXPECT_EQ(stream->Read(buffer, 4, &read), S_OK);
  EXPECT_EQ(read, 4u);
  // Six bytes less the four already read leave two, which land at the start of the buffer over
  // "ab".
  EXPECT_EQ(stream->Read(buffer, 16, &read), S_OK);  // short: what is left
  EXPECT_EQ(read, 2u);
  EXPECT_EQ(std::string(buffer, 2), "ef");
  // The end of the file is no error: the result stays S_OK and only the count of 0 tells the
  // caller to stop.
  EXPECT_EQ(stream->Read(buffer, 16, &read), S_OK);
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(stream->Read(buffer, 1, nullptr), S_OK);
  EXPECT_EQ(stream->Read(nullptr, 1, &read), STG_E_INVALIDPOINTER);
}

TEST_F(FileStreams, WritingThroughAReadOnlyStreamIsDenied) {
  Make("f.txt", "keep");
  Stream stream = FileStream::Open(Path("f.txt").c_str());
  ULONG written = kUntouched;
  EXPECT_EQ(stream->Write("x", 1, &written), STG_E_ACCESSDENIED);
  EXPECT_EQ(written, kUntouched);  // no count on failure
  EXPECT_EQ(stream->SetSize(MakeULargeInteger(1)), STG_E_ACCESSDENIED);
  // The null pointer is reported although the stream is read-only too, so the argument check takes
  // precedence over the access check.
  EXPECT_EQ(stream->Write(nullptr, 1, &written), STG_E_INVALIDPOINTER);
  EXPECT_EQ(Contents("f.txt"), "keep");

  Stream write_only = FileStream::CreateEx(Path("w.txt").c_str(), GENERIC_WRITE, 0, CREATE_NEW, 0);
  char byte = 0;
  ULONG read = kUntouched;
  EXPECT_EQ(write_only->Read(&byte, 1, &read), STG_E_ACCESSDENIED);
  EXPECT_EQ(read, kUntouched);
}

TEST_F(FileStreams, SeekRefusals) {
  Make("f.txt", "0123456789");
  Stream stream = FileStream::Open(Path("f.txt").c_str());
  // 77 marks the output as untouched; both refusals that follow must leave it so.
  ULARGE_INTEGER position = MakeULargeInteger(77);
  // The valid origins are 0 to 2, so 3 is the first value outside them.
  EXPECT_EQ(stream->Seek(MakeLargeInteger(0), 3, &position), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(stream->Seek(MakeLargeInteger(-1), STREAM_SEEK_SET, &position), E_FAIL);
  EXPECT_EQ(position.QuadPart, 77u);
  // 10 - 11 = -1, one byte before the start. File streams refuse such a move, while memory streams
  // stop at 0.
  EXPECT_EQ(stream->Seek(MakeLargeInteger(-11), STREAM_SEEK_END, &position), E_FAIL);

  EXPECT_EQ(stream->Seek(MakeLargeInteger(-3), STREAM_SEEK_END, &position), S_OK);
  EXPECT_EQ(position.QuadPart, 7u);
  // Counts from the 7 just reached: 7 - 2 = 5.
  EXPECT_EQ(stream->Seek(MakeLargeInteger(-2), STREAM_SEEK_CUR, &position), S_OK);
  EXPECT_EQ(position.QuadPart, 5u);
  EXPECT_EQ(stream->Seek(MakeLargeInteger(1000), STREAM_SEEK_SET, nullptr), S_OK);  // past the end is allowed
  EXPECT_EQ(stream.GetPosition(), 1000u);
}

TEST_F(FileStreams, SetSizeKeepsThePosition) {
  Make("f.txt", "0123456789");
  // OPEN_EXISTING keeps the ten bytes, which Create would have emptied; write access is needed for
  // SetSize.
  Stream stream = FileStream::CreateEx(Path("f.txt").c_str(), GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, 0);
  ASSERT_EQ(stream.Seek(8, STREAM_SEEK_SET), 8u);
  EXPECT_EQ(stream->SetSize(MakeULargeInteger(5)), S_OK);
  EXPECT_EQ(Contents("f.txt"), "01234");
  EXPECT_EQ(stream.GetPosition(), 8u);  // beyond the new end

  // Growing from 5 to 7 adds two zero bytes and does not bring back the old "56". The position
  // stays at 8, still one past the new end.
  EXPECT_EQ(stream->SetSize(MakeULargeInteger(7)), S_OK);
  EXPECT_EQ(Contents("f.txt"), std::string("01234\0\0", 7));
  EXPECT_EQ(stream.GetPosition(), 8u);

  // A size no file position can reach is refused by the seek, and nothing changes.
  EXPECT_EQ(stream->SetSize(MakeULargeInteger(0x8000000000000000ULL)), E_FAIL);
  EXPECT_EQ(Size(stream), 7u);
  EXPECT_EQ(stream.GetPosition(), 8u);

  // Seek returns the position reached, so this check works only for a target other than 0.
  // Truncate then cuts the file at that position, leaving three bytes.
  ASSERT_TRUE(stream.Seek(3, STREAM_SEEK_SET));
  EXPECT_TRUE(stream.Truncate());
  EXPECT_EQ(Contents("f.txt"), "012");
}

// Two stream objects, one file position: a seek or read through either moves both. Clones of
// memory streams differ, as each keeps its own position.
TEST_F(FileStreams, ClonesShareThePosition) {
  Make("f.txt", "0123456789");
  Stream stream = FileStream::Open(Path("f.txt").c_str());
  Stream clone = stream.Clone();
  ASSERT_TRUE(clone);
  EXPECT_NE(static_cast<IStream*>(clone), static_cast<IStream*>(stream));
  clone.Seek(6, STREAM_SEEK_SET);
  EXPECT_EQ(stream.GetPosition(), 6u);
  char byte = 0;
  // Reads at the 6 set through the clone and advances the shared position to 7, where the clone's
  // next read continues.
  ASSERT_TRUE(stream.Read(&byte, 1));
  EXPECT_EQ(byte, '6');
  EXPECT_EQ(clone.GetPosition(), 7u);

  stream.Release();  // the clone owns a handle of its own
  ASSERT_TRUE(clone.Read(&byte, 1));
  EXPECT_EQ(byte, '7');
  ULONG written = kUntouched;
  EXPECT_EQ(clone->Write("x", 1, &written), STG_E_ACCESSDENIED);  // the same access as its source

  IStream* raw = nullptr;
  EXPECT_EQ(clone->Clone(nullptr), STG_E_INVALIDPOINTER);
  // A clone received as a raw pointer carries a reference that no handle will drop, hence the
  // explicit Release below.
  EXPECT_EQ(clone->Clone(&raw), S_OK);
  EXPECT_EQ(Size(raw), 10u);
  raw->Release();
}

TEST_F(FileStreams, StatReportsSizeAndTheCommonFields) {
  Make("f.txt", "12345");
  Stream stream = FileStream::Open(Path("f.txt").c_str());
  STATSTG record{};
  ASSERT_EQ(stream->Stat(&record, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(record.cbSize.QuadPart, 5u);
  EXPECT_EQ(record.type, static_cast<DWORD>(STGTY_STREAM));
  EXPECT_EQ(record.grfMode, 0x08000002u);  // whatever the access
  ASSERT_NE(record.pwcsName, nullptr);
  // The default flag yields an allocated empty string, not null, and the caller has to free it.
  EXPECT_EQ(record.pwcsName[0], 0);
  CoTaskMemFree(record.pwcsName);
  // The record still holds the freed pointer from the first call, so a null afterwards proves that
  // Stat stored it.
  ASSERT_EQ(stream->Stat(&record, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(record.pwcsName, nullptr);
  EXPECT_EQ(stream->Stat(nullptr, STATFLAG_NONAME), STG_E_INVALIDPOINTER);
}

TEST_F(FileStreams, UnsupportedOperationsFail) {
  Stream stream = FileStream::Create(Path("f.txt").c_str());
  // Commit fails as well, so code that takes any IStream cannot count on S_OK from it.
  EXPECT_EQ(stream->Commit(STGC_DEFAULT), E_FAIL);
  EXPECT_EQ(stream->Revert(), E_FAIL);
  EXPECT_EQ(stream->LockRegion(MakeULargeInteger(0), MakeULargeInteger(1), LOCK_WRITE), E_FAIL);
  EXPECT_EQ(stream->UnlockRegion(MakeULargeInteger(0), MakeULargeInteger(1), LOCK_WRITE), E_FAIL);
}

TEST_F(FileStreams, TheLocatorIsTheSameObject) {
  Stream stream = FileStream::Create(Path("a b.txt").c_str());
  IStreamResourceLocator* locator = nullptr;
  ASSERT_EQ(stream->QueryInterface(IID_IStreamResourceLocator, reinterpret_cast<void**>(&locator)), S_OK);
  EXPECT_EQ(locator->GetFileURI(), u"file://" + QuvUtils::Unicode::Utf8ToUtf16(m_folder.Native()) + u"/a%20b.txt");
  // COM identity rule: asking any interface of one object for IUnknown must give the same pointer.
  IUnknown* from_stream = nullptr;
  IUnknown* from_locator = nullptr;
  ASSERT_EQ(stream->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&from_stream)), S_OK);
  ASSERT_EQ(locator->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&from_locator)), S_OK);
  EXPECT_EQ(from_stream, from_locator);
  from_stream->Release();
  from_locator->Release();
  // One count for both interfaces: the handle's reference and the locator's.
  EXPECT_EQ(locator->AddRef(), 3u);
  // Released through the arrow, this gives back the extra AddRef and leaves the handle's own
  // reference in place: 3, 2, then 1. The locator pointer must not be used after its Release.
  EXPECT_EQ(stream->Release(), 2u);
  EXPECT_EQ(locator->Release(), 1u);  // the handle's reference is left
  EXPECT_EQ(stream->QueryInterface(IID_IStreamResourceLocator, nullptr), E_POINTER);

  Stream memory = QuvUtils::MemStream::Create();
  // Starts as a non-null address, so the null checked below must have been stored by the refused
  // query.
  void* none = &none;
  EXPECT_EQ(memory->QueryInterface(IID_IStreamResourceLocator, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
}

TEST_F(FileStreams, HandlesOfTheCallerStayTheCallers) {
  Make("f.txt", "hello");
  HANDLE handle = CreateFileW(Path("f.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  {
    // The false leaves ownership with the caller: destroying the stream must not close the handle.
    Stream borrowed = FileStream::CreateEx(handle, false, nullptr);
    ASSERT_TRUE(borrowed);
    char byte = 0;
    // Takes the 'h' and moves the position of the handle itself, which is why the ReadFile below
    // starts at "ello".
    ASSERT_TRUE(borrowed.Read(&byte, 1));
    IStreamResourceLocator* locator = nullptr;
    ASSERT_EQ(borrowed->QueryInterface(IID_IStreamResourceLocator, reinterpret_cast<void**>(&locator)), S_OK);
    EXPECT_EQ(locator->GetFileURI(), u"");  // no name given
    locator->Release();
  }
  char rest[8] = {};
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(handle, rest, sizeof rest, &read, nullptr));  // still open, position shared
  EXPECT_EQ(std::string(rest, read), "ello");

  { Stream owner = FileStream::CreateEx(handle, true, Path("f.txt").c_str()); }
  SetLastError(0);
  EXPECT_FALSE(CloseHandle(handle));  // the stream closed it
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FileStreams, ABadHandleFailsEveryCall) {
  // Creation does not test the handle, so the stream exists and the failure appears only when an
  // operation uses it.
  Stream stream = FileStream::CreateEx(INVALID_HANDLE_VALUE, false, u"/nowhere");
  ASSERT_TRUE(stream);
  char byte = 0;
  ULONG count = kUntouched;
  EXPECT_EQ(stream->Read(&byte, 1, &count), E_FAIL);
  EXPECT_EQ(stream->Write(&byte, 1, &count), E_FAIL);
  EXPECT_EQ(count, kUntouched);
  EXPECT_EQ(stream->Seek(MakeLargeInteger(0), STREAM_SEEK_SET, nullptr), E_FAIL);
  EXPECT_EQ(stream->SetSize(MakeULargeInteger(0)), E_FAIL);
  // Stat is the exception: it still succeeds and reports a size of 0.
  EXPECT_EQ(Size(stream), 0u);
  // A marker that is compared but not dereferenced; a failed Clone must leave the caller's pointer
  // as it was.
  IStream* clone = reinterpret_cast<IStream*>(0x1);
  EXPECT_EQ(stream->Clone(&clone), HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE));
  EXPECT_EQ(clone, reinterpret_cast<IStream*>(0x1));
  // The handle form of Clone falls back to the same object.
  EXPECT_EQ(static_cast<IStream*>(stream.Clone()), static_cast<IStream*>(stream));
}

// One-byte reads come from a buffer that must never show stale bytes,
// whichever stream or handle changed the file.
TEST_F(FileStreams, ByteReadsSeeEveryChange) {
  Make("f.txt", "abcdefgh");
  // Each shares what the other holds, or the second open would be refused.
  constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;
  Stream reader = FileStream::CreateEx(Path("f.txt").c_str(), GENERIC_READ, kShareReadWrite, OPEN_EXISTING, 0);
  Stream writer =
      FileStream::CreateEx(Path("f.txt").c_str(), GENERIC_READ | GENERIC_WRITE, kShareReadWrite, OPEN_EXISTING, 0);
  ASSERT_TRUE(reader && writer);
  // Returns the next byte as a string, or an empty string both at the end and on failure.
  const auto next = [&reader] {
    char byte = 0;
    unsigned read = 0;
    return reader.Read(&byte, 1, read) && read == 1 ? std::string(1, byte) : std::string();
  };
  EXPECT_EQ(next(), "a");
  writer.Seek(1, STREAM_SEEK_SET);
  // The file is now "aXYdefgh". The reader stands at 1, so a byte kept from before the write would
  // show as "b".
  ASSERT_TRUE(writer.Write("XY", 2));
  EXPECT_EQ(next(), "X");
  EXPECT_EQ(next(), "Y");
  // Cuts the file to "aXYd", leaving one byte for the reader at position 3.
  ASSERT_EQ(writer->SetSize(MakeULargeInteger(4)), S_OK);
  EXPECT_EQ(next(), "d");
  EXPECT_EQ(next(), "");  // the end moved
  writer.Seek(0, STREAM_SEEK_END);
  // Appends at 4, exactly where the reader just met the end, so an end seen earlier must not be
  // remembered either.
  ASSERT_TRUE(writer.Write("Z", 1));
  EXPECT_EQ(next(), "Z");
  Stream clone = reader.Clone();
  clone.Seek(0, STREAM_SEEK_SET);
  EXPECT_EQ(next(), "a");  // the clone moved the shared position
}

TEST_F(FileStreams, CopyToMovesEveryByteBetweenFiles) {
  // 196731 bytes: three blocks of 64 KiB and a short rest. The pattern repeats every 251 bytes,
  // which does not divide a block, so a repeated or swapped block would change the contents.
  std::string bytes(3 * 65536 + 123, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
  Make("source.bin", bytes);
  Stream source = FileStream::Open(Path("source.bin").c_str());
  Stream target = FileStream::Create(Path("target.bin").c_str());
  uint64_t copied = 0;
  ASSERT_TRUE(source.CopyTo(target, &copied));
  EXPECT_EQ(copied, bytes.size());
  target.Release();
  EXPECT_EQ(Contents("target.bin"), bytes);
}

}  // namespace

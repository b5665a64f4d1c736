// A reader over a file stream scans the handle's buffered bytes in place;
// one over a stream without a window (a slice of a memory stream) reads a
// byte per call. Both must give the same
// lines and leave the stream at the same positions, wherever the line ends
// and carriage returns fall against the file layer's buffer.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "support/temp_folder.h"
#include "quvutils/streams.h"
#include "quvutils/textfile.h"
#include "quvutils/unicode.h"
#include "textfile/text_file_access.h"

namespace {

using QuvUtils::MemStream;
using QuvUtils::Stream;
using QuvTest::Reader;

constexpr size_t kBuffer = 64u << 10;

// Lines whose ends and carriage returns land on and around every multiple
// of the buffer size, some longer than the buffer, some empty.
std::string AwkwardText() {
  std::mt19937 random(7);
  std::string text = "\xEF\xBB\xBF";
  while (text.size() < 16 * kBuffer) {
    const size_t to_boundary = kBuffer - text.size() % kBuffer;
    switch (random() % 5) {
      case 0:
        text.append(to_boundary - 1, 'a').append("\n");  // LF as the buffer's last byte
        break;
      case 1:
        text.append(to_boundary - 1, 'b').append("\r\n");  // CR LF split across two fills
        break;
      case 2:
        text.append(kBuffer + random() % 100, 'c').append("\r\r\n");  // longer than a fill
        break;
      case 3:
        text.append("\n\r\n");  // empty lines
        break;
      default:
        text.append(random() % 50, 'd').append("\xC3\xA9\rx\r\n");  // CR inside a line
        break;
    }
  }
  text.append("no final line end \xE2\x82");  // a cut-off character at the very end
  return text;
}

std::vector<std::pair<std::u16string, uint64_t>> ReadAll(Reader& reader) {
  std::vector<std::pair<std::u16string, uint64_t>> lines;
  std::u16string line;
  while (!reader.ReadString(line)) lines.emplace_back(line, reader.GetPosition());
  return lines;
}

class ReadWindowTest : public testing::Test {
 protected:
  ReadWindowTest() : text(AwkwardText()), bytes(text.begin(), text.end()), path(folder.Wide("awkward.txt")) {
    std::ofstream(folder.Native("awkward.txt"), std::ios::binary) << text;
  }

  std::vector<std::pair<std::u16string, uint64_t>> ByteByByte() {
    Stream slice = QuvUtils::StreamSlice::Create(MemStream::Open(bytes), 0, static_cast<int64_t>(bytes.size()));
    Reader reader(slice, 0);
    return ReadAll(reader);
  }

  QuvTest::TempFolder folder;
  std::string text;
  std::vector<uint8_t> bytes;
  std::u16string path;
};

TEST_F(ReadWindowTest, FileStreamsOfferTheirBufferedBytesAndMoveAsReadsWould) {
  Stream file = QuvUtils::FileStream::Open(path.c_str());
  void* object = nullptr;
  ASSERT_EQ(file->QueryInterface(QuvUtils::IID_IStreamReadWindow, &object), S_OK);
  auto* window = static_cast<QuvUtils::IStreamReadWindow*>(object);
  uint8_t first[3];
  ASSERT_TRUE(file.Read(first, 3));
  const uint8_t* begin = nullptr;
  const uint8_t* end = nullptr;
  window->GetReadWindow(begin, end);
  ASSERT_GT(end - begin, 10);
  EXPECT_EQ(std::string(begin, begin + 10), text.substr(3, 10));
  window->ConsumeReadWindow(10);
  EXPECT_EQ(file.GetPosition(), 13u);
  uint8_t next = 0;
  ASSERT_TRUE(file.Read(&next, 1));
  EXPECT_EQ(next, bytes[13]);
  window->Release();
}

TEST_F(ReadWindowTest, LinesAndPositionsMatchByteByByteReading) {
  const auto expected = ByteByByte();
  ASSERT_GT(expected.size(), 20u);
  Reader reader(path.c_str(), 0);
  EXPECT_EQ(ReadAll(reader), expected);
}

TEST_F(ReadWindowTest, CopiesSharingThePositionTakeTurns) {
  const auto expected = ByteByByte();
  Reader first(path.c_str(), 0);
  Reader second(first);
  std::vector<std::pair<std::u16string, uint64_t>> lines;
  std::u16string line;
  for (bool turn = false;; turn = !turn) {
    Reader& reader = turn ? second : first;
    if (reader.ReadString(line)) break;
    lines.emplace_back(line, reader.GetPosition());
  }
  EXPECT_EQ(lines, expected);
}

// A file stream that turns every byte it reads into upper case.
class ShoutingFileStream : public QuvUtils::FileStream {
 public:
  explicit ShoutingFileStream(const std::u16string& path)
      : FileStream(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL) {}
  HRESULT Read(void* buffer, ULONG count, ULONG* read) override {
    ULONG done = 0;
    const HRESULT status = FileStream::Read(buffer, count, &done);
    auto* bytes = static_cast<uint8_t*>(buffer);
    for (ULONG i = 0; SUCCEEDED(status) && i < done; ++i) bytes[i] = static_cast<uint8_t>(std::toupper(bytes[i]));
    if (read) *read = done;
    return status;
  }
};

TEST_F(ReadWindowTest, AClassDerivedFromTheFileStreamIsReadThroughItsOwnRead) {
  Stream file(new ShoutingFileStream(path), false);
  void* object = nullptr;
  EXPECT_EQ(file->QueryInterface(QuvUtils::IID_IStreamReadWindow, &object), E_NOINTERFACE);
  Reader reader(file, 0);
  std::u16string line;
  ASSERT_FALSE(reader.ReadString(line));
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(line.find_first_of(u"abcd"), std::u16string::npos) << "every byte went through the override";
}

// Once the process has had a second thread the window is scanned under the
// file's lock: the lines stay the same.
TEST_F(ReadWindowTest, WithAnotherThreadAboutTheReaderGivesTheSameLines) {
  const auto expected = ByteByByte();
  std::thread idle([] {});
  idle.join();
  Reader reader(path.c_str(), 0);
  EXPECT_EQ(ReadAll(reader), expected);
}

// A write through another handle lands in the bytes the reader has already
// buffered; the next line shows it, whether the write came from this thread
// between two lines or from another thread meanwhile.
TEST_F(ReadWindowTest, LinesShowWritesMadeThroughAnotherHandle) {
  const std::u16string file = folder.Wide("rewritten.txt");
  {
    std::ofstream out(folder.Native("rewritten.txt"), std::ios::binary);
    for (int i = 0; i < 2000; ++i) out << "line " << (1000 + i) << " aaaa\n";
  }
  std::thread idle([] {});
  idle.join();
  // Every stream on the file lets the others read and write.
  const auto open_shared = [&file](DWORD access) {
    return QuvUtils::FileStream::CreateEx(file.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL);
  };
  Stream source = open_shared(GENERIC_READ);
  ASSERT_TRUE(source);
  Reader reader(source, 0);
  std::u16string line;
  ASSERT_FALSE(reader.ReadString(line));
  EXPECT_EQ(line, u"line 1000 aaaa");
  {
    Stream writer = open_shared(GENERIC_WRITE);
    ASSERT_TRUE(writer);
    ASSERT_EQ(writer.Seek(15 + 10, STREAM_SEEK_SET), 25u);
    unsigned written = 0;
    ASSERT_TRUE(writer.Write("bbbb", 4, written));
  }
  ASSERT_FALSE(reader.ReadString(line));
  EXPECT_EQ(line, u"line 1001 bbbb");

  // Another thread rewrites every later line with the same bytes while this
  // one reads them: each line comes out whole (the thread sanitizer checks
  // that the window is never scanned while a write changes it).
  std::thread rewriter([&] {
    Stream writer = open_shared(GENERIC_WRITE);
    for (int pass = 0; pass < 3; ++pass) {
      for (int i = 2; i < 2000; i += 7) {
        const std::string text = "line " + std::to_string(1000 + i) + " aaaa\n";
        writer.Seek(static_cast<int64_t>(15 * i), STREAM_SEEK_SET);
        unsigned written = 0;
        writer.Write(text.data(), static_cast<unsigned>(text.size()), written);
      }
    }
  });
  for (int i = 2; i < 2000; ++i) {
    ASSERT_FALSE(reader.ReadString(line));
    EXPECT_EQ(line, QuvUtils::Unicode::Utf8ToUtf16("line " + std::to_string(1000 + i) + " aaaa"));
  }
  rewriter.join();
}

}  // namespace

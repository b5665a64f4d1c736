/*
 * Runs the text file classes against real files in a temporary folder: how opening fails, what
 * opening does to old content, and how a reader finds the encoding. The helpers read and write raw
 * bytes without the classes under test, so each side is checked on its own. Writers sit in an
 * inner block where the file is read afterwards, so that they are destroyed first.
 */
#include <gtest/gtest.h>

#include <exception>
#include <fstream>
#include <iterator>

#include "support/temp_folder.h"
#include "textfile/text_file_access.h"

namespace {

using QuvTest::Bytes;
using QuvTest::Reader;
using QuvTest::Writer;

std::vector<uint8_t> FileBytes(const std::string& path) {
  // Binary mode keeps CR, LF and NUL bytes as they are on disk.
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the caller goes on.
  std::ofstream(path, std::ios::binary) << bytes;
}

class TextFilesOnDisk : public testing::Test {
 protected:
  QuvTest::TempFolder m_folder;
};

TEST_F(TextFilesOnDisk, AMissingFileThrowsFromTheConstructorAndFailsOpen) {
  const std::u16string path = m_folder.Wide("missing.txt");
  EXPECT_THROW(CIUnicodeFile reader(path.c_str()), std::exception);
  CIUnicodeFile reader;
  EXPECT_FALSE(reader.Open(path.c_str()));
  // Open also has a stream overload, so the cast selects the one that takes a path.
  EXPECT_FALSE(reader.Open(static_cast<const char16_t*>(nullptr)));
  const std::u16string inMissingFolder = m_folder.Wide("no/such/folder.txt");
  EXPECT_THROW(COUnicodeFile writer(inMissingFolder.c_str(), CUnicodeFile::Utf8, 0, true), std::exception);
  COUnicodeFile writer;
  EXPECT_FALSE(writer.Open(inMissingFolder.c_str(), CUnicodeFile::Utf8));
}

TEST_F(TextFilesOnDisk, ThePathWriterWithoutAnEncodingWritesUtf16LE) {
  const std::string path = m_folder.Native("le.txt");
  {
    Writer writer(m_folder.Wide("le.txt").c_str(), 1252, true);
    EXPECT_EQ(writer.GetEncoding(), CUnicodeFile::Utf16LE);
    writer.WriteString(u"A\r\n");
  }
  // The length is given because the text holds NUL bytes: 2 for the mark and 2 for each of A, CR
  // and LF make 8.
  EXPECT_EQ(FileBytes(path), Bytes(std::string("\xFF\xFE" "A\0\r\0\n\0", 8)));
}

TEST_F(TextFilesOnDisk, OpeningAnExistingFileEmptiesItBeforeTheMark) {
  const std::string path = m_folder.Native("old.txt");
  // The old text is longer than the new one, so a file that was overwritten but not emptied would
  // show leftover bytes.
  WriteFileBytes(path, "a much longer text that was there before");
  {
    Writer writer(m_folder.Wide("old.txt").c_str(), CUnicodeFile::Utf8, 0, true);
    writer.WriteString(u"new");
  }
  EXPECT_EQ(FileBytes(path), Bytes("\xEF\xBB\xBF" "new"));
  COUnicodeFile writer;
  ASSERT_TRUE(writer.Open(m_folder.Wide("old.txt").c_str(), CUnicodeFile::Utf16BE));
  writer.Close();
  EXPECT_TRUE(FileBytes(path).empty());  // the default writer writes no mark
}

TEST_F(TextFilesOnDisk, WrittenFilesReadBackByPath) {
  {
    COUnicodeFile writer(m_folder.Wide("be.txt").c_str(), CUnicodeFile::Utf16BE, 0, true);
    writer.WriteString(u"first\r\n");
    writer.WriteString(u"\u00E9\U0001F600\n");
    writer.WriteString(u"last");
  }
  Reader reader(m_folder.Wide("be.txt").c_str(), 1252);
  EXPECT_EQ(reader.GetEncoding(), CUnicodeFile::Utf16BE);
  EXPECT_EQ(reader.ReadAll(), (std::vector<std::u16string>{u"first", u"\u00E9\U0001F600", u"last"}));
}

TEST_F(TextFilesOnDisk, AReaderOpensReadOnlyAndSeeksAsTheFileAllows) {
  const std::string path = m_folder.Native("mark.txt");
  WriteFileBytes(path, "\xEF\xBB\xBF" "ab\ncd");
  Reader reader(m_folder.Wide("mark.txt").c_str());
  // Positions count from the end of the mark: offset 3 skips a, b and LF and lands on c, which is
  // byte 6 of the file.
  EXPECT_EQ(reader.Seek(3, CUnicodeFile::SeekBegin), 3u);
  std::u16string line;
  // ReadString returns false when it has delivered a line, here the last one without a line end.
  EXPECT_FALSE(reader.ReadString(line));
  EXPECT_EQ(line, u"cd");
  // The file refuses a seek before its start, which counts as position 0.
  EXPECT_THROW(reader.Seek(-100, CUnicodeFile::SeekCurrent), std::exception);
  EXPECT_EQ(FileBytes(path), Bytes("\xEF\xBB\xBF" "ab\ncd"));
}

TEST_F(TextFilesOnDisk, OpenSwapsTheFileAndLooksForItsMark) {
  WriteFileBytes(m_folder.Native("a.txt"), "\xEF\xBB\xBF" "one");
  WriteFileBytes(m_folder.Native("b.txt"), std::string("\xFF\xFE" "t\0w\0o\0", 8));
  Reader reader(m_folder.Wide("a.txt").c_str());
  ASSERT_TRUE(reader.Open(m_folder.Wide("b.txt").c_str()));
  // The first file was UTF-8, so the encoding has to come from the second file's own mark.
  EXPECT_EQ(reader.GetEncoding(), CUnicodeFile::Utf16LE);
  EXPECT_EQ(reader.ReadAll(), std::vector<std::u16string>{u"two"});
}

}  // namespace

/*
 * Takes property lists through real files in a temporary folder. One test writes a list to memory,
 * copies it to a file and reads it back; the other shortens a file and expects the reader to
 * throw. The fixture is built anew for each test, so the tests share no files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_folder.h"
#include "plist_bytes.h"

namespace {

namespace fs = std::filesystem;
using PList::PropertyList;
using QuvUtils::FileStream;
using QuvUtils::Stream;
using namespace plist_test;

class PListOnFiles : public testing::Test {
 protected:
  std::u16string PathOf(const char* name) const { return (m_folder / name).u16string(); }

  QuvTest::TempFolder m_temp;
  // Must stay declared after m_temp, because members are initialized in declaration order and this
  // one reads the folder's path.
  const fs::path m_folder{m_temp.Native()};
};

// The way applications keep a list in a file: written to memory, copied to
// the file, read back from the file in sequence.
TEST_F(PListOnFiles, ListCopiedToAFileReadsBackFromIt) {
  const PropertyList list{{-9, Bytes(70'000, 0x99)}, {0, {}}, {12, {1, 2, 3}}};
  const Bytes header{0x51, 0x56};
  Stream memory = QuvUtils::MemStream::Create();
  PList::Write(list, memory, header.data(), static_cast<uint32_t>(header.size()));
  // The copy is to start with the first byte of the list, and writing has moved the position past
  // it.
  ASSERT_TRUE(memory.SeekToBegin());
  {
    Stream file = FileStream::Create(PathOf("list.bin").c_str());
    ASSERT_TRUE(file);
    ASSERT_TRUE(memory.CopyTo(file));
  }
  Stream file = FileStream::Open(PathOf("list.bin").c_str());
  ASSERT_TRUE(file);
  Bytes readHeader;
  EXPECT_EQ(PList::Read(file, readHeader), list);
  EXPECT_EQ(readHeader, header);
  EXPECT_EQ(file.GetPosition(), Serialized(list, header).size());
}

TEST_F(PListOnFiles, TruncatedFileIsAFormatError) {
  const Bytes whole = Serialized({{1, {0x11, 0x12}}, {5, {0x51, 0x52, 0x53}}}, {});
  {
    Stream file = FileStream::Create(PathOf("cut.bin").c_str());
    ASSERT_TRUE(file);
    // Of 41 bytes, 38 remain: the 36 bytes of words are complete, but two of the five data bytes
    // are left.
    ASSERT_TRUE(file.Write(whole.data(), static_cast<unsigned>(whole.size() - 3)));
  }
  Bytes header;
  EXPECT_THROW(PList::Read(FileStream::Open(PathOf("cut.bin").c_str()), header), PList::FormatError);
}

}  // namespace

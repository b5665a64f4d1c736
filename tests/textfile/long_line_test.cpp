// A line longer than the 2^31 - 1 bytes one conversion call takes. Needs
// about 2 GiB of disk and 9 GiB of memory, so it runs only when asked for
// (QUV_LARGE_TESTS=1) and says so otherwise.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "quvutils/platform/codepage.h"
#include "quvutils/textfile.h"
#include "support/temp_folder.h"

namespace {

TEST(LongLines, ALineBeyondTwoGibibytesIsReadWhole) {
  if (std::getenv("QUV_LARGE_TESTS") == nullptr)
    GTEST_SKIP() << "needs about 2 GiB of disk and 9 GiB of memory: set QUV_LARGE_TESTS=1 to run it";
  QuvTest::TempFolder folder;
  const std::string path = folder.Native("long.txt");
  constexpr size_t kLine = (size_t{1} << 31) + 5;
  {
    // Two-byte characters throughout, so that a piece boundary would cut one.
    std::string block(64 << 20, '\0');
    for (size_t i = 0; i < block.size(); i += 2) block.replace(i, 2, "\xc3\xa9");
    std::ofstream file(path, std::ios::binary);
    for (size_t left = kLine - 1; left > 0;) {
      const size_t part = left < block.size() ? left : block.size();
      file.write(block.data(), static_cast<std::streamsize>(part));
      left -= part;
    }
    file << "x\nend";
  }
  CIUnicodeFile reader(folder.Wide("long.txt").c_str(), CP_UTF8);
  std::u16string line;
  ASSERT_FALSE(reader.ReadString(line));
  ASSERT_EQ(line.size(), (kLine - 1) / 2 + 1);
  EXPECT_EQ(line.find_first_not_of(u'\u00e9'), line.size() - 1);
  EXPECT_EQ(line.back(), u'x');
  line.clear();
  line.shrink_to_fit();
  reader.ReadString(line);
  EXPECT_EQ(line, u"end");
}

}  // namespace

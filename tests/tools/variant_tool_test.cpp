// quv variant and quv varmap run as a user runs them: exit status, what
// they print, and the bytes they write.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "quvutils/streams.h"
#include "quvutils/variant.h"
#include "support/temp_folder.h"
#include "tools/quv_process.h"
#include "variant/variant_support.h"

namespace {

using QuvTest::Bytes;
using QuvTest::RunQuv;

using QuvTest::Hex;
using QuvTest::operator+;

// Runs `quv varmap` and `quv variant` on files in a temporary folder, then checks the status, the
// output and the bytes left on disk. The fixture turns names into paths in that folder, writes
// input files and reads results back. Input comes either from hex written out in the test or from
// a `varmap make` run, sometimes cut short before it goes to `dump`. googletest builds a new
// fixture object for each test, so files of one test are not seen by another.
class QuvVariantTool : public testing::Test {
 protected:
  std::string PathOf(const std::string& name) const { return m_temp.Native(name); }

  // A file that cannot be opened gives empty bytes, not an error, so a comparison with non-empty
  // bytes fails in that case.
  static Bytes Contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  }

  // Replaces a file of the same name. The stream closes when the function returns, so the data is
  // on disk before the returned path reaches `RunQuv` in the same expression.
  std::string Stored(const std::string& name, const Bytes& bytes) const {
    const std::string path = PathOf(name);
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  QuvTest::TempFolder m_temp;
};

// The expected bytes come from a map filled here with the same seven values and saved in process,
// so the tool and the library must agree byte for byte.
TEST_F(QuvVariantTool, MakeWritesWhatTheMapSaves) {
  const std::string out = PathOf("made.varmap");
  const auto run = RunQuv({"varmap", "make", out, "x=i4:7", "s=bstr:h\xc3\xa9", "n=null", "f=bool:false", "c=cy:1.5",
                           "d=date:1899-12-31T12:00:00", "h=ui2:0xBEEF"});
  ASSERT_EQ(run.status, 0) << run.output;

  QuvUtils::VariantMapPtr map(QuvUtils::IVariantMap::CreateInstance(0u));
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = 7;
  map->SetValue(u"x", &value);
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocString(u"h\u00e9");
  map->SetValue(u"s", &value);
  // Frees the string and sets the type back to VT_EMPTY. The other values own no memory, so
  // `value` is simply overwritten for them.
  VariantClear(&value);
  value.vt = VT_NULL;
  map->SetValue(u"n", &value);
  value.vt = VT_BOOL;
  value.boolVal = VARIANT_FALSE;
  map->SetValue(u"f", &value);
  value.vt = VT_CY;
  // A currency value is an integer count of ten-thousandths: 1.5 * 10000 = 15000.
  value.cyVal.int64 = 15000;
  map->SetValue(u"c", &value);
  value.vt = VT_DATE;
  // Dates count days from 1899-12-30, so 1 is the 31st and .5 is noon.
  value.date = 1.5;
  map->SetValue(u"d", &value);
  value.vt = VT_UI2;
  value.uiVal = 0xBEEF;
  map->SetValue(u"h", &value);
  Bytes expected;
  ASSERT_EQ(map->Save(QuvUtils::MemStream::Create(expected)), S_OK);
  EXPECT_EQ(Contents(out), expected);

  const auto dump = RunQuv({"varmap", "dump", out});
  ASSERT_EQ(dump.status, 0) << dump.output;
  // Fragments are looked for one at a time, so this loop says nothing about their order. 0xBEEF is
  // printed in decimal as 48879.
  for (const char* line : {"version 1, 7 entries", "bool false", "cy 1.5000", "date 1899-12-31 12:00:00", "ui2 48879",
                           "null", "bstr \"h\xc3\xa9\"", "i4 7"})
    EXPECT_NE(dump.output.find(line), std::string::npos) << line << "\n" << dump.output;
  // Name order: c d f h n s x.
  EXPECT_LT(dump.output.find("  c "), dump.output.find("  x "));
}

TEST_F(QuvVariantTool, MakeRefusesBadArgumentsAndKeepsAnOlderFile) {
  // A map of version 1 without entries, there to be overwritten if a refusal came too late.
  const std::string out = Stored("old.varmap", Hex("01 00 00 00 00 00 00 00"));
  struct Refusal {
    std::vector<std::string> args;
    const char* message;
  };
  const Refusal refusals[] = {
      {{"x=i1:300"}, "i1 does not hold 300"},
      {{"x=i4"}, "expected NAME=TYPE:VALUE"},
      {{"x=decimal:1"}, "unknown type 'decimal'"},
      {{"x=bool:yes"}, "true or false"},
      {{"x=date:2026-02-30"}, "no such date"},
      {{"x=cy:1.23456"}, "four digits"},
      {{"x=empty:1"}, "takes no value"},
      {{"x=i4:1", "x=i4:2"}, "given twice"},
      {{"novalue"}, "expected NAME=TYPE:VALUE"},
  };
  // All refusals aim at the same file and it is not restored in between, so one check after the
  // loop covers every run.
  for (const Refusal& r : refusals) {
    std::vector<std::string> args{"varmap", "make", out};
    args.insert(args.end(), r.args.begin(), r.args.end());
    const auto run = RunQuv(args);
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find(r.message), std::string::npos) << run.output;
  }
  EXPECT_EQ(Contents(out), Hex("01 00 00 00 00 00 00 00"));
  // Nothing was left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_temp.Native()), std::filesystem::directory_iterator()), 1);
}

TEST_F(QuvVariantTool, DumpOfADamagedMapShowsWhatCameBeforeAndFails) {
  const std::string out = PathOf("whole.varmap");
  ASSERT_EQ(RunQuv({"varmap", "make", out, "a=i4:1", "b=i4:2", "c=i4:3"}).status, 0);
  Bytes bytes = Contents(out);
  // Two bytes less cut into the four-byte value of `c`. `a` and `b` stay whole, while the count at
  // the front still says 3.
  bytes.resize(bytes.size() - 2);
  const auto run = RunQuv({"varmap", "dump", Stored("cut.varmap", bytes)});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("i4 2"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("damaged after 2 of 3 entries"), std::string::npos) << run.output;

  const auto version = RunQuv({"varmap", "dump", Stored("v2.varmap", Hex("02 00 00 00 00 00 00 00"))});
  EXPECT_EQ(version.status, 1);
  EXPECT_NE(version.output.find("its version is 2"), std::string::npos) << version.output;
}

TEST_F(QuvVariantTool, VariantDumpShowsEveryValueWithItsOffset) {
  // The offsets follow from the sizes: the i4 takes 2 + 4 = 6 bytes, the string 2 + 4 + 4 = 10, so
  // the array starts at 16. It takes 4 bytes of type and dimension count, 16 of bounds and 12 of
  // elements, which ends it at 48. The bounds are stored last dimension first, 10..12 before 0..1,
  // and printed the other way round.
  const Bytes bytes = Hex("03 00 05 00 00 00") + Hex("08 00 04 00 00 00 61 00 62 00") +
                      Hex("02 20 02 00 0a 00 00 00 03 00 00 00 00 00 00 00 02 00 00 00") +
                      Hex("00 00 01 00 02 00 0a 00 0b 00 0c 00");
  const std::string path = Stored("values.bin", bytes);
  const auto run = RunQuv({"variant", "dump", path});
  ASSERT_EQ(run.status, 0) << run.output;
  for (const char* line : {"0  i4 5", "6  bstr \"ab\"", "16  array of i2, bounds 0..1 x 10..12, 6 elements",
                           "[0,10] i2 0", "[0,12] i2 2", "[1,10] i2 10", "3 values in 48 bytes"})
    EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;

  // Starts at the string, leaving 48 - 6 = 42 bytes and two values.
  const auto offset = RunQuv({"variant", "dump", path, "--offset", "6"});
  ASSERT_EQ(offset.status, 0) << offset.output;
  EXPECT_EQ(offset.output.find("i4 5"), std::string::npos);
  EXPECT_NE(offset.output.find("2 values in 42 bytes"), std::string::npos) << offset.output;
}

TEST_F(QuvVariantTool, VariantDumpNamesTheByteWhereTheDataIsDamaged) {
  struct Damage {
    const char* name;
    Bytes bytes;
    const char* message;
  };
  // The first array claims 0x40000000 elements of 4 bytes and then ends. In the last case the
  // class id follows the type and one zero byte; its first three fields are little-endian, so 44
  // 33 22 11 prints as 11223344.
  const Damage damages[] = {
      {"huge array", Hex("03 00 05 00 00 00 03 20 01 00 00 00 00 00 00 00 00 40"),
       "the value at byte 6 is damaged: the data ends inside it"},
      {"bad type", Hex("0e 00 00 00"), "the value at byte 0 is damaged: its type"},
      {"object", Hex("0d 00 00 44 33 22 11 66 55 88 77 99 aa bb cc dd ee ff 00 01 02"),
       "an object whose class quv does not know: 11223344-5566-7788-99aa-bbccddeeff00"},
  };
  for (const Damage& d : damages) {
    const auto run = RunQuv({"variant", "dump", Stored(std::string(d.name) + ".bin", d.bytes)});
    EXPECT_EQ(run.status, 1) << d.name;
    EXPECT_NE(run.output.find(d.message), std::string::npos) << d.name << "\n" << run.output;
  }
  // A missing file and an offset past the end of an empty one count as failures, status 1; an
  // unknown operation is a usage mistake, status 2.
  EXPECT_EQ(RunQuv({"variant", "dump", PathOf("missing.bin")}).status, 1);
  EXPECT_EQ(RunQuv({"variant", "dump", Stored("x.bin", {}), "--offset", "5"}).status, 1);
  EXPECT_EQ(RunQuv({"variant", "list"}).status, 2);
}

}  // namespace

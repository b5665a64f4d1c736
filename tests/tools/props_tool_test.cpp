// quv props, run as a user runs it, on bytes it made and on bytes made here.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "tools/quv_process.h"

namespace {

using QuvTest::RunQuv;

// Both identifiers keep their braces because keys on the command line and in the output are
// spelled that way. The tests rely on kDocument coming before kSummary in a store.
const std::string kSummary = "{F29F85E0-4FF9-1068-AB91-08002B27B3D9}";
const std::string kDocument = "{D5CDD502-2E9C-101B-9397-08002B2CF9AE}";

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is closed at the end of the statement, so the file is complete when the
// function returns.
void WriteBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST(QuvProps, MakeWritesTheFormatAndDumpShowsIt) {
  QuvTest::TempFolder folder;
  const std::string store = folder.Native("store.bin");
  const auto made = RunQuv({"props", "make", store, kSummary + "/2=i4:5"});
  ASSERT_EQ(made.status, 0) << made.output;
  EXPECT_EQ(made.output, "wrote 1 property to '" + store + "' (32 bytes)\n");
  // The record is 32 bytes: a size of 0x1c, which is 28 and leaves out its own four bytes, then 16
  // bytes of identifier, the number 2, type 3 and value 5. The identifier's first three groups are
  // little-endian, so F29F85E0 begins with e0. The explicit length is needed because the string
  // would otherwise end at the first zero byte.
  const std::string expected("\x1c\0\0\0\xe0\x85\x9f\xf2\xf9\x4f\x68\x10\xab\x91\x08\x00\x2b\x27\xb3\xd9\x02\0\0\0\x03\0\0\0\x05\0\0\0", 32);
  EXPECT_EQ(ReadBytes(store), expected);

  const auto dumped = RunQuv({"props", "dump", store});
  EXPECT_EQ(dumped.status, 0);
  EXPECT_EQ(dumped.output, "record at 0: " + kSummary + " 2\n  type    VT_I4 (0x0003)\n  value   5\n1 record\n");
}

TEST(QuvProps, KeysAreListedInTheStoresOrder) {
  QuvTest::TempFolder folder;
  const std::string store = folder.Native("store.bin");
  // Given in the opposite order to the one expected from dump. The key number 0x10 is shown as 16.
  ASSERT_EQ(RunQuv({"props", "make", store, kSummary + "/2=lpwstr:Report", kDocument + "/0x10=bool:true"}).status, 0);
  const auto dumped = RunQuv({"props", "dump", store});
  EXPECT_EQ(dumped.output, "record at 0: " + kDocument + " 16\n  type    VT_BOOL (0x000b)\n  value   true\n" +
                               "record at 32: " + kSummary + " 2\n  type    VT_LPWSTR (0x001f)\n  value   \"Report\"\n" +
                               "2 records\n");
}

TEST(QuvProps, MergeLetsTheLaterFileWinAndMayWriteOverAnInput) {
  QuvTest::TempFolder folder;
  const std::string first = folder.Native("first.bin"), second = folder.Native("second.bin");
  ASSERT_EQ(RunQuv({"props", "make", first, kSummary + "/2=lpwstr:old", kSummary + "/3=i4:1"}).status, 0);
  ASSERT_EQ(RunQuv({"props", "make", second, kSummary + "/2=lpwstr:new"}).status, 0);
  // The first path is the output and the other two are the inputs, so first.bin is also written
  // over. That works only if the inputs are read before the output replaces them.
  const auto merged = RunQuv({"props", "merge", first, first, second});
  ASSERT_EQ(merged.status, 0) << merged.output;
  EXPECT_EQ(merged.output, "wrote 2 properties to '" + first + "' (" + std::to_string(ReadBytes(first).size()) + " bytes)\n");
  const auto dumped = RunQuv({"props", "dump", first});
  // Key 2 is in both files and takes the later value; key 3 is only in the first and must survive.
  EXPECT_NE(dumped.output.find("value   \"new\""), std::string::npos) << dumped.output;
  EXPECT_NE(dumped.output.find(kSummary + " 3"), std::string::npos) << dumped.output;
}

// Damage is reported with its offset and a non-zero exit; what comes
// before it, and after a damaged value, is still shown.
TEST(QuvProps, DumpReportsDamageWhereItIs) {
  QuvTest::TempFolder folder;
  const std::string good = folder.Native("good.bin");
  ASSERT_EQ(RunQuv({"props", "make", good, kSummary + "/2=i4:5", kSummary + "/3=i4:6"}).status, 0);
  // Two records of 32 bytes each, so the second starts at byte 32.
  const std::string bytes = ReadBytes(good);

  std::string bad_value = bytes;
  // Byte 24 comes after the size (4), the identifier (16) and the key number (4).
  bad_value[24] = '\xff';  // the first record's type: 0x00ff is no type
  bad_value[25] = '\x00';
  const std::string damaged = folder.Native("damaged.bin");
  WriteBytes(damaged, bad_value);
  const auto shown = RunQuv({"props", "dump", damaged});
  // One damaged value is enough for status 1, even though the record's intact size still leads
  // dump to the next record.
  EXPECT_EQ(shown.status, 1);
  EXPECT_NE(shown.output.find("record at 0: " + kSummary + " 2\n  damaged:"), std::string::npos) << shown.output;
  EXPECT_NE(shown.output.find("record at 32: " + kSummary + " 3\n  type    VT_I4"), std::string::npos) << shown.output;
  EXPECT_NE(shown.output.find("2 records, 1 of them damaged"), std::string::npos) << shown.output;

  const std::string cut = folder.Native("cut.bin");
  // Forty bytes keep the first record whole and 8 bytes of the second, whose size field promises
  // 28 more where only 4 follow.
  WriteBytes(cut, bytes.substr(0, 40));
  const auto stopped = RunQuv({"props", "dump", cut});
  EXPECT_EQ(stopped.status, 1);
  EXPECT_NE(stopped.output.find("stopped at byte 32: a record that runs past the end of the file"), std::string::npos)
      << stopped.output;

  const auto json = RunQuv({"props", "dump", cut, "--json"});
  EXPECT_EQ(json.status, 1);
  // The cut record is in neither count: it appears under stopped, and damaged stays 0.
  EXPECT_NE(json.output.find("\"count\":1,\"damaged\":0,\"stopped\":{\"offset\":32,\"reason\":"), std::string::npos)
      << json.output;
  // The value's hex starts at its type, so it is 03 00 00 00 and then 05 00 00 00, without the
  // size and key before it.
  EXPECT_NE(json.output.find("\"fmtid\":\"" + kSummary + "\",\"pid\":2,\"value_hex\":\"0300000005000000\""),
            std::string::npos)
      << json.output;

  const auto offset = RunQuv({"props", "dump", good, "--offset", "32"});
  EXPECT_EQ(offset.status, 0);
  // Offsets are still counted from the start of the file when the dump begins later.
  EXPECT_EQ(offset.output.rfind("record at 32: " + kSummary + " 3", 0), 0u) << offset.output;
}

TEST(QuvProps, Mistakes) {
  QuvTest::TempFolder folder;
  const std::string out = folder.Native("out.bin");
  // Malformed arguments give status 2 and files that cannot be read give 1. The key number
  // 99999999999 is over 4294967295, the most that 32 bits hold.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string says;
  } cases[] = {
      {{"props", "make", out, "2=i4:5"}, 2, "expected a key {fmtid}/pid"},
      {{"props", "make", out, "{nonsense}/2=i4:5"}, 2, "is not a format identifier"},
      {{"props", "make", out, kSummary + "/2"}, 2, "expected KEY=TYPE:VALUE"},
      {{"props", "make", out, kSummary + "/2=i4:x"}, 2, "'x' is not a number of that type"},
      {{"props", "make", out, kSummary + "/2=i4:1", kSummary + "/2=i4:2"}, 2, "is given twice"},
      {{"props", "make", out, kSummary + "/99999999999=i4:1"}, 2, "takes 32 bits"},
      {{"props", "dump", folder.Native("missing.bin")}, 1, "cannot open"},
      {{"props", "dump", folder.Native("")}, 1, "it is a folder"},
      {{"props", "frob"}, 2, "unknown 'props frob'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const auto outcome = RunQuv(c.args);
    EXPECT_EQ(outcome.status, c.status) << outcome.output;
    EXPECT_NE(outcome.output.find(c.says), std::string::npos) << outcome.output;
  }
  // Has to come after the loop: the make rows share this path, so a single one that wrote anything
  // would leave the file here.
  EXPECT_FALSE(std::ifstream(out).good()) << "no output is left behind by a failed make";
}

}  // namespace

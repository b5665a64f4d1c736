#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "quvutils/platform/codepage.h"
#include "support/byte_hex.h"
#include "support/reference_table.h"
#include "support/serialized_values.h"
#include "support/value_notation.h"

namespace {

using QuvTest::BytesFromHex;
using QuvTest::Deserialize;
using QuvTest::HexFromBytes;
using QuvTest::OwnedPropVariant;
using QuvTest::ParseNotation;
using QuvTest::PrintNotation;
using QuvTest::ReferenceTable;
using QuvTest::Serialize;
using QuvTest::TaskAllocator;

// The reference machine's 8-bit strings are in code page 1252; here they
// are in the process's ANSI code page.
std::string FromReferenceAnsi(const std::string& notation) {
  const size_t at = notation.find("lpstr:");
  if (at == std::string::npos) return notation;
  const size_t end = notation.find_first_of(",}", at);
  const std::vector<uint8_t> bytes = BytesFromHex(notation.substr(at + 6, end == std::string::npos ? end : end - at - 6));
  std::string ansi;
  if (!bytes.empty()) {
    char16_t wide[64];
    const int units = MultiByteToWideChar(1252, 0, reinterpret_cast<const char*>(bytes.data()),
                                          static_cast<int>(bytes.size()), wide, 64);
    char out[256];
    const int n = WideCharToMultiByte(CP_ACP, 0, wide, units, out, sizeof out, nullptr, nullptr);
    ansi.assign(out, static_cast<size_t>(n));
  }
  return notation.substr(0, at + 6) + HexFromBytes(reinterpret_cast<const uint8_t*>(ansi.data()), ansi.size()) +
         (end == std::string::npos ? "" : FromReferenceAnsi(notation.substr(end)));
}

// Every value the reference machine's writer wrote is written byte for
// byte the same, except where that writer departs from the format.
TEST(SerializedReference, TheWritersBytesAreReproduced) {
  const ReferenceTable table("data/IPropertyStorage_WriteMultiple.tsv");
  for (const auto& row : table.Rows()) {
    if (row["status"] != "written") continue;
    SCOPED_TRACE(row["case"]);
    OwnedPropVariant value;
    ParseNotation(FromReferenceAnsi(row["input_value"]), *value.get());
    std::string expected = row["value_hex"];
    if (row["vt"] == "0x0047") {
      // Its clipboard size word is cbSize + 8; the format's is cbSize.
      const std::string size = HexFromBytes(reinterpret_cast<const uint8_t*>(&value->pclipdata->cbSize), 4);
      expected.replace(8, 8, size);
    }
    if (row["case"] == "VT_BSTR 3 bytes") {
      // It cuts the odd byte; a UTF-16 string cannot hold it, so it is refused.
      expected.clear();
    }
    EXPECT_EQ(HexFromBytes(Serialize(*value)), expected);
  }
}

// What the reader makes of hand-laid bytes is what they mean by the format,
// also where the reference machine's reader gets them wrong.
TEST(SerializedReference, TheReaderGivesWhatTheBytesMean) {
  const std::map<std::string, std::string> kInWords = {
      {"VT_ARRAY|VT_I2 2 dims", "2002 dims=2 [1,2] [0,2]:10,11,12,13"},
  };
  const ReferenceTable table("data/StgConvertPropertyToVariant.tsv");
  for (const auto& row : table.Rows()) {
    SCOPED_TRACE(row["case"]);
    const auto in_words = kInWords.find(row["case"]);
    const std::string meaning = in_words != kInWords.end() ? in_words->second : row["oleps_value"];
    OwnedPropVariant value;
    TaskAllocator allocator;
    const BOOL ok = Deserialize(BytesFromHex(row["input_hex"]), *value.get(), allocator);
    if (meaning.starts_with("invalid")) {
      EXPECT_FALSE(ok);
      continue;
    }
    ASSERT_TRUE(ok);
    EXPECT_EQ(PrintNotation(*value), FromReferenceAnsi(meaning));
  }
}

// The types that writer refused but the format holds (numbers, booleans,
// vectors, arrays) make bytes that read back to the same value.
TEST(SerializedReference, ValuesTheWriterRefusedAreWrittenByTheFormatAndReadBack) {
  const ReferenceTable table("data/IPropertyStorage_WriteMultiple.tsv");
  for (const auto& row : table.Rows()) {
    if (row["status"] != "refused by the writer on Commit") continue;
    SCOPED_TRACE(row["case"]);
    OwnedPropVariant value;
    ParseNotation(row["input_value"], *value.get());
    if (value->vt == VT_UNKNOWN || value->vt == VT_STREAM) {
      EXPECT_TRUE(Serialize(*value).empty());
      continue;
    }
    const std::vector<uint8_t> bytes = Serialize(*value);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.size() % 4, 0u);
    OwnedPropVariant back;
    TaskAllocator allocator;
    ASSERT_TRUE(Deserialize(bytes, *back.get(), allocator));
    // A boolean of 1 is true, which the format writes as 0xFFFF.
    EXPECT_EQ(PrintNotation(*back), row["case"] == "VT_BOOL 1" ? "000b -1" : PrintNotation(*value));
  }
}

}  // namespace

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "quvutils/propstore.h"
#include "support/reference_table.h"

namespace {

using QuvTest::ReferenceTable;

double ReadDouble(const std::u16string& text) {
  PROPVARIANT value;
  PropVariantInit(&value);
  EXPECT_TRUE(QuvUtils::DeserializePropVariant(u"double", false, text, value));
  return value.dblVal;
}

std::u16string WriteDouble(double number) {
  PROPVARIANT value;
  PropVariantInit(&value);
  QuvUtils::SetDoubleProp(value, number);
  return QuvUtils::GetStringProp(value);
}

uint64_t Bits(double d) { return std::bit_cast<uint64_t>(d); }
uint64_t HexBits(const std::string& hex) { return std::stoull(hex, nullptr, 16); }

// The C run-time's reading of decimal texts, as the reference machine
// answers it; the departures are the forms outside the decimal grammar.
TEST(DoubleText, ReadsAsTheRunTimeReadsDecimalTexts) {
  const ReferenceTable table("data/VarR8FromStr-wcstod.tsv");
  for (const auto& row : table.Rows()) {
    const std::u16string text = row.Text("text");
    SCOPED_TRACE("line " + std::to_string(row.line) + ": " + row["text"]);
    const double got = ReadDouble(text);
    if (row["text"] == "0x10") {
      EXPECT_EQ(Bits(got), 0u);  // hexadecimal is not a decimal text: its "0" is read
    } else if (row["text"] == "1d2") {
      EXPECT_EQ(got, 1.0);  // 'd' is not an exponent letter here
    } else if (row["ucrt_wcstod_17g"] == "nan") {
      EXPECT_TRUE(std::isnan(got));
    } else {
      EXPECT_EQ(Bits(got), HexBits(row["ucrt_wcstod_bits"]));
    }
  }
}

// Whatever the platform's conversion wrote reads back as the double nearest
// to that text, and every double is written so that it reads back exactly.
TEST(DoubleText, ThePlatformsFormsReadAndEveryValueRoundTrips) {
  const ReferenceTable table("data/VarBstrFromR8.tsv");
  for (const auto& row : table.Rows()) {
    SCOPED_TRACE(row["value"] + " as " + row["text"]);
    const double input = std::bit_cast<double>(HexBits(row["bits"]));
    const std::u16string platform_text = row.Text("text");
    const double read = ReadDouble(platform_text);
    if (row["text"].find("NAN") != std::string::npos) {
      EXPECT_TRUE(std::isnan(read));
    } else if (row["text"].find("INF") != std::string::npos) {
      EXPECT_EQ(read, input);
    } else {
      EXPECT_EQ(Bits(read), Bits(std::strtod(row["text"].c_str(), nullptr)));
    }
    const double back = ReadDouble(WriteDouble(input));
    if (std::isnan(input)) {
      EXPECT_TRUE(std::isnan(back));
    } else {
      EXPECT_EQ(Bits(back), Bits(input));
    }
  }
}

TEST(DoubleText, RandomDoublesAndFloatsRoundTrip) {
  std::mt19937_64 random(13);
  for (int i = 0; i < 20000; ++i) {
    const double d = std::bit_cast<double>(random());
    if (std::isnan(d)) continue;
    ASSERT_EQ(Bits(ReadDouble(WriteDouble(d))), Bits(d)) << std::bit_cast<uint64_t>(d);
    const float f = std::bit_cast<float>(static_cast<uint32_t>(random()));
    if (std::isnan(f)) continue;
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = VT_R4;
    value.fltVal = f;
    PROPVARIANT back;
    PropVariantInit(&back);
    ASSERT_TRUE(QuvUtils::DeserializePropVariant(u"float", false, QuvUtils::GetStringProp(value), back));
    ASSERT_EQ(std::bit_cast<uint32_t>(back.fltVal), std::bit_cast<uint32_t>(f));
  }
}

// The texts do not follow the C locale's decimal separator.
TEST(DoubleText, TheLocaleChangesNothing) {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = previous != nullptr ? previous : "C";
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no German locale here";
  EXPECT_EQ(WriteDouble(2.5), u"2.5");
  EXPECT_EQ(ReadDouble(u"2.5"), 2.5);
  std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace

/*
 * Checks VarBstrFromR8 by replaying a reference table of doubles and then by cases of its own:
 * special values, a process locale with a decimal comma, and a null output pointer. Each returned
 * BSTR is narrowed to a std::string for the comparison and freed by the function that asked for
 * it.
 */
#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "oleaut_test_support.h"
#include "quvutils/platform/oleaut.h"

namespace {

using QuvTest::HexOf;
using QuvTest::OleAutTable;
using Row = QuvTest::ReferenceTable::Row;

// Keeps the low byte of each unit, which is enough for the ASCII text of a number; a null BSTR has
// length 0 and gives an empty string.
std::string Narrow(BSTR text) {
  std::string out;
  for (UINT i = 0; i < SysStringLen(text); ++i) out += static_cast<char>(text[i]);
  return out;
}

std::string Text(double value) {
  BSTR text = nullptr;
  EXPECT_EQ(VarBstrFromR8(value, LOCALE_INVARIANT, LOCALE_NOUSEROVERRIDE, &text), S_OK);
  std::string out = Narrow(text);
  SysFreeString(text);
  return out;
}

TEST(VarBstrFromR8, ReplaysTheReferenceTable) {
  for (const Row& row : OleAutTable("VarBstrFromR8")) {
    SCOPED_TRACE(row["value"]);
    const auto bits = std::stoull(row["bits"], nullptr, 16);
    const double value = std::bit_cast<double>(bits);
    BSTR text = nullptr;
    EXPECT_EQ(HexOf(VarBstrFromR8(value, LOCALE_INVARIANT, LOCALE_NOUSEROVERRIDE, &text)), row["hresult"]);
    EXPECT_EQ(Narrow(text), row["text"]);
    SysFreeString(text);
  }
}

// Values the table leaves out: the other signs of zero, NaN and infinity.
TEST(VarBstrFromR8, SignsOfTheSpecialValues) {
  EXPECT_EQ(Text(-0.0), "0");
  EXPECT_EQ(Text(std::numeric_limits<double>::quiet_NaN()), "NAN");
  EXPECT_EQ(Text(-std::numeric_limits<double>::infinity()), "-INF");
  EXPECT_EQ(Text(-1e-5), "-1E-05");
}

TEST(VarBstrFromR8, TheProcessLocaleDoesNotChangeTheSeparator) {
  // Copied into a string because a later setlocale call may overwrite the buffer behind the
  // returned pointer.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr && std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") == nullptr)
    GTEST_SKIP() << "no locale with a decimal comma installed";
  EXPECT_EQ(Text(123.456), "123.456");
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(VarBstrFromR8, RefusesANullOutput) { EXPECT_EQ(VarBstrFromR8(1.0, 0, 0, nullptr), E_INVALIDARG); }

}  // namespace

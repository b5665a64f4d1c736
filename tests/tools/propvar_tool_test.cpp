// quv propvar, run as a user runs it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/command_case.h"

namespace {

using QuvTest::CommandCase;
using QuvTest::RunQuv;

// Three directions share the table. Encode turns a type and text into a type name, a vector flag
// and a value text; decode reads such a triple; typed reads the serialized bytes as hex, where
// spaces are skipped even between the two digits of a byte. Types without a plain text form travel
// as base64 of those same bytes: QAAAAO/Nq4lnRSMB is 40 00 00 00, the type, and then
// 0x0123456789abcdef in little-endian order. Long base64 is broken after 64 characters, and the
// JSON form shows the line end that the plain form leaves out.
TEST(QuvPropVar, EncodeDecodeAndTyped) {
  // In a vector's text a semicolon separates elements, so one inside an element gets a backslash
  // and a backslash is doubled. Decoding 4294967296 as a uint keeps the low 32 bits, which are 0.
  // The array with 3 elements from -1 and 5 from 0 has 15 values; 28 bytes of type and bounds plus
  // 15 make 43, padded to 44. The currency bytes hold 1331200 ten-thousandths, which is 133.12,
  // and the decimal holds 12345 with scale 2, which is 123.45.
  const CommandCase cases[] = {
      {{"propvar", "encode", "i4", "7"}, 0, "type    int\nvector  false\nvalue   7\n"},
      {{"propvar", "encode", "ui8", "0xffffffffffffffff"}, 0, "type    uint64\nvector  false\nvalue   -1\n"},
      {{"propvar", "encode", "r8", "0.1"}, 0, "type    double\nvector  false\nvalue   0.1\n"},
      {{"propvar", "encode", "bool", "true", "false", "--vector"}, 0, "type    bool\nvector  true\nvalue   true;false\n"},
      {{"propvar", "encode", "lpwstr", "a;b", "c\\d", "--vector"}, 0,
       "type    string\nvector  true\nvalue   a\\;b;c\\\\d\n"},
      {{"propvar", "encode", "empty"}, 0, "type    binary\nvector  false\nvalue   AAAAAA==\n"},
      {{"propvar", "encode", "filetime", "0x0123456789abcdef"}, 0,
       "type    binary\nvector  false\nvalue   QAAAAO/Nq4lnRSMB\n"},
      {{"propvar", "encode", "clsid", "01234567-89ab-cdef-0123-456789abcdef"}, 0,
       "type    binary\nvector  false\nvalue   SAAAAGdFIwGrie/NASNFZ4mrze8=\n"},
      {{"propvar", "encode", "blob", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f2021222324252627"
                                   "28292a2b2c2d2e2f"},
       0,
       "type    binary\nvector  false\n"
       "value   QQAAADAAAAAAAQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyAhIiMkJSYn\n"
       "        KCkqKywtLi8=\n"},
      {{"propvar", "decode", "string", "true", "a\\;b;c"}, 0,
       "type    VT_VECTOR|VT_LPWSTR (0x101f)\ncount   2\n[0]     \"a;b\"\n[1]     \"c\"\n"},
      {{"propvar", "decode", "uint", "false", "4294967296"}, 0, "type    VT_UI4 (0x0013)\nvalue   0\n"},
      {{"propvar", "decode", "binary", "false", "QAAAAO/Nq4lnRSMB"}, 0,
       "type    VT_FILETIME (0x0040)\nvalue   0x0123456789abcdef (1860-10-20 15:48:41.6486895 UTC)\n"},
      {{"propvar", "decode", "binary", "false", "SAAAAGdFIwGrie/NASNFZ4mrze8="}, 0,
       "type    VT_CLSID (0x0048)\nvalue   01234567-89ab-cdef-0123-456789abcdef\n"},
      {{"propvar", "typed", "0c100000 02000000 11000000a9000000 14000000a90076993b22109c"}, 0,
       "type    VT_VECTOR|VT_VARIANT (0x100c)\ncount   2\n[0]     VT_UI1 169\n[1]     VT_I8 -7201218164792360791\n"
       "bytes   28 of 28\n"},
      {{"propvar", "typed", "1020000010000000020000000300000 0ffffffff0500000000000000 03f8141712874529251133567 9a29c00"},
       0,
       "type    VT_ARRAY|VT_I1 (0x2010)\nbounds  [-1..1][0..4]\n[0]     3\n[1]     -8\n[2]     20\n[3]     23\n"
       "[4]     18\n[5]     -121\n[6]     69\n[7]     41\n[8]     37\n[9]     17\n[10]    51\n[11]    86\n"
       "[12]    121\n[13]    -94\n[14]    -100\nbytes   44 of 44\n"},
      {{"propvar", "typed", "060000000050140000000000"}, 0, "type    VT_CY (0x0006)\nvalue   133.12\nbytes   12 of 12\n"},
      {{"propvar", "typed", "0700000000000000d0d5e140"}, 0,
       "type    VT_DATE (0x0007)\nvalue   36526.5 (2000-01-01 12:00:00)\nbytes   12 of 12\n"},
      {{"propvar", "typed", "0e000000000002000000000039300000 00000000"}, 0,
       "type    VT_DECIMAL (0x000e)\nvalue   123.45\nbytes   20 of 20\n"},
      {{"propvar", "encode", "empty", "--json"}, 0, "{\"type_name\":\"binary\",\"vector\":false,\"value_text\":\"AAAAAA==\\r\\n\"}\n"},
      {{"propvar", "decode", "--json", "string", "true", "a;b"}, 0,
       "{\"vt\":4127,\"type\":\"VT_VECTOR|VT_LPWSTR\",\"value\":null,\"elements\":[\"\\\"a\\\"\",\"\\\"b\\\"\"],"
       "\"bounds\":null}\n"},
      {{"propvar", "typed", "0320000003000000010000000300000000000000010000000200000003000000", "--json"}, 0,
       "{\"vt\":8195,\"type\":\"VT_ARRAY|VT_I4\",\"value\":null,\"elements\":[\"1\",\"2\",\"3\"],"
       "\"bounds\":[{\"lower\":0,\"count\":3}],\"bytes\":32,\"size\":32}\n"},
      {{"propvar", "typed", "0300000005000000", "--json"}, 0,
       "{\"vt\":3,\"type\":\"VT_I4\",\"value\":\"5\",\"elements\":null,\"bounds\":null,\"bytes\":8,\"size\":8}\n"},
      // Failures and mistakes.
      {{"propvar", "typed", "0300ffff05000000", "--json"}, 1, "stops being one at byte 0 of 8"},
      {{"propvar", "typed", "0300ffff05000000"}, 1, "stops being one at byte 0 of 8"},
      {{"propvar", "typed", "1f00000004000000610062"}, 1, "stops being one at byte 4 of 11"},
      {{"propvar", "typed", "0310000002000000 01000000"}, 1, "stops being one at byte 4 of 12"},
      {{"propvar", "typed", "abc"}, 2, "odd number of hexadecimal digits"},
      {{"propvar", "typed", "zz"}, 2, "not a hexadecimal byte"},
      {{"propvar", "decode", "Int", "false", "1"}, 1, "'Int' is not a type name"},
      {{"propvar", "decode", "binary", "false", "AAAA"}, 1, "not the base64 of one serialized property value"},
      {{"propvar", "decode", "int", "yes", "1"}, 2, "VECTOR is true or false"},
      {{"propvar", "encode", "i1", "200"}, 2, "'200' is not a number of that type"},
      {{"propvar", "encode", "variant", "1"}, 2, "unknown type 'variant'"},
      {{"propvar", "encode", "i4", "1", "2"}, 2, "one VALUE expected"},
      {{"propvar", "encode", "blob", "00", "--vector"}, 2, "has no vector form"},
      {{"propvar", "frobnicate"}, 2, "unknown 'propvar frobnicate'"},
      {{"propvar"}, 2, "missing 'encode', 'decode' or 'typed'"},
  };
  // Among the failures, 0300ffff is refused for its upper two bytes, since 03000000 with the same
  // value passes above. A string that claims 4 characters with only 3 bytes left, and a vector
  // that claims 2 numbers but holds one, are reported at byte 4, where the count stands. The
  // base64 AAAA gives 3 bytes, fewer than the type alone takes.
  for (const CommandCase& c : cases) QuvTest::ExpectCommandAnswers(c);
}

// What encode prints, decode reads back.
TEST(QuvPropVar, EncodedTriplesDecode) {
  // The rows are types whose exact kind must survive the trip: i2 has to come back as VT_I2 and
  // not as a wider integer, and the error code has its top bit set but must not turn into a
  // negative number.
  const struct {
    std::vector<std::string> encode;
    std::string shown;
  } cases[] = {
      {{"i2", "-2"}, "type    VT_I2 (0x0002)\nvalue   -2\n"},
      {{"lpstr", "caf\xc3\xa9"}, "type    VT_LPSTR (0x001e)\nvalue   \"caf\xc3\xa9\"\n"},
      {{"cy", "-0.5"}, "type    VT_CY (0x0006)\nvalue   -0.5\n"},
      {{"error", "0x80004005"}, "type    VT_ERROR (0x000a)\nvalue   0x80004005\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"propvar", "encode"};
    args.insert(args.end(), c.encode.begin(), c.encode.end());
    const auto encoded = RunQuv(args);
    // The fields are cut out of this output next, so a failed encode has to end the test here.
    ASSERT_EQ(encoded.status, 0) << encoded.output;
    // Cuts one value out of the printed lines. The two spaces after the name match the padding,
    // which is shortest after vector. Only the rest of that line is taken, so a row added here
    // must have a value short enough not to be broken over two lines.
    auto field = [&](const std::string& name) {
      const size_t at = encoded.output.find(name + "  ");
      const size_t start = encoded.output.find_first_not_of(' ', at + name.size());
      return encoded.output.substr(start, encoded.output.find('\n', start) - start);
    };
    // The three texts go back exactly as printed, in the order decode expects: type, vector flag,
    // value.
    const auto decoded = RunQuv({"propvar", "decode", field("type"), field("vector"), field("value")});
    EXPECT_EQ(decoded.output, c.shown);
  }
}

}  // namespace

/*
 * Replays a table of BSTR calls against the string functions, then tests alignment, reuse of freed
 * blocks, freeing across threads and failed re-allocation directly. For an ordinary row, RunCall
 * picks the call out of its text with a regex, ParseArgument turns the argument into units or
 * bytes, and the resulting BSTR is compared with the row's return value, lengths, prefix, data and
 * terminator. RunCall hands its BSTR to the caller, who has to free it. The later tests build
 * their text with Filler and compare it with ExpectString.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "oleaut_test_support.h"
#include "quvutils/platform/oleaut.h"

namespace {

using QuvTest::BytesHex;
using QuvTest::DecodeCell;
using QuvTest::OleAutTable;
using Row = QuvTest::ReferenceTable::Row;

// An argument as the BSTR table writes it: a quoted text, NULL, the string
// being re-allocated (b, b+k), an unterminated text or raw bytes.
struct Argument {
  std::optional<std::u16string> units;  // null for NULL
  std::string bytes;                    // raw bytes, for the byte-length calls
  // Stays -1 unless the argument is the old string, because 0 is itself a valid offset: plain b.
  int offset_into_old = -1;             // b+k
  bool raw = false;
};

// The forms are tried in order and whatever matches none of them is read as hex bytes, so a new
// form has to be tested before that last step.
Argument ParseArgument(const std::string& text) {
  Argument argument;
  if (text == "NULL") return argument;
  if (text == "b") {
    argument.offset_into_old = 0;
    return argument;
  }
  if (text.rfind("b+", 0) == 0) {
    argument.offset_into_old = std::stoi(text.substr(2));
    return argument;
  }
  const size_t open = text.find('"');
  if (open != std::string::npos) {
    // Searching for the closing quote from the end keeps quotes inside the text and drops whatever
    // follows the last one.
    const std::string quoted = text.substr(open + 1, text.rfind('"') - open - 1);
    argument.units = DecodeCell(quoted).value();
    // The byte form keeps only the low byte of each unit, so "abc" becomes three bytes here and
    // not six.
    for (char16_t unit : *argument.units) argument.bytes += static_cast<char>(unit);
    return argument;
  }
  // Raw bytes such as "61 00 00 62 63".
  argument.raw = true;
  // Set but empty, because RunCall passes a null source when units is unset, and raw bytes must
  // not be taken for NULL.
  argument.units = u"";
  // Two digits and a space make a step of 3: "61 00 00 62 63" has 14 characters, so i runs over 0,
  // 3, 6, 9 and 12 and gives five bytes.
  for (size_t i = 0; i + 1 < text.size(); i += 3) argument.bytes += static_cast<char>(std::stoul(text.substr(i, 2), nullptr, 16));
  return argument;
}

// The pointer leads into the argument or into the old string, so both must outlive its use.
const OLECHAR* UnitsOf(const Argument& argument, BSTR old) {
  if (argument.offset_into_old >= 0) return old + argument.offset_into_old;
  return argument.units ? argument.units->c_str() : nullptr;
}

struct Result {
  std::string ret;
  BSTR text = nullptr;
};

Result RunCall(const Row& row) {
  // The argument group is lazy, so a trailing length lands in the third group:
  // SysAllocStringLen("abc", 2) splits into the name, the quoted text and 2.
  static const std::regex alloc(R"re(^(SysAllocString|SysAllocStringLen|SysAllocStringByteLen)\((.*?)(?:, (0x[0-9A-F]+|\d+))?\)$)re");
  static const std::regex realloc(R"re(^(NULL|"[^"]*") -> (SysReAllocString|SysReAllocStringLen)\(&b, (.*?)(?:, (0x[0-9A-F]+|\d+))?\)$)re");
  const std::string& call = row["call"];
  std::smatch m;
  if (std::regex_match(call, m, alloc)) {
    const Argument argument = ParseArgument(m[2]);
    // Base 0 lets stoul accept both the 0x form and the decimal form the regex allows.
    const UINT length = m[3].matched ? static_cast<UINT>(std::stoul(m[3], nullptr, 0)) : 0;
    BSTR text = nullptr;
    if (m[1] == "SysAllocString") {
      text = SysAllocString(UnitsOf(argument, nullptr));
    } else if (m[1] == "SysAllocStringLen") {
      text = SysAllocStringLen(UnitsOf(argument, nullptr), length);
    } else {
      text = SysAllocStringByteLen(argument.units ? argument.bytes.data() : nullptr, length);
    }
    return {text ? "bstr" : "<null>", text};
  }
  if (std::regex_match(call, m, realloc)) {
    const Argument old_text = ParseArgument(m[1]);
    BSTR b = old_text.units ? SysAllocString(old_text.units->c_str()) : nullptr;
    const Argument argument = ParseArgument(m[3]);
    INT ret = 0;
    if (m[2] == "SysReAllocString") {
      // With b or b+k the source points into the very string being replaced, so these rows test
      // that the text is copied before the old block goes.
      ret = SysReAllocString(&b, UnitsOf(argument, b));
    } else {
      ret = SysReAllocStringLen(&b, UnitsOf(argument, b), static_cast<UINT>(std::stoul(m[4], nullptr, 0)));
    }
    return {std::to_string(ret), b};
  }
  ADD_FAILURE() << "line " << row.line << ": no way to run " << call;
  return {};
}

TEST(Bstr, ReplaysTheReferenceTable) {
  for (const Row& row : OleAutTable("BSTR")) {
    const std::string& group = row["group"];
    SCOPED_TRACE("line " + std::to_string(row.line) + ": " + row["call"]);
    if (group == "SysStringLen") {
      EXPECT_EQ(SysStringLen(nullptr), 0u);
      continue;
    }
    if (group == "SysStringByteLen") {
      EXPECT_EQ(SysStringByteLen(nullptr), 0u);
      continue;
    }
    if (group == "SysFreeString") {
      // There is no result to compare; the row passes when the call returns.
      SysFreeString(nullptr);
      continue;
    }
    if (group == "prefix") {
      // The lengths come from the prefix alone, whatever the terminator.
      BSTR text = SysAllocString(u"abcd");
      const UINT six = 6;
      // The length prefix is the four bytes before the characters. Lowering it from 8 to 6 must
      // turn "abcd" into 3 units, while the two bytes after them still hold the 'd' and not a
      // terminator.
      std::memcpy(reinterpret_cast<char*>(text) - 4, &six, 4);
      EXPECT_EQ(std::to_string(SysStringLen(text)), row["SysStringLen"]);
      EXPECT_EQ(std::to_string(SysStringByteLen(text)), row["SysStringByteLen"]);
      EXPECT_EQ(BytesHex(text, 6), row["data_hex"]);
      EXPECT_EQ(BytesHex(reinterpret_cast<char*>(text) + 6, 2), row["term_hex"]);
      SysFreeString(text);
      continue;
    }
    Result result = RunCall(row);
    EXPECT_EQ(result.ret, row["ret"]);
    EXPECT_EQ(std::to_string(SysStringLen(result.text)), row["SysStringLen"]);
    EXPECT_EQ(std::to_string(SysStringByteLen(result.text)), row["SysStringByteLen"]);
    if (result.text != nullptr) {
      const UINT bytes = SysStringByteLen(result.text);
      EXPECT_EQ(BytesHex(reinterpret_cast<char*>(result.text) - 4, 4), row["prefix_hex"]);
      std::string data = BytesHex(result.text, bytes);
      std::string expected = row["data_hex"];
      if (row["note"].find("not initialized") != std::string::npos) {
        // Only the bytes the contract fixes: the old ones and their
        // terminator; the platform leaves the rest open (zero here).
        const size_t fixed = row["call"].find("\"abc\"") == 0 ? 16 : 0;
        data.resize(fixed);
        expected.resize(fixed);
      }
      EXPECT_EQ(data, expected);
      EXPECT_EQ(BytesHex(reinterpret_cast<char*>(result.text) + bytes, 2), row["term_hex"]);
    } else {
      EXPECT_EQ(row["prefix_hex"], "");
    }
    SysFreeString(result.text);
  }
}

TEST(Bstr, CharactersAreAlignedForEveryLength) {
  for (UINT bytes = 0; bytes < 40; ++bytes) {
    BSTR text = SysAllocStringByteLen(nullptr, bytes);
    ASSERT_NE(text, nullptr);
    // The four-byte prefix in front must not push the characters off an 8-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(text) % 8, 0u);
    SysFreeString(text);
  }
}

// Byte lengths on and around the sizes at which freed blocks are kept
// and reused, and one beyond them.
constexpr UINT kLengthsAroundBlockSizes[] = {0, 1, 2, 21, 22, 23, 53, 54, 55, 117, 118, 119, 245, 246, 247, 248, 1000};

// A string of `bytes` bytes, each telling its string and place apart.
std::string Filler(UINT bytes, char seed) {
  std::string text(bytes, '\0');
  // The pattern repeats every seven bytes: seed 'a' gives a to g and then a again.
  for (UINT i = 0; i < bytes; ++i) text[i] = static_cast<char>(seed + i % 7);
  return text;
}

// A failed ASSERT leaves only this function, so the calling test goes on. The null and length
// checks come first because the reads below depend on both.
void ExpectString(BSTR text, const std::string& bytes) {
  ASSERT_NE(text, nullptr);
  ASSERT_EQ(SysStringByteLen(text), bytes.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), bytes.size()), bytes);
  EXPECT_EQ(BytesHex(reinterpret_cast<const char*>(text) + bytes.size(), 2), "0000");
}

TEST(Bstr, StringsInFreedBlocksShowNothingOfTheirFormerText) {
  for (const UINT bytes : kLengthsAroundBlockSizes) {
    SCOPED_TRACE(bytes);
    // Many at once, more than are kept, each filled to its last byte.
    std::vector<BSTR> strings;
    // Twenty seeds run from 'a' to 't', so neighbouring strings always differ and the highest byte
    // used is 'z'.
    for (int i = 0; i < 40; ++i) {
      strings.push_back(SysAllocStringByteLen(Filler(bytes, static_cast<char>('a' + i % 20)).c_str(), bytes));
    }
    // Compared only once all 40 exist, so that a block handed out twice shows up as overwritten
    // text.
    for (int i = 0; i < 40; ++i) ExpectString(strings[i], Filler(bytes, static_cast<char>('a' + i % 20)));
    for (BSTR text : strings) SysFreeString(text);
    strings.clear();
    // Again, now from the freed blocks: zeros without a source, shorter
    // and longer copies with one.
    for (int i = 0; i < 40; ++i) strings.push_back(SysAllocStringByteLen(nullptr, bytes));
    for (BSTR text : strings) ExpectString(text, std::string(bytes, '\0'));
    for (BSTR text : strings) SysFreeString(text);
    // For 54 bytes these are 27 and 55, so the request may call for a different block size than
    // the one just freed.
    for (const UINT other : {bytes / 2, bytes + 1}) {
      BSTR text = SysAllocStringByteLen(Filler(other, 'A').c_str(), other);
      ExpectString(text, Filler(other, 'A'));
      SysFreeString(text);
    }
  }
}

TEST(Bstr, StringsMayBeFreedOnAnotherThreadAndThreadsEndWithFreedBlocks) {
  std::vector<BSTR> made;
  std::thread maker([&made] {
    // Filled in the order of the length table, which lets the second thread pair made[i] with the
    // i-th length.
    for (const UINT bytes : kLengthsAroundBlockSizes) made.push_back(SysAllocStringByteLen(Filler(bytes, 'k').c_str(), bytes));
    // Freed here, kept by this thread until it ends.
    for (const UINT bytes : kLengthsAroundBlockSizes) SysFreeString(SysAllocStringByteLen(nullptr, bytes));
  });
  // Joining before the second thread starts makes the vector visible to it without a lock, and
  // means the strings outlive the thread that allocated them.
  maker.join();
  std::thread user([&made] {
    for (size_t i = 0; i < made.size(); ++i) ExpectString(made[i], Filler(kLengthsAroundBlockSizes[i], 'k'));
    for (BSTR text : made) SysFreeString(text);
    // Allocates right after freeing the other thread's strings, so a block taken over from there
    // must read as zeros too.
    for (const UINT bytes : kLengthsAroundBlockSizes) {
      BSTR text = SysAllocStringByteLen(nullptr, bytes);
      ExpectString(text, std::string(bytes, '\0'));
      SysFreeString(text);
    }
  });
  user.join();
}

TEST(Bstr, ReAllocationThatCannotBeMadeKeepsTheOldString) {
  BSTR text = SysAllocString(u"keep");
  // This many two-byte units cannot be expressed as a byte length in the 32-bit prefix, so the
  // call must fail and leave text pointing at the old string.
  EXPECT_EQ(SysReAllocStringLen(&text, u"x", 0xFFFFFFFFu), FALSE);
  EXPECT_EQ(std::u16string(text), u"keep");
  EXPECT_EQ(SysReAllocString(nullptr, u"x"), FALSE);
  EXPECT_EQ(SysReAllocStringLen(nullptr, u"x", 1), FALSE);
  SysFreeString(text);
}

}  // namespace

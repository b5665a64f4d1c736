// Letter case for the path functions: the shell compares paths and patterns
// blind to case through the simple upper-case pairs of the scripts below.
#include "platform/shell_path_text.h"

namespace QuvUtils::ShellPath {
namespace {

// A block in which lower- and upper-case letters alternate, the upper one
// first (upper at an even or an odd code, as `upper_parity` says).
struct AlternatingBlock {
  char16_t first;
  char16_t last;
  char16_t upper_parity;
};

constexpr AlternatingBlock kAlternatingBlocks[] = {
    {0x0100, 0x012F, 0}, {0x0132, 0x0137, 0}, {0x0139, 0x0148, 1}, {0x014A, 0x0177, 0}, {0x0179, 0x017E, 1},
    {0x0182, 0x0185, 0}, {0x01A0, 0x01A5, 0}, {0x01CD, 0x01DC, 1}, {0x01DE, 0x01EF, 0}, {0x01F8, 0x021F, 0},
    {0x0222, 0x0233, 0}, {0x0246, 0x024F, 0}, {0x03D8, 0x03EF, 0}, {0x0460, 0x0481, 0}, {0x048A, 0x04BF, 0},
    {0x04C1, 0x04CE, 1}, {0x04D0, 0x052F, 0}, {0x1E00, 0x1E95, 0}, {0x1EA0, 0x1EFF, 0}, {0x2C80, 0x2CE3, 0},
    {0xA640, 0xA66D, 0}, {0xA680, 0xA69B, 0}, {0xA722, 0xA72F, 0}, {0xA732, 0xA76F, 0},
};

// A block of lower-case letters whose upper-case pairs lie `offset` below.
struct ShiftedBlock {
  char16_t first;
  char16_t last;
  char16_t offset;
};

constexpr ShiftedBlock kShiftedBlocks[] = {
    {u'a', u'z', 0x20},  {0x00E0, 0x00F6, 0x20}, {0x00F8, 0x00FE, 0x20}, {0x03AD, 0x03AF, 0x25},
    {0x03B1, 0x03C1, 0x20}, {0x03C3, 0x03CB, 0x20}, {0x03CD, 0x03CE, 0x3F}, {0x0430, 0x044F, 0x20},
    {0x0450, 0x045F, 0x50}, {0x0561, 0x0586, 0x30}, {0x1F00, 0x1F07, 0xFFF8}, {0x2170, 0x217F, 0x10},
    {0x24D0, 0x24E9, 0x1A}, {0x2C30, 0x2C5E, 0x30}, {0xFF41, 0xFF5A, 0x20},
};

// Single pairs outside the blocks (lower, upper).
constexpr char16_t kPairs[][2] = {
    {0x00FF, 0x0178}, {0x0180, 0x0243}, {0x0188, 0x0187}, {0x018C, 0x018B}, {0x0192, 0x0191},
    {0x0199, 0x0198}, {0x01A8, 0x01A7}, {0x01AD, 0x01AC}, {0x01B0, 0x01AF}, {0x01B4, 0x01B3},
    {0x01B6, 0x01B5}, {0x01B9, 0x01B8}, {0x01BD, 0x01BC}, {0x01C6, 0x01C4}, {0x01C9, 0x01C7},
    {0x01CC, 0x01CA}, {0x01F3, 0x01F1}, {0x01F5, 0x01F4}, {0x03AC, 0x0386}, {0x03CC, 0x038C},
    {0x04CF, 0x04C0},
};

// Lower-case letters that have no simple upper-case pair here.
constexpr char16_t kUnpairedLower[] = {0x00DF, 0x0131, 0x0138, 0x0149, 0x017F, 0x01C5, 0x01C8,
                                       0x01CB, 0x01F2, 0x03C2, 0x03D0, 0x03D1, 0x0587};

}  // namespace

char16_t FoldCase(char16_t c) noexcept {
  if (c < 0x80) return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 0x20) : c;
  for (const auto& block : kShiftedBlocks)
    if (c >= block.first && c <= block.last) return static_cast<char16_t>(c - block.offset);
  for (const auto& block : kAlternatingBlocks)
    if (c >= block.first && c <= block.last) return (c & 1) == block.upper_parity ? c : static_cast<char16_t>(c - 1);
  for (const auto& pair : kPairs)
    if (pair[0] == c) return pair[1];
  return c;
}

bool IsLowerCaseLetter(char16_t c) noexcept {
  if (FoldCase(c) != c) return true;
  for (char16_t lower : kUnpairedLower)
    if (lower == c) return true;
  return false;
}

}  // namespace QuvUtils::ShellPath

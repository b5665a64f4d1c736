// Numbers of the text encoding: how they are written and read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace QuvUtils::PropText {

void AppendInteger(std::u16string& out, int64_t number);
void AppendUnsigned(std::u16string& out, uint32_t number);
// The shortest text that reads back to the same double.
void AppendDouble(std::u16string& out, double number);

// The leading decimal integer of the text, saturated to the 32-bit or
// 64-bit range.
int32_t ReadInteger32(std::u16string_view text) noexcept;
int64_t ReadInteger64(std::u16string_view text) noexcept;
// The leading decimal floating-point number of the text.
double ReadDouble(std::u16string_view text) noexcept;

}  // namespace QuvUtils::PropText

// The keys under which the task manager registers tasks: "category:id".
#pragma once

#include <string>
#include <string_view>

namespace QuvUtils::Threading {

// The key a task record takes when it was removed while running and its run
// ended. It holds no colon, so it never equals a real key and collecting
// such a record never touches a newer task added under the old key.
inline constexpr std::u16string_view kRemovedTaskKey = u"removed_task";

// A null category or id counts as an empty text.
std::u16string MakeTaskKey(const char16_t* category, const char16_t* id);

// The pointer stands for its address in upper-case hexadecimal, zero-padded
// to two digits per byte of a pointer, without a prefix.
std::u16string MakeTaskKey(const char16_t* category, const void* id);

}  // namespace QuvUtils::Threading

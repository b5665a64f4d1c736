// The keys under which the task manager registers tasks: "category:id".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace QuvUtils::Threading {

// The key a task record takes when it was removed while running and its run
// ended. It holds no colon, so it never equals a real key and collecting
// such a record never touches a newer task added under the old key.
inline constexpr std::u16string_view kRemovedTaskKey = u"removed_task";

struct TaskKey {
  std::u16string text;
  // Computed with the key, before the manager lock is taken.
  size_t hash;
};

size_t HashTaskKey(std::u16string_view text);

// A null category or id counts as an empty text.
TaskKey MakeTaskKey(const char16_t* category, const char16_t* id);

// The pointer stands for its address in upper-case hexadecimal, zero-padded
// to two digits per byte of a pointer, without a prefix.
TaskKey MakeTaskKey(const char16_t* category, const void* id);

}  // namespace QuvUtils::Threading

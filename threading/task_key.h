// The keys under which the task manager registers tasks: "category:id".
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace QuvUtils::Threading {

// The key a task record takes when it was removed while running and its run
// ended. It holds no colon, so it never equals a real key and collecting
// such a record never touches a newer task added under the old key.
inline constexpr std::u16string_view kRemovedTaskKey = u"removed_task";

// A key's text and its hash, computed once before the manager lock is
// taken. Keys as short as those of a pointer with a category name live in
// the key itself, so that adding a task allocates nothing for its key.
class TaskKey {
 public:
  explicit TaskKey(std::u16string_view text);
  // The category, a colon and the id.
  TaskKey(std::u16string_view category, std::u16string_view id);

  TaskKey(TaskKey&& other) noexcept;
  TaskKey& operator=(TaskKey&& other) noexcept;
  TaskKey(const TaskKey&) = delete;
  TaskKey& operator=(const TaskKey&) = delete;
  ~TaskKey() = default;

  std::u16string_view text() const { return {data(), m_size}; }
  size_t hash() const { return m_hash; }

 private:
  static constexpr size_t kInlineUnits = 48;

  const char16_t* data() const { return m_heap ? m_heap.get() : m_inline; }
  // Room for size units, in the key itself when they fit.
  char16_t* Reserve(size_t size);

  size_t m_hash = 0;
  size_t m_size = 0;
  std::unique_ptr<char16_t[]> m_heap;
  char16_t m_inline[kInlineUnits];
};

// A null category or id counts as an empty text.
TaskKey MakeTaskKey(const char16_t* category, const char16_t* id);

// The pointer stands for its address in upper-case hexadecimal, zero-padded
// to two digits per byte of a pointer, without a prefix.
TaskKey MakeTaskKey(const char16_t* category, const void* id);

}  // namespace QuvUtils::Threading

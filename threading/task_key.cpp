#include "threading/task_key.h"

#include <cstdint>
#include <functional>
#include <utility>

namespace QuvUtils::Threading {
namespace {

constexpr size_t kPointerDigits = 2 * sizeof(void*);

std::u16string_view TextOrEmpty(const char16_t* text) { return text ? std::u16string_view(text) : std::u16string_view(); }

TaskKey JoinKey(std::u16string_view category, std::u16string_view id) {
  std::u16string key;
  key.reserve(category.size() + 1 + id.size());
  key.append(category).append(1, u':').append(id);
  const size_t hash = HashTaskKey(key);
  return {std::move(key), hash};
}

}  // namespace

size_t HashTaskKey(std::u16string_view text) { return std::hash<std::u16string_view>()(text); }

TaskKey MakeTaskKey(const char16_t* category, const char16_t* id) {
  return JoinKey(TextOrEmpty(category), TextOrEmpty(id));
}

TaskKey MakeTaskKey(const char16_t* category, const void* id) {
  constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";
  char16_t digits[kPointerDigits];
  auto address = reinterpret_cast<uintptr_t>(id);
  for (size_t position = kPointerDigits; position-- > 0; address >>= 4) digits[position] = kHexDigits[address & 0xF];
  return JoinKey(TextOrEmpty(category), std::u16string_view(digits, kPointerDigits));
}

}  // namespace QuvUtils::Threading

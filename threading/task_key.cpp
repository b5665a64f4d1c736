/*
 * Builds task keys by writing the text into storage chosen by Reserve, inside the key or on the
 * heap, and then hashing the stored copy. Both MakeTaskKey forms turn their arguments into text
 * views and leave the joining to the two-part constructor.
 */
#include "threading/task_key.h"

#include <algorithm>
#include <cstdint>
#include <functional>

namespace QuvUtils::Threading {
namespace {

constexpr size_t kPointerDigits = 2 * sizeof(void*);

std::u16string_view TextOrEmpty(const char16_t* text) { return text ? std::u16string_view(text) : std::u16string_view(); }

size_t HashOf(std::u16string_view text) { return std::hash<std::u16string_view>()(text); }

}  // namespace

TaskKey::TaskKey(std::u16string_view text) {
  std::copy(text.begin(), text.end(), Reserve(text.size()));
  m_hash = HashOf(this->text());
}

TaskKey::TaskKey(std::u16string_view category, std::u16string_view id) {
  // Category "net" and id "42" need 3 + 1 + 2 = 6 units.
  char16_t* out = Reserve(category.size() + 1 + id.size());
  out = std::copy(category.begin(), category.end(), out);
  *out++ = u':';
  std::copy(id.begin(), id.end(), out);
  m_hash = HashOf(text());
}

TaskKey::TaskKey(TaskKey&& other) noexcept : m_hash(other.m_hash), m_size(other.m_size), m_heap(std::move(other.m_heap)) {
  // A heap block changes hands with its pointer, but inline text lives in the other object and
  // must be copied.
  if (!m_heap) std::copy_n(other.m_inline, m_size, m_inline);
}

TaskKey& TaskKey::operator=(TaskKey&& other) noexcept {
  if (this == &other) return *this;
  m_size = other.m_size;
  m_hash = other.m_hash;
  // This also frees a block the key held before, even when the new text is inline.
  m_heap = std::move(other.m_heap);
  if (!m_heap) std::copy_n(other.m_inline, m_size, m_inline);
  return *this;
}

char16_t* TaskKey::Reserve(size_t size) {
  m_size = size;
  if (size <= kInlineUnits) return m_inline;
  // The units start out uninitialised, so the constructors must write every one of them.
  m_heap = std::make_unique_for_overwrite<char16_t[]>(size);
  return m_heap.get();
}

TaskKey MakeTaskKey(const char16_t* category, const char16_t* id) { return {TextOrEmpty(category), TextOrEmpty(id)}; }

TaskKey MakeTaskKey(const char16_t* category, const void* id) {
  constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";
  char16_t digits[kPointerDigits];
  auto address = reinterpret_cast<uintptr_t>(id);
  // Digits are filled from the last to the first, four bits at a time. With 8-byte pointers,
  // address 0x1A2B becomes 0000000000001A2B.
  for (size_t position = kPointerDigits; position-- > 0; address >>= 4) digits[position] = kHexDigits[address & 0xF];
  return {TextOrEmpty(category), std::u16string_view(digits, kPointerDigits)};
}

}  // namespace QuvUtils::Threading

// The strings the shell's URL functions build their results in. Each call
// gives them an arena on its stack (UrlArena, set up by Guarded), so that a
// URL of everyday length, up to INTERNET_MAX_URL_LENGTH and beyond, is
// worked on without touching the heap; only what does not fit there comes
// from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace QuvUtils::ShellUrl {

// A stack of bytes: allocations take its top, and the last one given back
// (a string that grew into a larger buffer) is taken back.
class UrlArena {
 public:
  UrlArena() noexcept : m_previous(m_current) { m_current = this; }
  ~UrlArena() { m_current = m_previous; }
  UrlArena(const UrlArena&) = delete;
  UrlArena& operator=(const UrlArena&) = delete;

  static void* Allocate(size_t bytes) {
    if (m_current != nullptr) {
      if (void* place = m_current->Take(bytes)) return place;
    }
    return ::operator new(bytes);
  }

  static void Deallocate(void* place, size_t bytes) noexcept {
    for (UrlArena* arena = m_current; arena != nullptr; arena = arena->m_previous) {
      if (arena->Holds(place)) {
        arena->GiveBack(static_cast<std::byte*>(place), bytes);
        return;
      }
    }
    ::operator delete(place);
  }

 private:
  static constexpr size_t kBytes = 64 * 1024;
  static constexpr size_t kAlignment = alignof(std::max_align_t);

  static constexpr size_t Rounded(size_t bytes) noexcept { return (bytes + kAlignment - 1) / kAlignment * kAlignment; }

  void* Take(size_t bytes) noexcept {
    const size_t needed = Rounded(bytes);
    if (needed > kBytes - m_used) return nullptr;
    void* place = m_storage + m_used;
    m_used += needed;
    return place;
  }
  bool Holds(const void* place) const noexcept {
    const auto* byte = static_cast<const std::byte*>(place);
    return byte >= m_storage && byte < m_storage + kBytes;
  }
  void GiveBack(std::byte* place, size_t bytes) noexcept {
    if (place + Rounded(bytes) == m_storage + m_used) m_used = static_cast<size_t>(place - m_storage);
  }

  // Initial-exec: read without a call, as every allocation asks for it.
  static thread_local UrlArena* m_current __attribute__((tls_model("initial-exec")));
  UrlArena* const m_previous;
  size_t m_used = 0;
  alignas(kAlignment) std::byte m_storage[kBytes];
};

template <typename T>
struct UrlAllocator {
  using value_type = T;
  UrlAllocator() noexcept = default;
  template <typename U>
  UrlAllocator(const UrlAllocator<U>&) noexcept {}  // NOLINT: converting, as allocators are
  T* allocate(size_t count) {
    if (count > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(UrlArena::Allocate(count * sizeof(T)));
  }
  void deallocate(T* place, size_t count) noexcept { UrlArena::Deallocate(place, count * sizeof(T)); }
  template <typename U>
  bool operator==(const UrlAllocator<U>&) const noexcept {
    return true;
  }
};

using UrlString = std::basic_string<char16_t, std::char_traits<char16_t>, UrlAllocator<char16_t>>;
template <typename T>
using UrlVector = std::vector<T, UrlAllocator<T>>;

}  // namespace QuvUtils::ShellUrl

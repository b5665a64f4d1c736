#include "bstr_cache.h"

#include <cstdint>
#include <cstring>

#include "quvutils/platform/com.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUV_BSTR_CACHE_POISONS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(QUV_BSTR_CACHE_POISONS)
#define QUV_BSTR_CACHE_POISONS 1
#endif
#ifdef QUV_BSTR_CACHE_POISONS
#include <sanitizer/asan_interface.h>
#endif

namespace QuvUtils::OleAut {
namespace {

// Blocks are sized in steps of kStep bytes up to kClasses steps; larger
// ones go straight back to the task allocator. A thread keeps at most
// kPerClass blocks of each size, 18 KiB at most.
constexpr size_t kStep = 32;
constexpr uint32_t kClasses = 8;
constexpr uint32_t kPerClass = 16;
// The size word of a block too large to keep.
constexpr uint32_t kUnkept = 0;

// A kept block must not look alive to the address sanitizer: a string used
// after SysFreeString is still reported, and so are bytes past the end of
// a string in a block larger than it.
void MarkUnusable([[maybe_unused]] void* from, [[maybe_unused]] size_t bytes) noexcept {
#ifdef QUV_BSTR_CACHE_POISONS
  __asan_poison_memory_region(from, bytes);
#endif
}

void MarkUsable([[maybe_unused]] void* from, [[maybe_unused]] size_t bytes) noexcept {
#ifdef QUV_BSTR_CACHE_POISONS
  __asan_unpoison_memory_region(from, bytes);
#endif
}

constexpr size_t ClassBytes(uint32_t size_class) noexcept { return size_t{size_class} * kStep; }

// Plain data, so that it stays valid while the thread's other objects are
// destroyed, some of which may still free strings.
struct KeptBlocks {
  void* blocks[kClasses][kPerClass];
  uint32_t counts[kClasses];
  bool drain_registered;
  bool closed;
};
constinit thread_local KeptBlocks t_kept{};

// Frees what the thread kept when the thread ends; strings freed after
// that go straight back to the task allocator.
class Drain {
 public:
  Drain() noexcept { t_kept.drain_registered = true; }
  ~Drain() {
    t_kept.closed = true;
    for (uint32_t c = 0; c < kClasses; ++c) {
      for (uint32_t i = 0; i < t_kept.counts[c]; ++i) {
        MarkUsable(t_kept.blocks[c][i], ClassBytes(c + 1));
        CoTaskMemFree(t_kept.blocks[c][i]);
      }
      t_kept.counts[c] = 0;
    }
  }
  Drain(const Drain&) = delete;
  Drain& operator=(const Drain&) = delete;
};

void RegisterDrain() noexcept {
  static thread_local Drain drain;
  (void)drain;
}

uint32_t ReadSizeWord(const void* block) noexcept {
  uint32_t size_class = 0;
  std::memcpy(&size_class, block, sizeof size_class);
  return size_class;
}

}  // namespace

void* TakeBstrBlock(size_t bytes) noexcept {
  const size_t steps = (bytes + kStep - 1) / kStep;
  if (steps == 0 || steps > kClasses) {
    void* block = CoTaskMemAlloc(bytes);
    if (block != nullptr) std::memcpy(block, &kUnkept, sizeof kUnkept);
    return block;
  }
  const auto size_class = static_cast<uint32_t>(steps);
  KeptBlocks& kept = t_kept;
  void* block = nullptr;
  if (uint32_t& count = kept.counts[size_class - 1]; count != 0) {
    block = kept.blocks[size_class - 1][--count];
    MarkUsable(block, bytes);
  } else {
    block = CoTaskMemAlloc(ClassBytes(size_class));
    if (block == nullptr) return nullptr;
  }
  MarkUnusable(static_cast<char*>(block) + bytes, ClassBytes(size_class) - bytes);
  std::memcpy(block, &size_class, sizeof size_class);
  return block;
}

void GiveBackBstrBlock(void* block) noexcept {
  const uint32_t size_class = ReadSizeWord(block);
  if (size_class == kUnkept || size_class > kClasses) {
    CoTaskMemFree(block);
    return;
  }
  KeptBlocks& kept = t_kept;
  uint32_t& count = kept.counts[size_class - 1];
  if (count == kPerClass || kept.closed) {
    MarkUsable(block, ClassBytes(size_class));
    CoTaskMemFree(block);
    return;
  }
  MarkUnusable(block, ClassBytes(size_class));
  kept.blocks[size_class - 1][count++] = block;
  if (!kept.drain_registered) RegisterDrain();
}

}  // namespace QuvUtils::OleAut

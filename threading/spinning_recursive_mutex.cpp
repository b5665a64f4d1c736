/*
 * Tries the mutex up to 128 times, pausing the processor after each failure, and then blocks in
 * the ordinary lock.
 */
#include "threading/spinning_recursive_mutex.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace QuvUtils::Threading {
namespace {

// About a microsecond of spinning on current processors.
constexpr int kSpinsBeforeBlocking = 128;

inline void PauseSpinning() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

}  // namespace

void SpinningRecursiveMutex::lock() {
  for (int spin = 0; spin < kSpinsBeforeBlocking; ++spin) {
    // A thread that already owns the mutex normally succeeds here at once.
    if (m_mutex.try_lock()) return;
    PauseSpinning();
  }
  m_mutex.lock();
}

}  // namespace QuvUtils::Threading

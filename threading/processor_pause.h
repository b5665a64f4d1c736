// A hint to the processor that the thread is waiting in a loop for another
// thread, which saves power and lets a sibling hardware thread run.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace QuvUtils::Threading {

inline void PauseProcessor() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

}  // namespace QuvUtils::Threading

/*
 * Counts the processors in the calling thread's affinity mask, doubling the mask while the kernel
 * rejects its size, and otherwise falls back on the standard library's count.
 */
#include "threading/processor_count.h"

#include <sched.h>

#include <cerrno>
#include <memory>
#include <thread>

namespace QuvUtils::Threading {
namespace {

// Masks grow until they hold every processor the kernel knows of.
constexpr int kFirstMaskProcessors = 1024;
constexpr int kLastMaskProcessors = 1 << 20;

struct CpuSetDeleter {
  void operator()(cpu_set_t* set) const { CPU_FREE(set); }
};

}  // namespace

unsigned AvailableProcessorCount() {
  for (int processors = kFirstMaskProcessors; processors <= kLastMaskProcessors; processors *= 2) {
    std::unique_ptr<cpu_set_t, CpuSetDeleter> mask(CPU_ALLOC(processors));
    if (!mask) break;
    const size_t size = CPU_ALLOC_SIZE(processors);
    CPU_ZERO_S(size, mask.get());
    if (::sched_getaffinity(0, size, mask.get()) == 0) {
      const int count = CPU_COUNT_S(size, mask.get());
      return count > 0 ? static_cast<unsigned>(count) : 1;
    }
    // EINVAL means that the mask is too small for the kernel; a larger one would not cure other
    // errors.
    if (errno != EINVAL) break;
  }
  const unsigned reported = std::thread::hardware_concurrency();
  // The library reports 0 when it cannot tell.
  return reported > 0 ? reported : 1;
}

}  // namespace QuvUtils::Threading

// How many processors this process may run on.
#pragma once

namespace QuvUtils::Threading {

// The processors in the calling thread's affinity mask, at least 1.
unsigned AvailableProcessorCount();

}  // namespace QuvUtils::Threading

// Blocks of freed strings kept for the next strings of the same size, as
// the platform's automation layer keeps them: a string read, used and freed
// over and over costs no trip to the task allocator.
#pragma once

#include <cstddef>

namespace QuvUtils::OleAut {

// A task-allocator block of at least `bytes` bytes whose first 4 bytes say
// how big it really is; null when memory runs out.
void* TakeBstrBlock(size_t bytes) noexcept;

// Keeps a block from TakeBstrBlock for a later string of this thread, or
// gives it back to the task allocator.
void GiveBackBstrBlock(void* block) noexcept;

}  // namespace QuvUtils::OleAut

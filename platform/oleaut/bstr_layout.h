// Where a BSTR's parts sit in its block: the block starts 8 bytes before the
// characters (4 bytes the platform leaves to itself, here the block cache's
// size word, then the 32-bit byte count), so that the characters are as
// aligned as the block itself; two zero bytes follow the counted bytes.
#pragma once

#include <cstring>

#include "quvutils/platform/oleaut.h"

namespace QuvUtils::OleAut {

inline constexpr size_t kBstrHeaderBytes = 8;
inline constexpr size_t kBstrTerminatorBytes = 2;

// The largest byte count whose block still has a 32-bit size, as on the
// platform, where the block size is a 32-bit quantity.
inline constexpr uint64_t kBstrMaxBytes = 0xFFFFFFFFull - kBstrHeaderBytes - kBstrTerminatorBytes;

inline void* BstrBlock(BSTR text) noexcept { return reinterpret_cast<char*>(text) - kBstrHeaderBytes; }

inline UINT BstrByteCount(BSTR text) noexcept {
  UINT count = 0;
  std::memcpy(&count, reinterpret_cast<const char*>(text) - sizeof count, sizeof count);
  return count;
}

// A new string of `bytes` bytes copied from `source` (zeros when it is
// null), terminated; null when the count is too large or memory runs out.
BSTR AllocateBstr(uint64_t bytes, const void* source = nullptr) noexcept;

}  // namespace QuvUtils::OleAut

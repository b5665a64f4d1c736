/*
 * Allocates, resizes, measures and frees BSTRs, which are text with its byte count in front and a
 * zero terminator behind. The allocating calls turn their lengths into bytes and meet in
 * AllocateBstr, which takes a block from the cache and returns a pointer to the text inside it.
 * SysFreeString gets from that pointer back to the block. The re-allocating calls build the new
 * string before they free the old one, so a failed allocation leaves the old string in place.
 */
#include <algorithm>
#include <cstring>

#include "bstr_cache.h"
#include "bstr_layout.h"
#include "quvutils/platform/oleaut.h"

namespace QuvUtils::OleAut {

BSTR AllocateBstr(uint64_t bytes, const void* source) noexcept {
  // Tested in 64 bits: 0x80000000 characters of two bytes are 0x100000000 bytes, which the cast
  // below would cut to 0.
  if (bytes > kBstrMaxBytes) return nullptr;
  const auto count = static_cast<UINT>(bytes);
  // The first 4 bytes of the header belong to the block cache.
  auto* block = static_cast<char*>(TakeBstrBlock(kBstrHeaderBytes + count + kBstrTerminatorBytes));
  if (block == nullptr) return nullptr;
  // The count goes right before the text and leaves out the terminator, so "abc" stores 6.
  std::memcpy(block + kBstrHeaderBytes - sizeof count, &count, sizeof count);
  char* text = block + kBstrHeaderBytes;
  if (count != 0) {
    if (source != nullptr) {
      std::memcpy(text, source, count);
    } else {
      std::memset(text, 0, count);
    }
  }
  // Written as two single bytes because the count may be odd, as SysAllocStringByteLen allows.
  text[count] = 0;
  text[count + 1] = 0;
  return reinterpret_cast<BSTR>(text);
}

}  // namespace QuvUtils::OleAut

namespace {

using QuvUtils::OleAut::AllocateBstr;
using QuvUtils::OleAut::BstrByteCount;

size_t TextLength(const OLECHAR* text) noexcept {
  size_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

}  // namespace

BSTR SysAllocString(const OLECHAR* psz) noexcept {
  if (psz == nullptr) return nullptr;
  return AllocateBstr(uint64_t{TextLength(psz)} * sizeof(OLECHAR), psz);
}

// Copies exactly ui characters, zeros among them included; a null strIn gives a string filled with
// zeros.
BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) noexcept {
  return AllocateBstr(uint64_t{ui} * sizeof(OLECHAR), strIn);
}

BSTR SysAllocStringByteLen(LPCSTR psz, UINT len) noexcept { return AllocateBstr(len, psz); }

INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz) noexcept {
  if (pbstr == nullptr) return FALSE;
  // The source may lie inside the old string: copy before freeing.
  BSTR replacement = nullptr;
  // A null source is no error: the old string is freed, *pbstr becomes null and the answer is
  // TRUE.
  if (psz != nullptr) {
    replacement = SysAllocString(psz);
    if (replacement == nullptr) return FALSE;
  }
  SysFreeString(*pbstr);
  *pbstr = replacement;
  return TRUE;
}

INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) noexcept {
  if (pbstr == nullptr) return FALSE;
  BSTR replacement = nullptr;
  if (psz != nullptr) {
    replacement = SysAllocStringLen(psz, len);
  } else {
    // No source: the old characters are kept as far as they reach, as a
    // re-allocation would; what lies beyond them is zero.
    replacement = AllocateBstr(uint64_t{len} * sizeof(OLECHAR));
    if (replacement != nullptr && *pbstr != nullptr) {
      // For an old "hello" of 10 bytes, a len of 3 keeps 6 bytes, and a len of 8 keeps 10 and
      // leaves 6 zero bytes after them.
      const size_t kept = std::min<size_t>(BstrByteCount(*pbstr), size_t{len} * sizeof(OLECHAR));
      std::memcpy(replacement, *pbstr, kept);
    }
  }
  if (replacement == nullptr) return FALSE;
  SysFreeString(*pbstr);
  *pbstr = replacement;
  return TRUE;
}

void SysFreeString(BSTR bstrString) noexcept {
  if (bstrString != nullptr) QuvUtils::OleAut::GiveBackBstrBlock(QuvUtils::OleAut::BstrBlock(bstrString));
}

// An odd byte count is rounded down to whole characters: 5 bytes give 2.
UINT SysStringLen(BSTR pbstr) noexcept { return pbstr == nullptr ? 0 : BstrByteCount(pbstr) / sizeof(OLECHAR); }

UINT SysStringByteLen(BSTR bstr) noexcept { return bstr == nullptr ? 0 : BstrByteCount(bstr); }

#include <algorithm>
#include <cstring>

#include "bstr_layout.h"
#include "quvutils/platform/oleaut.h"

namespace QuvOleAut {

BSTR AllocateBstr(uint64_t bytes) noexcept {
  if (bytes > kBstrMaxBytes) return nullptr;
  const size_t block_size = kBstrHeaderBytes + static_cast<size_t>(bytes) + kBstrTerminatorBytes;
  auto* block = static_cast<char*>(CoTaskMemAlloc(block_size));
  if (block == nullptr) return nullptr;
  std::memset(block, 0, block_size);
  const auto count = static_cast<UINT>(bytes);
  std::memcpy(block + kBstrHeaderBytes - sizeof count, &count, sizeof count);
  return reinterpret_cast<BSTR>(block + kBstrHeaderBytes);
}

}  // namespace QuvOleAut

namespace {

using QuvOleAut::AllocateBstr;
using QuvOleAut::BstrByteCount;

size_t TextLength(const OLECHAR* text) noexcept {
  size_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

// A copy of `bytes` bytes from `source` (zeros when null).
BSTR CopyBytes(const void* source, uint64_t bytes) noexcept {
  BSTR copy = AllocateBstr(bytes);
  if (copy != nullptr && source != nullptr && bytes != 0) std::memcpy(copy, source, static_cast<size_t>(bytes));
  return copy;
}

}  // namespace

BSTR SysAllocString(const OLECHAR* psz) noexcept {
  if (psz == nullptr) return nullptr;
  return CopyBytes(psz, uint64_t{TextLength(psz)} * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) noexcept {
  return CopyBytes(strIn, uint64_t{ui} * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(LPCSTR psz, UINT len) noexcept { return CopyBytes(psz, len); }

INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz) noexcept {
  if (pbstr == nullptr) return FALSE;
  // The source may lie inside the old string: copy before freeing.
  BSTR replacement = nullptr;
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
  if (bstrString != nullptr) CoTaskMemFree(QuvOleAut::BstrBlock(bstrString));
}

UINT SysStringLen(BSTR pbstr) noexcept { return pbstr == nullptr ? 0 : BstrByteCount(pbstr) / sizeof(OLECHAR); }

UINT SysStringByteLen(BSTR bstr) noexcept { return bstr == nullptr ? 0 : BstrByteCount(bstr); }

#include "quvutils/platform/com.h"

#include <cstdlib>

// The task allocator is the C heap: malloc and free already pair, accept
// a null block and are thread-safe, which is all COM promises.
void* CoTaskMemAlloc(SIZE_T cb) noexcept { return std::malloc(cb == 0 ? 1 : cb); }

void* CoTaskMemRealloc(void* pv, SIZE_T cb) noexcept {
  if (cb == 0) {
    std::free(pv);
    return nullptr;
  }
  return std::realloc(pv, cb);
}

void CoTaskMemFree(void* pv) noexcept { std::free(pv); }

HRESULT SHStrDupW(LPCWSTR source, LPWSTR* destination) noexcept {
  if (destination == nullptr) return E_INVALIDARG;
  *destination = nullptr;
  if (source == nullptr) return E_INVALIDARG;
  size_t length = 0;
  while (source[length] != 0) ++length;
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((length + 1) * sizeof(WCHAR)));
  if (copy == nullptr) return E_OUTOFMEMORY;
  std::memcpy(copy, source, (length + 1) * sizeof(WCHAR));
  *destination = copy;
  return S_OK;
}

// Numbers as text, as OLE Automation writes them.
#include <charconv>
#include <cmath>

#include "quvutils/platform/oleaut.h"

namespace {

// The platform's run-time spellings of the values without digits.
const char* SpecialText(double value) noexcept {
  if (std::isnan(value)) return std::signbit(value) ? "-NAN(IND)" : "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  return nullptr;
}

BSTR Widen(const char* text, size_t length) noexcept {
  BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(length));
  if (out == nullptr) return nullptr;
  for (size_t i = 0; i < length; ++i) out[i] = static_cast<OLECHAR>(text[i]);
  return out;
}

}  // namespace

HRESULT VarBstrFromR8(DOUBLE dblIn, LCID /*lcid*/, ULONG /*dwFlags*/, BSTR* pbstrOut) noexcept {
  if (pbstrOut == nullptr) return E_INVALIDARG;
  char text[32];
  size_t length = 0;
  if (const char* special = SpecialText(dblIn)) {
    for (; special[length] != 0; ++length) text[length] = special[length];
  } else {
    // 15 significant digits in the shorter of plain and exponent notation
    // (plain for decimal exponents -4..14), trailing zeros dropped, in the
    // invariant form whatever the process's locale: printf's %.15G.
    if (dblIn == 0) dblIn = 0;  // -0 reads "0"
    const auto result = std::to_chars(text, text + sizeof text, dblIn, std::chars_format::general, 15);
    length = static_cast<size_t>(result.ptr - text);
    for (size_t i = 0; i < length; ++i)
      if (text[i] == 'e') text[i] = 'E';
  }
  *pbstrOut = Widen(text, length);
  return *pbstrOut == nullptr ? E_OUTOFMEMORY : S_OK;
}

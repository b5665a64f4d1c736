// Variants as quv shows and takes them: type names (the VT_ name without
// its prefix, in lower case), a readable rendering of values and arrays,
// and values parsed from TYPE:VALUE arguments.
#pragma once

#include <string>
#include <string_view>

#include "quvutils/platform/oleaut.h"

namespace quv {

// "i4", "bstr", "array of r8", "ref to i2", or the number for a type with
// no name.
std::string VariantTypeName(VARTYPE type);

// The value after its type name: "i4 5", "bstr \"ab\"", "date 2026-12-25
// 10:30:00"; an array as a header line and one line per element, in the
// order of the stream (the last index varying fastest), indented by
// `indent` spaces. Bounds and indices are shown in the order
// SafeArrayCreate and SafeArrayGetElement take them.
std::string RenderVariant(const VARIANT& value, unsigned indent = 2);

// Fills `value` (initialized, empty) from a type name and a text:
// i1 i2 i4 i8 ui1 ui2 ui4 ui8 int uint (decimal, or 0x hex), r4 r8, cy
// (decimal with up to four digits after the point), date
// (YYYY-MM-DD[THH:MM:SS]), bool (true or false), error (a number), bstr
// (any text), empty and null (no text). Throws UsageError naming what is
// wrong.
void ParseVariant(std::string_view type, std::string_view text, VARIANT& value);

// What a failed VariantStream::Read means for the data.
std::string DescribeReadFailure(HRESULT hr);

}  // namespace quv

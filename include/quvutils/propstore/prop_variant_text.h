// The text encoding of property values: a PROPVARIANT as a triple of a type
// name, a vector flag and a value text, and back. The triple is an external
// format that applications keep in their documents and settings.
//
// Type names (read case-sensitively) and the tags they stand for:
//   "char" VT_I1, "byte" VT_UI1, "short" VT_I2, "ushort" VT_UI2,
//   "int" VT_I4 (written also for VT_INT), "uint" VT_UI4 (also VT_UINT),
//   "int64" VT_I8, "uint64" VT_UI8, "bool" VT_BOOL, "float" VT_R4,
//   "double" VT_R8, "bstr" VT_BSTR, "cstr" VT_LPSTR, "string" VT_LPWSTR,
//   each also as a counted vector (the flag), and "binary" for every other
//   value: the serialized property value (code page 1200) in base64, lines
//   of 64 characters each ended by CR LF.
//
// Value texts:
// - Integers in decimal, no sign for positive numbers, no leading zeros;
//   "uint64" writes the 64 bits as a signed number (all bits set is "-1").
// - Booleans "true" (any non-zero value) or "false".
// - Floating-point numbers ("float" widened to double first) as the shortest
//   text that reads back to the same double, with '.' and an 'e' exponent
//   where that is shorter ("0.1", "1e+20", "-2.5e-07"); infinities and NaN
//   as "INF", "-INF" and "NAN". (The original prints the platform's
//   15-digit conversion, with a fixed-notation fallback; this conversion
//   loses no digit and cannot fail, so no fallback exists.)
// - Strings as their characters up to the terminating zero; "cstr" converted
//   from the thread's ANSI code page. A null string gives the empty text.
// - A vector: the element texts joined by ';', each with '\' written before
//   every '\' and ';' it holds. No elements give the empty text.
//
// Reading:
// - Integers: leading white space skipped, an optional sign, the digits up
//   to the first other character; the rest is ignored and a text without
//   digits reads as 0. Values beyond the 32-bit ("char" to "int") or 64-bit
//   ("uint", "int64", "uint64") range saturate to its limit; then "char" and
//   "byte" keep the low 8 bits, "short" and "ushort" the low 16, and "uint"
//   reads anything above 4294967295 (taken as unsigned 64-bit, so also any
//   negative number) as 0.
// - Floating-point numbers: leading white space, an optional sign, digits
//   with an optional '.' and fraction, an optional exponent ('e' or 'E', an
//   optional sign, digits); the rest is ignored, no number reads as 0, a
//   value beyond the double range as an infinity and one below it as 0.
//   The platform's own forms ("1E+20", "0.333333333333333") read as they
//   should, and so do "INF", "INFINITY" and "NAN" in any case, with a sign.
// - White space: tab, line feed, vertical tab, form feed, carriage return,
//   space, U+0085, U+00A0 and the other Unicode space separators (U+1680,
//   U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
// - "bool": -1 for exactly "true", 0 for anything else.
// - "bstr": a BSTR of the text up to its first zero character; "string": a
//   task-memory copy; "cstr": the text converted to the thread's ANSI code
//   page, in a block as long as the conversion needs.
// - Vector texts are cut at ';' with '\' taking the next character
//   literally; a ';' at the very end starts no further element, so
//   trailing empty elements do not survive a round trip. Escapes are undone
//   only in vectors.
// - "binary": the base64 text must decode whole to at least one byte (no
//   header, nothing skipped), and the bytes must hold one serialized
//   property value, read without going beyond them.
#pragma once

#include <string>

#include "quvutils/export.h"
#include "quvutils/platform/propvariant.h"

namespace QuvUtils {

// True when the triple was made. Fails only on the "binary" route, when the
// value cannot be serialized (an interface, a by-reference value, ...) or
// the base64 text cannot be made; the outputs then mean nothing.
QUVUTILS_API bool SerializePropVariant(const PROPVARIANT& value, std::u16string& type_name, bool& vector,
                                       std::u16string& value_text);

// True when the value was made. The value is overwritten, not cleared
// first: pass an empty one, and clear it with PropVariantClear. False, with
// the value as it was, for an unknown type name, a vector whose element
// array cannot be allocated, and "binary" text that does not decode to one
// serialized value. A string that cannot be allocated leaves a null pointer
// and is not a failure; nor are texts that are not numbers (they read as 0).
QUVUTILS_API bool DeserializePropVariant(const std::u16string& type_name, bool vector,
                                         const std::u16string& value_text, PROPVARIANT& value);

}  // namespace QuvUtils

// Turning a list of strings into one delimited string and back.
#pragma once

#include <string>
#include <vector>

#include "quvutils/export.h"

namespace QuvUtils::String {

// The items in order with `separator` between each pair of neighbours,
// empty items included; nothing is quoted, escaped or trimmed. A null
// separator is the empty one.
QUVUTILS_API std::u16string Join(const std::vector<std::u16string>& items, const char16_t* separator);

// The non-empty runs of `text` between delimiters. `delimiters` is a set of
// characters, each of which separates, never a string matched as a whole;
// a run of several delimiters is one separation and delimiters at either
// end produce nothing, so no token is empty. Tokens are not trimmed. A null
// text gives no token; with a null or empty set the whole text is the only
// token (none for an empty text). Split does not undo a Join of a vector
// that holds empty items or items containing a delimiter.
QUVUTILS_API std::vector<std::u16string> Split(const char16_t* text, const char16_t* delimiters);

}  // namespace QuvUtils::String

// The "binary" route of the text encoding: a value as the base64 of its
// serialized property value (code page 1200), and back.
#pragma once

#include <string>

#include "quvutils/platform/propvariant.h"

namespace QuvUtils::PropText {

bool WriteBinaryText(const PROPVARIANT& value, std::u16string& text);
// The value is written only on success.
bool ReadBinaryText(const std::u16string& text, PROPVARIANT& value);

}  // namespace QuvUtils::PropText

// Property values for quv propvar: made from command-line texts, and shown
// with their type.
#pragma once

#include <string>
#include <vector>

#include "cli.h"
#include "quvutils/platform/propvariant.h"

namespace quv {

// A PROPVARIANT that clears itself.
class PropValue {
 public:
  PropValue() noexcept { PropVariantInit(&m_value); }
  ~PropValue() { PropVariantClear(&m_value); }
  PropValue(const PropValue&) = delete;
  PropValue& operator=(const PropValue&) = delete;

  PROPVARIANT& get() noexcept { return m_value; }
  const PROPVARIANT& get() const noexcept { return m_value; }

 private:
  PROPVARIANT m_value;
};

// The type names quv takes: the VT_ name in lower case without its prefix.
std::string PropTypeNames();

// Fills `value` from the texts: one for a scalar, any number for a vector.
// Throws UsageError for an unknown type or a text that does not fit it.
void BuildPropValue(const std::string& type, const std::vector<std::string>& texts, bool vector, PROPVARIANT& value);

// "VT_VECTOR|VT_LPWSTR (0x101f)".
std::string PropTypeName(VARTYPE vt);

// Lines that show the value: its type, then its value or its elements.
std::vector<std::string> RenderPropValue(const PROPVARIANT& value);

}  // namespace quv

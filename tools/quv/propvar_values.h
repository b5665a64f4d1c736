// Property values for quv propvar: made from command-line texts, and shown
// with their type.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli.h"
#include "quvutils/platform/propvariant.h"

namespace quv {

class Json;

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

// "VT_VECTOR|VT_LPWSTR".
std::string PropTypeName(VARTYPE vt);

// What quv shows of a value: its type, and its value (a scalar), or its
// elements (a vector, or an array with its bounds in the stored order).
struct PropDescription {
  VARTYPE vt = VT_EMPTY;
  std::string type;
  std::optional<std::string> value;
  std::optional<std::vector<std::string>> elements;
  std::optional<std::vector<SAFEARRAYBOUND>> bounds;
};

PropDescription DescribePropValue(const PROPVARIANT& value);

// Lines that show the description: "type", then "value", or "count" (or
// "bounds") and one line per element.
std::vector<std::string> RenderPropValue(const PropDescription& description);

// The description as the fields of a JSON object, every key present: vt,
// type, value, elements, bounds (null where the value has none).
void WritePropDescription(Json& out, const PropDescription& description);

}  // namespace quv

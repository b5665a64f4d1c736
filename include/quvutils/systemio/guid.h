// A GUID as a value: parses and prints the standard 36-character text form
// (8-4-4-4-12 hexadecimal digits) and makes new random GUIDs.
#pragma once

#include <compare>
#include <string>

#include "quvutils/export.h"
#include "quvutils/platform/com.h"

namespace QuvUtils {

class QUVUTILS_API Guid {
 public:
  // The nil GUID.
  constexpr Guid() noexcept = default;
  constexpr Guid(const GUID& value) noexcept : m_value(value) {}  // NOLINT: a Guid is a GUID
  // The parsed text, or nil when it does not parse (see FromString).
  explicit Guid(const char16_t* text);

  // Replaces the value by the parsed text and tells whether it parsed; on
  // failure the value is nil. Braces at either end are dropped, however
  // many ('{...}', '{...', '...}'); braces inside, a missing hyphen or a
  // wrong length do not parse. Digits may be of either case. A null text
  // counts as empty, which does not parse.
  bool FromString(const char16_t* text);

  // The 36-character form in lower case, without braces.
  std::u16string ToString() const;

  // A new random GUID (version 4).
  static Guid Generate();

  constexpr const GUID& Value() const noexcept { return m_value; }
  constexpr operator const GUID&() const noexcept { return m_value; }  // NOLINT: as above
  constexpr bool IsNil() const noexcept { return m_value == GUID_NULL; }

  friend constexpr bool operator==(const Guid&, const Guid&) noexcept = default;
  friend constexpr std::strong_ordering operator<=>(const Guid& a, const Guid& b) noexcept {
    return a.m_value <=> b.m_value;
  }

 private:
  GUID m_value = GUID_NULL;
};

static_assert(sizeof(Guid) == sizeof(GUID), "a Guid holds exactly one GUID and nothing else");

}  // namespace QuvUtils

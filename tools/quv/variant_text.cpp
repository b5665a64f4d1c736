/*
 * Converts variants to display text and parses typed text into variants. RenderVariant hands a
 * value to RenderInto, which sends arrays to RenderArray and the rest to RenderScalar; elements
 * that are variants go back through RenderInto, so nested arrays recurse with a deeper indent.
 * ParseVariant picks a parser by type name and reports bad input by throwing, setting the
 * variant's type only once the value has been accepted. Rendering and parsing dates share
 * CivilFromDays, the parser using it to check its own result. No state is kept between calls.
 */
#include "variant_text.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "cli.h"
#include "quvutils/systemio/guid.h"

namespace quv {
namespace {

// "prefix" + text, built by appending: GCC 12 warns falsely (-Wrestrict)
// about a literal added to a temporary string.
std::string Prefixed(const char* prefix, const std::string& text) {
  std::string out(prefix);
  out += text;
  return out;
}

struct TypeName {
  VARTYPE type;
  const char* name;
};

// Variant, record and decimal are listed although RenderScalar does not print their values,
// because array headers and the "(not shown)" text still need the names.
constexpr TypeName kTypeNames[] = {
    {VT_EMPTY, "empty"}, {VT_NULL, "null"},   {VT_I2, "i2"},           {VT_I4, "i4"},     {VT_R4, "r4"},
    {VT_R8, "r8"},       {VT_CY, "cy"},       {VT_DATE, "date"},       {VT_BSTR, "bstr"}, {VT_DISPATCH, "dispatch"},
    {VT_ERROR, "error"}, {VT_BOOL, "bool"},   {VT_VARIANT, "variant"}, {VT_UNKNOWN, "unknown"},
    {VT_DECIMAL, "decimal"}, {VT_I1, "i1"},   {VT_UI1, "ui1"},         {VT_UI2, "ui2"},   {VT_UI4, "ui4"},
    {VT_I8, "i8"},       {VT_UI8, "ui8"},     {VT_INT, "int"},         {VT_UINT, "uint"}, {VT_RECORD, "record"},
};

// OLE dates count days from 1899-12-30; the fraction is the time of day,
// also for days before that (-1.25 is 1899-12-29 06:00).
constexpr int64_t kDaysFrom1970To1899 = -25569;

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
  // Years are counted from March here, which puts the leap day at the end of the year. January and
  // February therefore belong to the year before: 1970-01-01 is handled as month 10 of 1969.
  year -= month <= 2;
  // Integer division truncates toward zero, so a negative year is lowered by 399 first to round
  // down. Year -1 gives era -1 and year_of_era 399; without this the unsigned value would wrap.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  // For months numbered from March as 0, (153 * m + 2) / 5 is the number of days before month m:
  // 0, 31, 61, 92 and so on.
  const unsigned day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // An era of 400 years has 146097 days, and 719468 moves day 0 from 0000-03-01 to 1970-01-01. For
  // 1970-01-01 itself: 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<int64_t>(day_of_era) - 719468;
}

void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
  days += 719468;
  // Rounds down as DaysFromCivil does, so that day_of_era stays within 0 to 146096 for days before
  // the epoch too.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto day_of_era = static_cast<unsigned>(days - era * 146097);
  // Takes the leap days out before dividing by 365. The last term matters only for day 146096, the
  // final day of an era: it keeps the result at 399 where it would otherwise be 400.
  const unsigned year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Reverses the month formula of DaysFromCivil: day_of_year 306 gives mp 10 and day 1, which the
  // next lines turn into January 1.
  const unsigned mp = (5 * day_of_year + 2) / 153;
  day = day_of_year - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  // January and February get back the year that counting from March took from them.
  year = static_cast<int64_t>(year_of_era) + era * 400 + (month <= 2);
}

std::string RenderDate(DATE date) {
  // Must precede the conversions to int64_t below, which are undefined for NaN, infinities and
  // huge values. Day 2958465 is 9999-12-31, and the fraction .99999 still rounds to 23:59:59, so
  // no accepted date reaches the year 10000.
  if (!std::isfinite(date) || std::fabs(date) > 2958465.99999) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g (out of range)", date);
    return text;
  }
  const double whole = std::trunc(date);
  // The fraction is taken without its sign: -1.25 gives day -1 and 0.25 * 86400 = 21600 seconds,
  // which is 06:00. Rounding instead of truncating keeps a time stored as a hair less than a full
  // second from showing one second early.
  const auto seconds = static_cast<int64_t>(std::llround(std::fabs(date - whole) * 86400.0));
  int64_t days = static_cast<int64_t>(whole);
  int64_t second_of_day = seconds;
  if (second_of_day >= 86400) {  // rounding reached the next day
    second_of_day -= 86400;
    days += date < 0 ? -1 : 1;
  }
  int64_t year = 0;
  unsigned month = 0;
  unsigned day = 0;
  CivilFromDays(days + kDaysFrom1970To1899, year, month, day);
  char text[48];
  std::snprintf(text, sizeof text, "%04" PRId64 "-%02u-%02u %02d:%02d:%02d", year, month, day,
                static_cast<int>(second_of_day / 3600), static_cast<int>(second_of_day / 60 % 60),
                static_cast<int>(second_of_day % 60));
  return text;
}

std::string RenderCurrency(int64_t units) {
  const bool negative = units < 0;
  // Negating in unsigned arithmetic also works for the lowest int64_t, whose magnitude no int64_t
  // can hold.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  char text[32];
  // A unit is a ten-thousandth. The sign is printed on its own because the whole part may be 0: -5
  // units become "-0.0005".
  std::snprintf(text, sizeof text, "%s%" PRIu64 ".%04" PRIu64, negative ? "-" : "", magnitude / 10000, magnitude % 10000);
  return text;
}

// A text in double quotes: quotes and backslashes escaped, control
// characters and lone surrogate halves as \uXXXX.
std::string Quoted(const OLECHAR* text, UINT length) {
  std::string out = "\"";
  std::u16string run;
  for (UINT i = 0; i < length; ++i) {
    const char16_t unit = text[i];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    // A proper surrogate pair goes into `run` together, since ToUtf8 needs both halves to form one
    // character. A high half at the very end of the text fails the length test and is escaped.
    if (high && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      run += unit;
      run += text[++i];
    } else if (unit < 0x20 || unit == 0x7F || high || low) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(unit));
      // The pending run is written first to keep the text in order. Zero units are escaped here
      // too, so the result can be printed as a C string without being cut short.
      out += ToUtf8(run) + escape;
      run.clear();
    } else {
      if (unit == u'"' || unit == u'\\') run += u'\\';
      run += unit;
    }
  }
  return out + ToUtf8(run) + "\"";
}

std::string RenderObject(const char* name, IUnknown* object) {
  return std::string(name) + (object ? " (an object)" : " (absent)");
}

std::string RenderScalar(VARTYPE type, const void* data) {
  char text[64] = {};
  // The type comes as a separate argument because RenderArray passes a temporary VARIANT whose own
  // vt stays empty; do not switch on value.vt here.
  const auto& value = *static_cast<const VARIANT*>(data);
  switch (type) {
    case VT_EMPTY: return "empty";
    case VT_NULL: return "null";
    case VT_I1: std::snprintf(text, sizeof text, "i1 %d", value.cVal); break;
    case VT_UI1: std::snprintf(text, sizeof text, "ui1 %u", value.bVal); break;
    case VT_I2: std::snprintf(text, sizeof text, "i2 %d", value.iVal); break;
    case VT_UI2: std::snprintf(text, sizeof text, "ui2 %u", value.uiVal); break;
    case VT_I4: std::snprintf(text, sizeof text, "i4 %d", value.lVal); break;
    case VT_UI4: std::snprintf(text, sizeof text, "ui4 %u", value.ulVal); break;
    case VT_INT: std::snprintf(text, sizeof text, "int %d", value.intVal); break;
    case VT_UINT: std::snprintf(text, sizeof text, "uint %u", value.uintVal); break;
    case VT_I8: std::snprintf(text, sizeof text, "i8 %" PRId64, value.llVal); break;
    case VT_UI8: std::snprintf(text, sizeof text, "ui8 %" PRIu64, value.ullVal); break;
    case VT_R4: std::snprintf(text, sizeof text, "r4 %.9g", static_cast<double>(value.fltVal)); break;
    case VT_R8: std::snprintf(text, sizeof text, "r8 %.17g", value.dblVal); break;
    case VT_ERROR: std::snprintf(text, sizeof text, "error 0x%08X", static_cast<unsigned>(value.scode)); break;
    case VT_BOOL:
      // Any other non-zero value counts as true but shows its bits: a stored 1 prints as "bool
      // true (stored as 0x0001)".
      if (value.boolVal == VARIANT_FALSE) return "bool false";
      if (value.boolVal == VARIANT_TRUE) return "bool true";
      std::snprintf(text, sizeof text, "bool true (stored as 0x%04X)", static_cast<unsigned>(value.uiVal));
      break;
    case VT_CY: return Prefixed("cy ", RenderCurrency(value.cyVal.int64));
    case VT_DATE: return Prefixed("date ", RenderDate(value.date));
    // SysStringLen gives 0 for a null BSTR, so a missing string shows as "" and the pointer is
    // never read. For others the length includes embedded zeros.
    case VT_BSTR: return Prefixed("bstr ", Quoted(value.bstrVal, SysStringLen(value.bstrVal)));
    case VT_UNKNOWN: return RenderObject("unknown", value.punkVal);
    case VT_DISPATCH: return RenderObject("dispatch", value.pdispVal);
    // Decimals and records end here, and so do references to single values: their VT_BYREF bit
    // keeps them from matching a case, so the pointer is not followed.
    default: return VariantTypeName(type) + " (not shown)";
  }
  return text;
}

void RenderArray(const VARIANT& value, unsigned indent, std::string& out);

void RenderInto(const VARIANT& value, unsigned indent, std::string& out) {
  if (value.vt & VT_ARRAY) {
    RenderArray(value, indent, out);
  } else {
    out += RenderScalar(value.vt, &value);
  }
}

void RenderArray(const VARIANT& value, unsigned indent, std::string& out) {
  const auto element_type = static_cast<VARTYPE>(value.vt & VT_TYPEMASK);
  // An array by reference is one pointer further away. A null at either level is shown as
  // "(none)".
  SAFEARRAY* array = (value.vt & VT_BYREF) ? (value.pparray ? *value.pparray : nullptr) : value.parray;
  out += "array of ";
  out += VariantTypeName(element_type);
  if (!array) {
    out += " (none)";
    return;
  }
  const USHORT dimensions = array->cDims;
  // Starts the product at 1, except for an array without dimensions, which has no elements.
  uint64_t elements = dimensions ? 1 : 0;
  out += ", bounds";
  // Bounds and indices in the order SafeArrayCreate and SafeArrayGetElement
  // take them, which is the reverse of the descriptor's (and the stream's).
  for (USHORT dimension = 0; dimension < dimensions; ++dimension) {
    const SAFEARRAYBOUND& bound = array->rgsabound[dimensions - 1u - dimension];
    out += dimension ? " x " : " ";
    out += std::to_string(bound.lLbound);
    out += "..";
    // Computed in 64 bits because the sum can pass the range of a LONG. A dimension without
    // elements that starts at 0 shows as "0..-1".
    out += std::to_string(static_cast<int64_t>(bound.lLbound) + bound.cElements - 1);
    elements *= bound.cElements;
  }
  out += ", " + std::to_string(elements) + (elements == 1 ? " element" : " elements");
  if (elements == 0) return;

  // The stream's order: the descriptor's first bound entry, which is the
  // last index, varies fastest.
  std::vector<LONG> indices(dimensions);
  // `steps` follows the bound entries and `indices` the printed order, so the two run in opposite
  // directions. With entries of 3 and 2 elements from 0, the header says "0..1 x 0..2" and the
  // lines go [0,0], [0,1], [0,2], [1,0] and so on.
  std::vector<uint32_t> steps(dimensions, 0);
  for (USHORT entry = 0; entry < dimensions; ++entry)
    indices[dimensions - 1u - entry] = array->rgsabound[entry].lLbound;
  const std::string margin(indent, ' ');
  for (;;) {
    out += "\n" + margin + "[";
    for (USHORT dimension = 0; dimension < dimensions; ++dimension) {
      out += dimension ? "," : "";
      out += std::to_string(indices[dimension]);
    }
    out += "] ";
    void* element = nullptr;
    // A failure only marks this line; the walk goes on with the next element.
    if (FAILED(SafeArrayPtrOfIndex(array, indices.data(), &element))) {
      out += "(cannot be reached)";
    } else if (element_type == VT_VARIANT) {
      RenderInto(*static_cast<const VARIANT*>(element), indent + 2, out);
    } else {
      // Elements other than variants are bare values, so they are copied into a VARIANT for
      // RenderScalar. At most 8 bytes are taken; a decimal is cut, but its value is not printed
      // anyway. The view only borrows a string or object pointer and must not be cleared, which
      // would release what the array owns.
      VARIANT view;
      VariantInit(&view);
      std::memcpy(&view.llVal, element, array->cbElements < sizeof view.llVal ? array->cbElements : sizeof view.llVal);
      out += RenderScalar(element_type, &view);
    }
    // Counts like an odometer: the first entry with room left moves on by one and stops the loop,
    // while entries already at their end go back to the lower bound.
    USHORT entry = 0;
    for (; entry < dimensions; ++entry) {
      const SAFEARRAYBOUND& bound = array->rgsabound[entry];
      if (steps[entry] + 1 < bound.cElements) {
        ++steps[entry];
        // Added as unsigned so that a large step count cannot overflow a signed value; a lower
        // bound of -1 after 2 steps still gives 1.
        indices[dimensions - 1u - entry] = static_cast<LONG>(static_cast<uint32_t>(bound.lLbound) + steps[entry]);
        break;
      }
      steps[entry] = 0;
      indices[dimensions - 1u - entry] = bound.lLbound;
    }
    // When every entry has wrapped, the last element has been printed.
    if (entry == dimensions) return;
  }
}

int64_t ParseSigned(std::string_view text, int64_t low, int64_t high, std::string_view type) {
  const bool negative = text.starts_with('-');
  const uint64_t magnitude = ParseNumber(negative ? text.substr(1) : text, type);
  const bool hex = text.starts_with("0x") || text.starts_with("0X");
  // 0x gives the bit pattern: 0xFFFFFFFF as i4 is -1.
  if (hex && high < std::numeric_limits<int64_t>::max()) {
    // `span` is the largest pattern of the type's width. For i1 it is 255: 0x7F stays 127, 0x80
    // becomes -128, 0xFF becomes 255 - 255 - 1 = -1, and 0x100 is refused.
    const uint64_t span = static_cast<uint64_t>(high) * 2 + 1;
    if (magnitude > span) throw UsageError(std::string(type) + " does not hold " + std::string(text));
    return magnitude > static_cast<uint64_t>(high) ? static_cast<int64_t>(magnitude - span - 1) : static_cast<int64_t>(magnitude);
  }
  // A negative number may be one larger in magnitude: i1 takes -128 but not 128.
  if (negative ? magnitude > static_cast<uint64_t>(high) + 1 : magnitude > static_cast<uint64_t>(high))
    throw UsageError(std::string(type) + " does not hold " + std::string(text));
  const int64_t result = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  if (result < low) throw UsageError(std::string(type) + " does not hold " + std::string(text));
  return result;
}

uint64_t ParseUnsigned(std::string_view text, uint64_t high, std::string_view type) {
  const uint64_t number = ParseNumber(text, type);
  if (number > high) throw UsageError(std::string(type) + " does not hold " + std::string(text));
  return number;
}

double ParseReal(std::string_view text, std::string_view type) {
  // strtod needs a terminating zero, which a string_view does not promise.
  const std::string copy(text);
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
  // reject a good number.
  errno = 0;
  const double number = std::strtod(copy.c_str(), &end);
  if (copy.empty() || end != copy.c_str() + copy.size() || errno == ERANGE || !std::isfinite(number))
    throw UsageError("not a finite " + std::string(type) + " number: '" + copy + "'");
  return number;
}

int64_t ParseCurrency(std::string_view text) {
  const std::string what = "a cy value (up to four digits after the point)";
  std::string_view rest = text;
  const bool negative = rest.starts_with('-');
  if (negative) rest.remove_prefix(1);
  const size_t point = rest.find('.');
  const std::string_view whole = rest.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : rest.substr(point + 1);
  // At least one digit must stand before the point: "12." and "12" pass, ".5" and "+5" do not.
  if (whole.empty() || fraction.size() > 4 || whole.find_first_not_of("0123456789") != std::string_view::npos ||
      fraction.find_first_not_of("0123456789") != std::string_view::npos)
    throw UsageError("not " + what + ": '" + std::string(text) + "'");
  uint64_t units = 0;
  for (char c : whole) {
    // Leaves room for one more digit, so that units * 10 + 9 cannot wrap.
    if (units > (std::numeric_limits<uint64_t>::max() - 9) / 10) throw UsageError("cy does not hold " + std::string(text));
    units = units * 10 + static_cast<uint64_t>(c - '0');
  }
  uint64_t scaled = 0;
  if (units > std::numeric_limits<uint64_t>::max() / 10000) throw UsageError("cy does not hold " + std::string(text));
  scaled = units * 10000;
  uint64_t fraction_units = 0;
  // Missing digits count as zeros: "12.3" gives 12 * 10000 + 3000 = 123000 units.
  for (size_t i = 0; i < 4; ++i) fraction_units = fraction_units * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
  scaled += fraction_units;
  // The negative side reaches one unit further, so -922337203685477.5808 is accepted while the
  // positive side ends at .5807.
  const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
  if (scaled > limit) throw UsageError("cy does not hold " + std::string(text));
  return negative ? static_cast<int64_t>(0 - scaled) : static_cast<int64_t>(scaled);
}

DATE ParseDate(std::string_view text) {
  int year = 0;
  unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0;
  const std::string copy(text);
  char separator = 0;
  int consumed = 0;
  // `consumed` is set after the date and again after the time, and %n does not count as a field.
  // Comparing it with the length rejects trailing text; a stray character after a bare date is
  // already read as the separator and makes four fields.
  const int fields = std::sscanf(copy.c_str(), "%5d-%2u-%2u%n%c%2u:%2u:%2u%n", &year, &month, &day, &consumed, &separator,
                                 &hour, &minute, &second, &consumed);
  const bool date_only = fields == 3 && static_cast<size_t>(consumed) == copy.size();
  const bool with_time = fields == 7 && (separator == 'T' || separator == ' ') && static_cast<size_t>(consumed) == copy.size();
  if (!date_only && !with_time) throw UsageError("a date is YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS, not '" + copy + "'");
  int64_t check_year = 0;
  unsigned check_month = 0, check_day = 0;
  const int64_t days = DaysFromCivil(year, month, day);
  // Converting there and back finds days that do not exist: 2026-02-30 comes back as 2026-03-02,
  // so month and day differ.
  CivilFromDays(days, check_year, check_month, check_day);
  if (year < 100 || year > 9999 || check_month != month || check_day != day || hour > 23 || minute > 59 || second > 59)
    throw UsageError("no such date: '" + copy + "' (years 100 to 9999)");
  const int64_t ole_days = days - kDaysFrom1970To1899;
  const double time = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
  // The time moves away from zero on negative days, matching RenderDate: 1899-12-29 06:00 is -1 -
  // 0.25 = -1.25.
  return ole_days >= 0 ? static_cast<double>(ole_days) + time : static_cast<double>(ole_days) - time;
}

}  // namespace

std::string VariantTypeName(VARTYPE type) {
  // Each call removes one flag, so the recursion ends at the plain type. The reference flag goes
  // first: a reference to an array of i2 reads "ref to array of i2".
  if (type & VT_BYREF) return Prefixed("ref to ", VariantTypeName(static_cast<VARTYPE>(type & ~VT_BYREF)));
  if (type & VT_ARRAY) return Prefixed("array of ", VariantTypeName(static_cast<VARTYPE>(type & ~VT_ARRAY)));
  for (const TypeName& entry : kTypeNames)
    if (entry.type == type) return entry.name;
  return "type " + std::to_string(type);
}

std::string RenderVariant(const VARIANT& value, unsigned indent) {
  std::string out;
  RenderInto(value, indent, out);
  return out;
}

void ParseVariant(std::string_view type, std::string_view text, VARIANT& value) {
  // Checks the text before touching the variant, so a refused value leaves it as it was.
  auto no_text = [&](VARTYPE vt) {
    if (!text.empty()) throw UsageError(std::string(type) + " takes no value");
    value.vt = vt;
  };
  if (type == "empty") return no_text(VT_EMPTY);
  if (type == "null") return no_text(VT_NULL);
  if (type == "bstr") {
    const std::u16string units = ToUtf16(text);
    // SysAllocStringLen copies the text, so `units` may go out of scope. The type is set only
    // after the null check; from then on the string belongs to the variant.
    value.bstrVal = SysAllocStringLen(units.data(), static_cast<UINT>(units.size()));
    if (!value.bstrVal) throw CommandError("no memory for the text of a bstr");
    value.vt = VT_BSTR;
    return;
  }
  if (type == "bool") {
    if (text != "true" && text != "false") throw UsageError("a bool is true or false, not '" + std::string(text) + "'");
    value.boolVal = text == "true" ? VARIANT_TRUE : VARIANT_FALSE;
    value.vt = VT_BOOL;
    return;
  }
  // In each of these lines the parser runs before vt is set. If it throws, the variant keeps its
  // old type, and clearing it stays harmless.
  if (type == "i1") value.cVal = static_cast<CHAR>(ParseSigned(text, INT8_MIN, INT8_MAX, type)), value.vt = VT_I1;
  else if (type == "i2") value.iVal = static_cast<SHORT>(ParseSigned(text, INT16_MIN, INT16_MAX, type)), value.vt = VT_I2;
  else if (type == "i4") value.lVal = static_cast<LONG>(ParseSigned(text, INT32_MIN, INT32_MAX, type)), value.vt = VT_I4;
  else if (type == "int") value.intVal = static_cast<INT>(ParseSigned(text, INT32_MIN, INT32_MAX, type)), value.vt = VT_INT;
  else if (type == "i8") value.llVal = ParseSigned(text, INT64_MIN, INT64_MAX, type), value.vt = VT_I8;
  else if (type == "ui1") value.bVal = static_cast<BYTE>(ParseUnsigned(text, UINT8_MAX, type)), value.vt = VT_UI1;
  else if (type == "ui2") value.uiVal = static_cast<USHORT>(ParseUnsigned(text, UINT16_MAX, type)), value.vt = VT_UI2;
  else if (type == "ui4") value.ulVal = static_cast<ULONG>(ParseUnsigned(text, UINT32_MAX, type)), value.vt = VT_UI4;
  else if (type == "uint") value.uintVal = static_cast<UINT>(ParseUnsigned(text, UINT32_MAX, type)), value.vt = VT_UINT;
  else if (type == "ui8") value.ullVal = ParseUnsigned(text, UINT64_MAX, type), value.vt = VT_UI8;
  else if (type == "error") value.scode = static_cast<SCODE>(ParseUnsigned(text, UINT32_MAX, type)), value.vt = VT_ERROR;
  else if (type == "r8") value.dblVal = ParseReal(text, type), value.vt = VT_R8;
  else if (type == "r4") {
    const double number = ParseReal(text, type);
    // Checked before the cast, because converting a double beyond the range of float is undefined.
    if (std::fabs(number) > std::numeric_limits<float>::max()) throw UsageError("r4 does not hold " + std::string(text));
    value.fltVal = static_cast<float>(number);
    value.vt = VT_R4;
  } else if (type == "cy") {
    value.cyVal.int64 = ParseCurrency(text);
    value.vt = VT_CY;
  } else if (type == "date") {
    value.date = ParseDate(text);
    value.vt = VT_DATE;
  } else {
    throw UsageError("unknown type '" + std::string(type) +
                     "' (empty null i1 i2 i4 i8 ui1 ui2 ui4 ui8 int uint r4 r8 cy date bool error bstr)");
  }
}

std::string DescribeReadFailure(HRESULT hr) {
  // Other codes are shown as hex. For an unknown class the dump adds the class identifier to this
  // text itself.
  switch (hr) {
    case E_FAIL: return "the data ends inside it, or claims more than the file holds";
    case DISP_E_TYPEMISMATCH: return "its type is not one the encoding has, or its arrays nest too deeply";
    case E_OUTOFMEMORY: return "it claims more elements or characters than memory can hold";
    case E_INVALIDARG: return "it is an array of no dimensions";
    case REGDB_E_CLASSNOTREG: return "it holds an object whose class quv does not know";
    default: {
      char text[64];
      std::snprintf(text, sizeof text, "reading it failed with 0x%08X", static_cast<unsigned>(hr));
      return text;
    }
  }
}

}  // namespace quv

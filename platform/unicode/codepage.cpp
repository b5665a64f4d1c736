/*
 * Implements the Windows code page calls on top of the system locale, the UTF-8 routines and the
 * code page tables. Both conversion calls take the same path: check the arguments, measure the
 * input, refuse overlapping buffers, resolve the page with FindConverter, convert, and let Answer
 * turn the count into a result. The converters report the full length even when the output is
 * missing or too small, which is how a size query and a short buffer are both served.
 */
#include "quvutils/platform/codepage.h"

#include <langinfo.h>
#include <strings.h>

#include <cstring>
#include <optional>
#include <string_view>

#include "codepage_table.h"
#include "quvutils/platform/errors.h"
#include "quvutils/unicode.h"

namespace {

using QuvUtils::Platform::CodePageTable;
using QuvUtils::Platform::kUseDefaultCharacter;

// Zero is free to mean failure because empty input is refused and any other input yields at least
// one unit or byte.
int Fail(DWORD code) {
  SetLastError(code);
  return 0;
}

struct CodesetName {
  const char* codeset;
  UINT code_page;
};

// glibc's codeset names (nl_langinfo(CODESET)) and the Windows code pages
// that hold the same characters.
constexpr CodesetName kCodesets[] = {
    {"UTF-8", CP_UTF8},         {"ANSI_X3.4-1968", CP_UTF8}, {"ISO-8859-1", 28591}, {"ISO-8859-2", 28592},
    {"ISO-8859-3", 28593},      {"ISO-8859-4", 28594},       {"ISO-8859-5", 28595}, {"ISO-8859-6", 28596},
    {"ISO-8859-7", 28597},      {"ISO-8859-8", 28598},       {"ISO-8859-9", 28599}, {"ISO-8859-13", 28603},
    {"ISO-8859-15", 28605},     {"KOI8-R", 20866},           {"KOI8-U", 21866},     {"CP1250", 1250},
    {"CP1251", 1251},           {"CP1252", 1252},            {"CP1253", 1253},      {"CP1254", 1254},
    {"CP1255", 1255},           {"CP1256", 1256},            {"CP1257", 1257},      {"CP1258", 1258},
    {"TIS-620", 874},           {"SHIFT_JIS", 932},          {"SJIS", 932},         {"EUC-KR", 949},
    {"GB2312", 936},            {"GBK", 936},                {"BIG5", 950},         {"BIG5-HKSCS", 950},
    {"CP437", 437},             {"CP850", 850},
};

bool IsUtf16(UINT code_page) { return code_page == CP_UTF16LE || code_page == CP_UTF16BE; }

// The page a call converts in: UTF-8 and UTF-16 have their own routines
// (no table), the others a table.
struct Converter {
  // The resolved page, not the default-page number the caller may have passed; the conversion
  // calls copy it back before they compare it with CP_UTF8.
  UINT code_page;
  const CodePageTable* table;
};

// Numbers up to CP_THREAD_ACP stand for a default page and all resolve through GetACP. An empty
// result means that the page has neither a routine nor a table.
std::optional<Converter> FindConverter(UINT code_page) {
  if (code_page <= CP_THREAD_ACP) code_page = GetACP();
  if (code_page == CP_UTF8 || IsUtf16(code_page)) return Converter{code_page, nullptr};
  if (const CodePageTable* table = CodePageTable::Find(code_page)) return Converter{code_page, table};
  return std::nullopt;
}

// The count a conversion answers, or its failure.
int Answer(size_t needed, bool writing, size_t capacity) {
  // The count is returned as an int, so a larger one cannot be expressed. A short buffer is
  // noticed only here, after the converter has run: the table and UTF-16 paths have by then filled
  // what fitted, while the UTF-8 path has written nothing.
  if (needed > 0x7FFFFFFF) return Fail(ERROR_INVALID_PARAMETER);
  if (writing && needed > capacity) return Fail(ERROR_INSUFFICIENT_BUFFER);
  return static_cast<int>(needed);
}

// ---------------------------------------------------------------------------
// Bytes to UTF-16. Each converter counts when `out` is null and otherwise
// writes at most `capacity` units, answering the full count either way.

size_t DecodeUtf16Bytes(UINT code_page, const uint8_t* in, size_t size, char16_t* out, size_t capacity) {
  // Rounds up so that an odd last byte still gets a unit: 5 bytes make 3 units, the third being
  // the replacement character.
  const size_t count = (size + 1) / 2;
  if (!out) return count;
  const bool big_endian = code_page == CP_UTF16BE;
  for (size_t i = 0; i < count && i < capacity; ++i) {
    if (2 * i + 1 == size) {
      out[i] = QuvUtils::Unicode::kReplacementCharacter;  // a lone last byte
      break;
    }
    const uint8_t first = in[2 * i], second = in[2 * i + 1];
    out[i] = static_cast<char16_t>(big_endian ? (first << 8 | second) : (second << 8 | first));
  }
  return count;
}

size_t DecodeTable(const CodePageTable& table, const uint8_t* in, size_t size, char16_t* out, size_t capacity) {
  size_t produced = 0;
  // Counts past the end of the buffer without storing, so `produced` ends as the full length
  // needed.
  const auto put = [&](char16_t unit) {
    if (out && produced < capacity) out[produced] = unit;
    ++produced;
  };
  for (size_t i = 0; i < size;) {
    const uint8_t byte = in[i];
    if (!table.IsLeadByte(byte)) {
      put(table.Single(byte));
      // Only the lead byte is consumed here. A NUL after it is decoded on its own in the next
      // round, so a terminator is not swallowed as a trail byte.
      ++i;
    } else if (i + 1 == size || in[i + 1] == 0) {
      put(table.Single(byte));  // a lead byte alone: the page's replacement
      ++i;
    } else {
      put(table.Pair(byte, in[i + 1]));
      i += 2;
    }
  }
  return produced;
}

// ---------------------------------------------------------------------------
// UTF-16 to bytes, in the same manner.

size_t EncodeUtf16Bytes(UINT code_page, const char16_t* in, size_t size, uint8_t* out, size_t capacity) {
  if (!out) return 2 * size;
  const bool big_endian = code_page == CP_UTF16BE;
  // Writes whole units only: with a capacity of 5, two units fill 4 bytes and the fifth stays
  // untouched.
  for (size_t i = 0; i < size && 2 * i + 1 < capacity; ++i) {
    const auto high = static_cast<uint8_t>(in[i] >> 8), low = static_cast<uint8_t>(in[i] & 0xFF);
    out[2 * i] = big_endian ? high : low;
    out[2 * i + 1] = big_endian ? low : high;
  }
  return 2 * size;
}

size_t EncodeTable(const CodePageTable& table, const char16_t* in, size_t size, uint8_t* out, size_t capacity,
                   LPCCH default_char, bool& used_default) {
  // The replacement is kept as a code in the same form that Encode returns, so it may be one byte
  // or a lead and trail pair. The second byte of `default_char` counts only when the first is a
  // lead byte of this page.
  uint16_t replacement = '?';
  if (default_char) {
    const auto first = static_cast<uint8_t>(default_char[0]), second = static_cast<uint8_t>(default_char[1]);
    replacement = table.IsLeadByte(first) && second != 0 ? uint16_t(first << 8 | second) : first;
  }
  size_t produced = 0;
  const auto put = [&](uint8_t byte) {
    if (out && produced < capacity) out[produced] = byte;
    ++produced;
  };
  for (size_t i = 0; i < size; ++i) {
    // Units are looked up one by one. The table maps surrogates to the default character, so a
    // character outside the BMP comes out as two replacements.
    uint16_t code = table.Encode(in[i]);
    if (code == kUseDefaultCharacter) {
      code = replacement;
      used_default = true;
    }
    // A code above 0xFF is a pair, lead byte first: 0x8140 is written as 81 40.
    if (code > 0xFF) put(static_cast<uint8_t>(code >> 8));
    put(static_cast<uint8_t>(code & 0xFF));
  }
  return produced;
}

// Treats both ranges as half-open, so buffers that merely touch do not overlap. Sizes are in
// bytes, hence the sizeof factors at the calls.
bool Overlap(const void* a, size_t a_size, const void* b, size_t b_size) {
  const auto* first = static_cast<const char*>(a);
  const auto* second = static_cast<const char*>(b);
  return first < second + b_size && second < first + a_size;
}

}  // namespace

// nl_langinfo follows the locale set with setlocale. In the C locale glibc reports ANSI_X3.4-1968,
// which the list maps to UTF-8, as is done for a name that is not listed.
UINT GetACP() noexcept {
  const char* codeset = nl_langinfo(CODESET);
  if (!codeset) return CP_UTF8;
  for (const CodesetName& entry : kCodesets)
    if (strcasecmp(entry.codeset, codeset) == 0) return entry.code_page;
  return CP_UTF8;
}

// A listed page is valid only if its table can be built, so asking may build it. The default-page
// numbers are not resolved here as they are in FindConverter.
BOOL IsValidCodePage(UINT code_page) noexcept {
  if (code_page == CP_UTF8 || IsUtf16(code_page)) return TRUE;
  for (const auto& page : QuvUtils::Platform::KnownCodePages())
    if (page.code_page == code_page) return CodePageTable::Find(code_page) != nullptr;
  return FALSE;
}

int MultiByteToWideChar(UINT code_page, DWORD flags, LPCCH multi_byte, int multi_byte_count, LPWSTR wide,
                        int wide_count) noexcept {
  if (!multi_byte || multi_byte_count == 0 || multi_byte_count < -1 || wide_count < 0 || (wide_count > 0 && !wide))
    return Fail(ERROR_INVALID_PARAMETER);
  // With -1 the terminator is part of the input, so it is converted and counted too; with an
  // explicit count nothing is added.
  const size_t size = multi_byte_count == -1 ? std::strlen(multi_byte) + 1 : size_t(multi_byte_count);
  const size_t capacity = size_t(wide_count);
  if (wide && Overlap(multi_byte, size, wide, capacity * sizeof(char16_t))) return Fail(ERROR_INVALID_PARAMETER);
  const std::optional<Converter> converter = FindConverter(code_page);
  if (!converter) return Fail(ERROR_INVALID_PARAMETER);
  // Comes after the page lookup, so an unknown page with flags set answers
  // ERROR_INVALID_PARAMETER.
  if (flags != 0) return Fail(ERROR_INVALID_FLAGS);
  code_page = converter->code_page;
  const CodePageTable* table = converter->table;

  const auto* in = reinterpret_cast<const uint8_t*>(multi_byte);
  size_t needed;
  if (code_page == CP_UTF8) {
    // Never more units than bytes: with room for that many, one pass.
    const std::string_view text(multi_byte, size);
    // Utf8ToUtf16 is given no capacity, so it may write only once the result is known to fit. For
    // 10 bytes, room for 10 units needs one pass; room for 8 means counting first and then writing
    // if the count is at most 8.
    if (wide && capacity >= size) {
      needed = QuvUtils::Unicode::Utf8ToUtf16(text, wide);
    } else {
      needed = QuvUtils::Unicode::Utf8ToUtf16(text, nullptr);
      if (wide && needed <= capacity) QuvUtils::Unicode::Utf8ToUtf16(text, wide);
    }
  } else if (table) {
    needed = DecodeTable(*table, in, size, wide, capacity);
  } else {
    needed = DecodeUtf16Bytes(code_page, in, size, wide, capacity);
  }
  return Answer(needed, wide != nullptr, capacity);
}

int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWCH wide, int wide_count, LPSTR multi_byte,
                        int multi_byte_count, LPCCH default_char, LPBOOL used_default_char) noexcept {
  if (!wide || wide_count == 0 || wide_count < -1 || multi_byte_count < 0 || (multi_byte_count > 0 && !multi_byte))
    return Fail(ERROR_INVALID_PARAMETER);
  size_t size = size_t(wide_count);
  // Measured by hand because the units are 16 bits wide; the last increment takes in the
  // terminator.
  if (wide_count == -1) {
    size = 0;
    while (wide[size]) ++size;
    ++size;
  }
  const size_t capacity = size_t(multi_byte_count);
  if (multi_byte && Overlap(wide, size * sizeof(char16_t), multi_byte, capacity))
    return Fail(ERROR_INVALID_PARAMETER);
  const std::optional<Converter> converter = FindConverter(code_page);
  if (!converter) return Fail(ERROR_INVALID_PARAMETER);
  if (flags != 0) return Fail(ERROR_INVALID_FLAGS);
  code_page = converter->code_page;
  const CodePageTable* table = converter->table;
  // A default character has meaning only for a table page, so UTF-8 and UTF-16 refuse both
  // arguments, even when the text would convert without loss.
  if (!table && (default_char || used_default_char)) return Fail(ERROR_INVALID_PARAMETER);

  auto* out = reinterpret_cast<uint8_t*>(multi_byte);
  size_t needed;
  if (code_page == CP_UTF8) {
    // Never more than three bytes a unit: with room for that many, one pass.
    const std::u16string_view text(wide, size);
    // Dividing the capacity avoids an overflow in 3 * size. Ten units need a capacity of 30 for
    // the single pass; 29 / 3 is 9, so that case counts first.
    if (out && capacity / 3 >= size) {
      needed = QuvUtils::Unicode::Utf16ToUtf8(text, multi_byte);
    } else {
      needed = QuvUtils::Unicode::Utf16ToUtf8(text, nullptr);
      if (out && needed <= capacity) QuvUtils::Unicode::Utf16ToUtf8(text, multi_byte);
    }
  } else if (table) {
    bool used_default = false;
    needed = EncodeTable(*table, wide, size, out, capacity, default_char, used_default);
    // Set before the capacity check in Answer, so the caller gets it for a size query and for a
    // short buffer as well.
    if (used_default_char) *used_default_char = used_default ? TRUE : FALSE;
  } else {
    needed = EncodeUtf16Bytes(code_page, wide, size, out, capacity);
  }
  return Answer(needed, out != nullptr, capacity);
}

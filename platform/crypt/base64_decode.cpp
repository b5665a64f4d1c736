/*
 * Decodes UTF-16 base64 text, bare or framed by BEGIN and END lines, into bytes.
 * CryptStringToBinaryW checks its arguments, lets FindHeaderFrame cut out the body unless plain
 * base64 was asked for, and runs DecodeBase64 over it once. The decoder sends its bytes to a
 * ByteSink, which stores what fits and goes on counting past the end of the buffer. That one pass
 * therefore serves a size query, a short buffer and a full decode alike.
 */
#include <array>
#include <cstring>
#include <optional>
#include <string_view>

#include "base64_format.h"
#include "quvutils/platform/errors.h"

namespace {

// Classes of the characters below 128; every other unit is invalid.
constexpr uint8_t kSpace = 0x40;
constexpr uint8_t kPad = 0x41;
// Alphabet values stay below 64, while each of the three special classes has a bit of 0x40 or
// higher. OR-ing several classes and comparing with 64 thus tests them all at once.
constexpr uint8_t kInvalid = 0x80;

struct ClassTable {
  std::array<uint8_t, 128> classes{};
  constexpr ClassTable() {
    for (auto& c : classes) c = kInvalid;
    for (size_t i = 0; i < QuvUtils::Crypt::kAlphabet.size(); ++i)
      classes[static_cast<unsigned char>(QuvUtils::Crypt::kAlphabet[i])] = static_cast<uint8_t>(i);
    for (char c : {' ', '\t', '\r', '\n'}) classes[static_cast<unsigned char>(c)] = kSpace;
    classes['='] = kPad;
  }
};
constexpr ClassTable kClasses;

inline uint8_t ClassOf(char16_t c) noexcept { return c < 128 ? kClasses.classes[c] : kInvalid; }

// Bytes that a group cut short after `characters` characters gives: the
// platform turns even a single character into a byte.
constexpr size_t PartialBytes(unsigned characters) noexcept { return characters == 3 ? 2 : characters > 0 ? 1 : 0; }

class ByteSink {
 public:
  // A null buffer gets capacity zero, so the bounds tests in Put and PutGroup also keep it from
  // being written through.
  ByteSink(BYTE* out, uint64_t capacity) noexcept : m_out(out), m_capacity(out != nullptr ? capacity : 0) {}

  void Put(BYTE b) noexcept {
    if (m_produced < m_capacity) m_out[m_produced] = b;
    ++m_produced;
  }
  // One bounds test covers the usual group. Near the end of the buffer the bytes go singly: with
  // capacity 4 and 3 already produced, one byte is stored and the count still rises to 6.
  void PutGroup(uint32_t v) noexcept {
    if (m_produced + 3 <= m_capacity) {
      m_out[m_produced] = static_cast<BYTE>(v >> 16);
      m_out[m_produced + 1] = static_cast<BYTE>(v >> 8);
      m_out[m_produced + 2] = static_cast<BYTE>(v);
      m_produced += 3;
      return;
    }
    Put(static_cast<BYTE>(v >> 16));
    Put(static_cast<BYTE>(v >> 8));
    Put(static_cast<BYTE>(v));
  }
  // The bits of a group cut short, as many bytes as PartialBytes says.
  void PutPartial(uint32_t bits, unsigned characters) noexcept {
    // Each character brought six bits, and the surplus low ones are dropped. "TQ" holds 19 and 16,
    // so bits is 1232, and 1232 >> 4 is 77, the letter M. A single character has too few bits and
    // is shifted up to fill a byte.
    switch (characters) {
      case 1: Put(static_cast<BYTE>(bits << 2)); break;
      case 2: Put(static_cast<BYTE>(bits >> 4)); break;
      case 3:
        Put(static_cast<BYTE>(bits >> 10));
        Put(static_cast<BYTE>(bits >> 2));
        break;
      default: break;
    }
  }
  uint64_t Produced() const noexcept { return m_produced; }

 private:
  BYTE* m_out;
  uint64_t m_capacity;
  uint64_t m_produced = 0;
};

struct Decoded {
  bool ok = false;
  uint64_t bytes = 0;  // decoded, or decoded before the fault
};

// Between groups, characters and bits are zero. Once pads is above zero the bytes of the cut group
// are already in the sink, so what follows may only be spaces or further pads.
Decoded DecodeBase64(std::u16string_view text, ByteSink& sink) noexcept {
  const char16_t* p = text.data();
  const size_t n = text.size();
  uint32_t bits = 0;
  unsigned characters = 0;  // of the current group
  unsigned pads = 0;
  size_t i = 0;
  while (i < n) {
    // Whole groups of four alphabet characters, the bulk of any text.
    if (characters == 0 && pads == 0) {
      // The units are OR-ed before any look-up because the table has just 128 entries; one unit of
      // 128 or more makes the whole test fail.
      while (i + 4 <= n && (p[i] | p[i + 1] | p[i + 2] | p[i + 3]) < 128) {
        const uint8_t a = kClasses.classes[p[i]], b = kClasses.classes[p[i + 1]];
        const uint8_t c = kClasses.classes[p[i + 2]], d = kClasses.classes[p[i + 3]];
        // A space, pad or invalid character leaves i where it is, and the code below takes this
        // group one character at a time. The fast loop resumes at the next group boundary.
        if ((a | b | c | d) >= 64) break;
        sink.PutGroup(static_cast<uint32_t>(a) << 18 | static_cast<uint32_t>(b) << 12 |
                      static_cast<uint32_t>(c) << 6 | d);
        i += 4;
      }
      if (i == n) break;
    }
    const uint8_t cls = ClassOf(p[i++]);
    if (cls == kSpace) continue;
    if (pads > 0) {
      if (cls == kPad) {
        ++pads;
        // The text ends as soon as the group is full, and the rest is not looked at: "TQ==" has
        // two characters and two pads, and anything behind it is ignored.
        if (characters + pads >= 4) return {true, sink.Produced()};
        continue;
      }
      return {false, sink.Produced()};
    }
    if (cls == kPad) {
      // A pad where no group is open ends the text successfully.
      if (characters == 0) return {true, sink.Produced()};
      sink.PutPartial(bits, characters);
      pads = 1;
      if (characters + pads >= 4) return {true, sink.Produced()};
      continue;
    }
    // The open group is counted but not stored: "TWF!" reports two bytes, though the sink received
    // none of them.
    if (cls == kInvalid) return {false, sink.Produced() + PartialBytes(characters)};
    bits = bits << 6 | cls;
    if (++characters == 4) {
      sink.PutGroup(bits);
      bits = 0;
      characters = 0;
    }
  }
  // Started padding must be completed, so "TQ=" fails, whereas "TQ" without any pad passes below
  // and gives one byte.
  if (pads > 0) return {false, sink.Produced()};
  sink.PutPartial(bits, characters);
  return {true, sink.Produced()};
}

struct Framed {
  size_t skipped = 0;
  std::u16string_view body;
};

// The text between a "-----BEGIN ...-----" line and the "-----END" that
// follows it.
std::optional<Framed> FindHeaderFrame(std::u16string_view text) noexcept {
  // The last character of the marker, its space, is left out of the search, so a BEGIN directly
  // followed by dashes also matches.
  const size_t begin = text.find(QuvUtils::Crypt::kBeginMarker.substr(0, QuvUtils::Crypt::kBeginMarker.size() - 1));
  if (begin == std::u16string_view::npos) return std::nullopt;
  const size_t label = begin + QuvUtils::Crypt::kBeginMarker.size() - 1;
  const size_t dashes = text.find(QuvUtils::Crypt::kDashes, label);
  if (dashes == std::u16string_view::npos) return std::nullopt;
  size_t body = dashes + QuvUtils::Crypt::kDashes.size();
  const size_t line_end = text.find(u'\n', body);
  if (line_end == std::u16string_view::npos) return std::nullopt;
  body = line_end + 1;
  const size_t end = text.find(QuvUtils::Crypt::kEndMarker.substr(0, QuvUtils::Crypt::kEndMarker.size() - 1), body);
  if (end == std::u16string_view::npos) return std::nullopt;
  // The label is not compared with the requested format. The body is a view into the caller's
  // text, and skipped is the number of characters before the frame.
  return Framed{begin, text.substr(body, end - body)};
}

bool IsHeaderFormat(DWORD format) noexcept {
  return format == CRYPT_STRING_BASE64HEADER || format == CRYPT_STRING_BASE64REQUESTHEADER ||
         format == CRYPT_STRING_BASE64X509CRLHEADER;
}

}  // namespace

extern "C" BOOL CryptStringToBinaryW(LPCWSTR text, DWORD text_length, DWORD flags, BYTE* binary, DWORD* binary_size,
                                     DWORD* skipped, DWORD* format_found) noexcept {
  const DWORD format = flags & ~QuvUtils::Crypt::kModifierFlags;
  const bool offered = IsHeaderFormat(format) || format == CRYPT_STRING_BASE64 || format == CRYPT_STRING_BASE64_ANY;
  if (!offered || text == nullptr || binary_size == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string_view whole =
      text_length == 0 ? std::u16string_view(text) : std::u16string_view(text, text_length);

  std::u16string_view body = whole;
  size_t skip = 0;
  DWORD found = CRYPT_STRING_BASE64;
  // CRYPT_STRING_BASE64_ANY falls back to decoding the whole text when there is no frame; a header
  // format fails instead.
  if (format != CRYPT_STRING_BASE64) {
    const auto frame = FindHeaderFrame(whole);
    if (frame) {
      body = frame->body;
      skip = frame->skipped;
      found = format == CRYPT_STRING_BASE64_ANY ? CRYPT_STRING_BASE64HEADER : format;
    } else if (format != CRYPT_STRING_BASE64_ANY) {
      *binary_size = 0;
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
  }

  ByteSink sink(binary, *binary_size);
  const Decoded decoded = DecodeBase64(body, sink);
  if (decoded.bytes > 0xFFFFFFFFu) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // This must come before the next assignment, while *binary_size still holds the caller's
  // capacity. A null buffer has room for any count, which makes the call a size query.
  const bool room = binary == nullptr || decoded.bytes <= *binary_size;
  *binary_size = static_cast<DWORD>(decoded.bytes);
  if (!decoded.ok) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  if (!room) {
    SetLastError(ERROR_MORE_DATA);
    return FALSE;
  }
  if (skipped != nullptr) *skipped = static_cast<DWORD>(skip);
  if (format_found != nullptr) *format_found = found;
  return TRUE;
}

/*
 * Builds the lookup tables of a code page by decoding its bytes and byte pairs through iconv, then
 * laying the recorded differences over the result. Find is the way in: it builds a page's table on
 * first request and keeps it for the life of the process. Once built, a table is only read, so
 * threads can share it without a lock.
 */
#include "codepage_table.h"

#include <iconv.h>

#include <mutex>
#include <optional>

namespace QuvUtils::Platform {
namespace {

// One iconv descriptor from a page to UTF-16LE, for decoding one character
// at a time while a table is built.
class IconvDecoder {
 public:
  // UTF-16LE is named with its byte order so that iconv writes no byte order mark, which would
  // spoil the two-byte test in Decode.
  explicit IconvDecoder(const char* from) : m_descriptor(iconv_open("UTF-16LE", from)) {}
  ~IconvDecoder() {
    if (IsOpen()) iconv_close(m_descriptor);
  }
  IconvDecoder(const IconvDecoder&) = delete;
  IconvDecoder& operator=(const IconvDecoder&) = delete;

  bool IsOpen() const { return m_descriptor != reinterpret_cast<iconv_t>(-1); }

  // The single UTF-16 unit that exactly these bytes make, if they make one.
  std::optional<char16_t> Decode(const uint8_t* bytes, size_t size) {
    // Returns the descriptor to its initial state, so a sequence that failed before cannot affect
    // this one. The descriptor must be open; Find checks that before it builds a table.
    iconv(m_descriptor, nullptr, nullptr, nullptr, nullptr);
    char input[2] = {static_cast<char>(bytes[0]), size > 1 ? static_cast<char>(bytes[1]) : '\0'};
    char output[8];
    char* in = input;
    char* out = output;
    size_t in_left = size, out_left = sizeof output;
    if (iconv(m_descriptor, &in, &in_left, &out, &out_left) == static_cast<size_t>(-1) || in_left != 0)
      return std::nullopt;
    // Some decoders hold a character back in case a combining mark follows; this flush brings it
    // out.
    if (iconv(m_descriptor, nullptr, nullptr, &out, &out_left) == static_cast<size_t>(-1)) return std::nullopt;
    if (out - output != 2) return std::nullopt;
    return static_cast<char16_t>(static_cast<uint8_t>(output[0]) | (static_cast<uint8_t>(output[1]) << 8));
  }

 private:
  iconv_t m_descriptor;
};

constexpr bool IsSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// A null `table` after `once` has run records that iconv lacks the page, so it is not tried again.
struct TableSlot {
  std::once_flag once;
  std::unique_ptr<CodePageTable> table;
};

}  // namespace

CodePageTable::CodePageTable(const CodePageFacts& facts) : m_invalidSequence(facts.invalid_sequence) {
  // The counter is wider than a byte so that a range ending at FF can finish. A range starting at
  // 0 is an unused entry.
  for (const ByteRange& range : facts.lead_bytes)
    for (unsigned byte = range.first; range.first != 0 && byte <= range.last; ++byte) m_lead[byte] = true;
  m_doubleByte = facts.lead_bytes[0].first != 0;

  IconvDecoder decoder(facts.iconv_name);
  for (unsigned byte = 0; byte < 256; ++byte) {
    const uint8_t code = static_cast<uint8_t>(byte);
    // A byte neither iconv nor the platform's list maps stands for the
    // code point of its own value, as the platform does with its holes.
    m_single[byte] = m_lead[byte] ? m_invalidSequence : decoder.Decode(&code, 1).value_or(code);
  }
  if (m_doubleByte) {
    // A pair sits at its code minus 0x8000: 81 40 is at 1 * 256 + 0x40 = 0x140. This requires lead
    // bytes of 0x80 and above. Trail 0 keeps kNoPair.
    m_pairs.assign(128 * 256, kNoPair);
    for (unsigned lead = 0x80; lead < 256; ++lead) {
      if (!m_lead[lead]) continue;
      for (unsigned trail = 1; trail < 256; ++trail) {
        const uint8_t pair[2] = {static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)};
        m_pairs[(lead - 0x80) * 256 + trail] = decoder.Decode(pair, 2).value_or(kNoPair);
      }
    }
  }
  // Must follow the iconv pass, which it overrides, and precede the reverse table, which is
  // derived from the corrected values.
  for (const CodeRun& run : facts.decode_differences) {
    for (unsigned i = 0; i < run.count; ++i) {
      const unsigned code = run.first + i;
      const auto unit = static_cast<char16_t>(run.first_target + i);
      if (code < 0x100)
        m_single[code] = unit;
      else if (m_doubleByte && code >= 0x8000)
        m_pairs[(code - 0x8000)] = unit;
    }
  }

  // The way back: the first code of a character wins, single bytes first.
  m_encode.assign(0x10000, kUseDefaultCharacter);
  for (unsigned byte = 0; byte < 256; ++byte)
    if (!m_lead[byte] && m_encode[m_single[byte]] == kUseDefaultCharacter) m_encode[m_single[byte]] = uint16_t(byte);
  // Adding 0x8000 to the index restores the code: 0x140 becomes 0x8140.
  for (size_t index = 0; index < m_pairs.size(); ++index) {
    const char16_t unit = m_pairs[index];
    if (unit != kNoPair && m_encode[unit] == kUseDefaultCharacter) m_encode[unit] = uint16_t(0x8000 + index);
  }
  // Runs after the derived entries in order to replace them. The default marker is repeated as it
  // is, since 0xFFFF + 1 would wrap to code 0.
  for (const CodeRun& run : facts.encode_differences) {
    for (unsigned i = 0; i < run.count; ++i)
      m_encode[run.first + i] =
          run.first_target == kUseDefaultCharacter ? kUseDefaultCharacter : uint16_t(run.first_target + i);
  }
  // Comes last so that no earlier step can leave a code for half of a surrogate pair.
  for (uint32_t unit = 0xD800; IsSurrogate(unit); ++unit) m_encode[unit] = kUseDefaultCharacter;
}

// `lead` must be a lead byte of this page; a single-byte page has an empty `m_pairs`.
char16_t CodePageTable::Pair(uint8_t lead, uint8_t trail) const noexcept {
  const char16_t unit = m_pairs[(lead - 0x80) * 256 + trail];
  return unit == kNoPair ? m_invalidSequence : unit;
}

const CodePageTable* CodePageTable::Find(UINT code_page) {
  const std::span<const CodePageFacts> pages = KnownCodePages();
  static const std::unique_ptr<TableSlot[]> slots(new TableSlot[pages.size()]);
  for (size_t index = 0; index < pages.size(); ++index) {
    if (pages[index].code_page != code_page) continue;
    TableSlot& slot = slots[index];
    // Callers that arrive during the build wait for it, and other pages are not held up. The slot
    // owns the table, so callers must not delete the pointer.
    std::call_once(slot.once, [&] {
      if (IconvDecoder(pages[index].iconv_name).IsOpen()) slot.table = std::make_unique<CodePageTable>(pages[index]);
    });
    return slot.table.get();
  }
  return nullptr;
}

}  // namespace QuvUtils::Platform

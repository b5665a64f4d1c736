#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "plist/layout.h"
#include "quvutils/plist.h"

namespace PList {
namespace {

// A table of 32-bit fields as far as the stream delivered it. Slots behind
// the delivered ones read as 0, as they would from a zero-filled buffer
// that a short read filled only at the front.
class Table {
 public:
  // Reads in pieces and stops at the first short one, so that memory
  // follows what the stream holds rather than what a count claims.
  static Table Read(QuvUtils::Stream& stream, uint64_t slots) {
    constexpr uint64_t kSlotsPerPiece = 16 * 1024;
    Table table;
    std::vector<uint32_t>& values = table.m_values;
    while (values.size() < slots) {
      const size_t start = values.size();
      const auto piece = static_cast<size_t>(std::min(kSlotsPerPiece, slots - start));
      values.resize(start + piece);
      const auto requested = static_cast<unsigned>(piece * Layout::kFieldSize);
      unsigned delivered = 0;
      if (!stream.Read(values.data() + start, requested, delivered)) delivered = 0;
      delivered = std::min(delivered, requested);
      values.resize(start + (delivered + Layout::kFieldSize - 1) / Layout::kFieldSize);
      for (size_t i = start; i < values.size(); ++i)
        values[i] = Layout::LoadUInt32(reinterpret_cast<const uint8_t*>(&values[i]));
      if (delivered < requested) break;
    }
    return table;
  }

  uint32_t operator[](uint64_t slot) const noexcept { return slot < m_values.size() ? m_values[slot] : 0; }
  uint64_t Delivered() const noexcept { return m_values.size(); }
  const std::vector<uint32_t>& Values() const noexcept { return m_values; }

 private:
  std::vector<uint32_t> m_values;
};

// Offsets that decrease would give a block of nearly 2^32 bytes.
void CheckOffsetsAscend(const Table& offsets, uint64_t slots) {
  const std::vector<uint32_t>& values = offsets.Values();
  for (size_t slot = 1; slot < values.size(); ++slot)
    if (values[slot] < values[slot - 1])
      throw FormatError("property list offset slot " + std::to_string(slot) + " (" + std::to_string(values[slot]) +
                        ") is smaller than the slot before it (" + std::to_string(values[slot - 1]) + ")");
  if (offsets.Delivered() < slots && !values.empty() && values.back() != 0)
    throw FormatError("property list offset slot " + std::to_string(values.size()) +
                      " (0, not delivered by the stream) is smaller than the slot before it (" +
                      std::to_string(values.back()) + ")");
}

// `length` bytes of the stream, or FormatError naming `what` when the
// stream ends first. Memory grows with the bytes that arrive, a piece at a
// time, so that a size the stream cannot back allocates nothing large.
void ReadExactly(QuvUtils::Stream& stream, uint32_t length, std::vector<uint8_t>& data, const std::string& what) {
  constexpr uint32_t kPiece = 64 * 1024;
  data.clear();
  while (data.size() < length) {
    const size_t start = data.size();
    const auto piece = static_cast<unsigned>(std::min<uint64_t>(kPiece, length - start));
    data.resize(start + piece);
    unsigned delivered = 0;
    if (!stream.Read(data.data() + start, piece, delivered)) delivered = 0;
    if (delivered < piece) {
      throw FormatError(what + " claims " + std::to_string(length) + " bytes, but the stream ends after " +
                        std::to_string(start + std::min(delivered, piece)));
    }
  }
}

}  // namespace

PropertyList Read(QuvUtils::Stream stream, std::vector<uint8_t>& header) {
  uint8_t fields[Layout::kLeadingFieldsSize] = {};
  stream.Read(fields, sizeof fields);
  // The total size and the key table position follow from the rest.
  const auto count = static_cast<int32_t>(Layout::LoadUInt32(fields + 4));
  const uint32_t offsetTablePosition = Layout::LoadUInt32(fields + 8);
  if (count < 0) throw FormatError("property list entry count is negative (" + std::to_string(count) + ")");
  if (offsetTablePosition < Layout::kLeadingFieldsSize)
    throw FormatError("property list offset table position " + std::to_string(offsetTablePosition) +
                      " lies inside the leading fields (below 16)");

  ReadExactly(stream, offsetTablePosition - Layout::kLeadingFieldsSize, header, "property list header");

  const auto entries = static_cast<uint64_t>(count);
  const Table offsets = Table::Read(stream, entries + 1);
  CheckOffsetsAscend(offsets, entries + 1);
  const Table keys = Table::Read(stream, entries);

  PropertyList list;
  if (offsets.Delivered() <= entries) {
    // The stream ended inside the offset table, and every slot it delivered
    // was 0 (anything else failed the check above): every block is empty,
    // so each key named, and 0 for the keys not delivered, gets no bytes.
    // Walking the count itself would cost time in what it claims.
    for (const uint32_t key : keys.Values()) list.try_emplace(static_cast<int32_t>(key));
    if (keys.Delivered() < entries) list.try_emplace(0);
    return list;
  }

  // Blocks come largest key first, so in a well-formed list each one goes
  // in front of all the others.
  for (uint64_t block = 0; block < entries; ++block) {
    const auto key = static_cast<int32_t>(keys[entries - 1 - block]);
    std::vector<uint8_t> data;
    ReadExactly(stream, offsets[block + 1] - offsets[block], data,
                "property list entry " + std::to_string(key));
    list.insert_or_assign(list.begin(), key, std::move(data));
  }
  return list;
}

}  // namespace PList

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string>

#include "plist/layout.h"
#include "quvutils/plist.h"

namespace PList {
namespace {

// Gathers the many small fields and entries into few stream writes. The
// format reports no write failure, so neither does this.
class BufferedWriter {
 public:
  explicit BufferedWriter(QuvUtils::Stream& stream) noexcept : m_stream(stream) {}
  BufferedWriter(const BufferedWriter&) = delete;
  BufferedWriter& operator=(const BufferedWriter&) = delete;

  void PutUInt32(uint32_t value) {
    if (kCapacity - m_used < Layout::kFieldSize) Flush();
    Layout::StoreUInt32(m_buffer.data() + m_used, value);
    m_used += Layout::kFieldSize;
  }

  void PutBytes(const uint8_t* bytes, size_t size) {
    if (size == 0) return;
    if (size > kCapacity - m_used) {
      Flush();
      if (size >= kCapacity) {
        // Callers check beforehand that every size fits 32 bits.
        m_stream.Write(bytes, static_cast<unsigned>(size));
        return;
      }
    }
    std::memcpy(m_buffer.data() + m_used, bytes, size);
    m_used += size;
  }

  void PutZeros(size_t size) {
    while (size > 0) {
      if (m_used == kCapacity) Flush();
      const size_t piece = std::min(size, kCapacity - m_used);
      std::memset(m_buffer.data() + m_used, 0, piece);
      m_used += piece;
      size -= piece;
    }
  }

  void Flush() {
    if (m_used > 0) m_stream.Write(m_buffer.data(), static_cast<unsigned>(m_used));
    m_used = 0;
  }

 private:
  static constexpr size_t kCapacity = 64 * 1024;

  QuvUtils::Stream& m_stream;
  std::array<uint8_t, kCapacity> m_buffer;
  size_t m_used = 0;
};

using Entry = PropertyList::value_type;

// The entries largest key first, as the offset table and the data area run.
// The later passes walk this array instead of stepping through the tree
// again, which costs a dependent load per node.
std::vector<const Entry*> InDescendingKeyOrder(const PropertyList& list) {
  std::vector<const Entry*> entries;
  entries.reserve(list.size());
  for (auto entry = list.rbegin(); entry != list.rend(); ++entry) entries.push_back(&*entry);
  return entries;
}

// 20 + H + 8N + D, which the format keeps in 32 bits.
uint32_t TotalSize(const std::vector<const Entry*>& entries, uint32_t headerLength) {
  uint64_t total = uint64_t{Layout::kFixedSize} + headerLength + uint64_t{2} * Layout::kFieldSize * entries.size();
  for (const Entry* entry : entries) total += entry->second.size();
  if (total > std::numeric_limits<uint32_t>::max())
    throw FormatError("property list of " + std::to_string(total) +
                      " bytes does not fit the format's 32-bit sizes");
  return static_cast<uint32_t>(total);
}

}  // namespace

void Write(const PropertyList& list, QuvUtils::Stream stream, const void* header, uint32_t headerLength) {
  const std::vector<const Entry*> entries = InDescendingKeyOrder(list);
  const uint32_t totalSize = TotalSize(entries, headerLength);
  const auto count = static_cast<uint32_t>(entries.size());
  const uint32_t offsetTablePosition = Layout::kLeadingFieldsSize + headerLength;
  const uint32_t keyTablePosition = offsetTablePosition + Layout::kFieldSize * (count + 1);
  const uint32_t dataPosition = keyTablePosition + Layout::kFieldSize * count;

  BufferedWriter out(stream);
  out.PutUInt32(totalSize);
  out.PutUInt32(count);
  out.PutUInt32(offsetTablePosition);
  out.PutUInt32(keyTablePosition);
  if (header != nullptr)
    out.PutBytes(static_cast<const uint8_t*>(header), headerLength);
  else
    out.PutZeros(headerLength);

  uint32_t position = dataPosition;
  for (const Entry* entry : entries) {
    out.PutUInt32(position);
    position += static_cast<uint32_t>(entry->second.size());
  }
  out.PutUInt32(totalSize);

  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
    out.PutUInt32(static_cast<uint32_t>((*entry)->first));
  for (const Entry* entry : entries) out.PutBytes(entry->second.data(), entry->second.size());
  out.Flush();
}

}  // namespace PList

/*
 * Gives streams one way to reach bytes in memory, either borrowed and fixed or owned and growing.
 * The borrowed kind keeps the caller's pointer without copying, so that memory must outlive it.
 * The owned kind allocates when it first grows and frees the block in its destructor. Callers keep
 * offsets within the current size.
 */
#include "quvutils/streams/data_container.h"

#include <cstdlib>
#include <cstring>

namespace QuvUtils::DataContainer {

Base::~Base() = default;

ConstBuffer::ConstBuffer(const void* data, unsigned size) noexcept
    : m_data(static_cast<const uint8_t*>(data)), m_size(data ? size : 0) {}

const uint8_t* ConstBuffer::GetData(unsigned offset) const { return m_data ? m_data + offset : nullptr; }
uint8_t* ConstBuffer::GetWritableData(unsigned) { return nullptr; }
bool ConstBuffer::Resize(unsigned) { return false; }
unsigned ConstBuffer::GetSize() const { return m_size; }
bool ConstBuffer::IsReadOnly() const { return true; }

MemBuffer::~MemBuffer() { std::free(m_data); }

const uint8_t* MemBuffer::GetData(unsigned offset) const { return m_size ? m_data + offset : nullptr; }
uint8_t* MemBuffer::GetWritableData(unsigned offset) { return m_size ? m_data + offset : nullptr; }
unsigned MemBuffer::GetSize() const { return m_size; }
bool MemBuffer::IsReadOnly() const { return false; }

bool MemBuffer::Resize(unsigned size) {
  if (size > m_capacity) {
    size_t capacity = GrownCapacity(m_capacity, size);
    // realloc moves the pages of a large block instead of copying them.
    auto* grown = static_cast<uint8_t*>(std::realloc(m_data, capacity));
    if (grown == nullptr && capacity > size) {
      // The growth margin is a speed-up, not a need: try the exact size.
      capacity = size;
      grown = static_cast<uint8_t*>(std::realloc(m_data, capacity));
    }
    // A failed realloc leaves the old block valid, so data, capacity and size stay as they were.
    if (grown == nullptr) return false;
    m_data = grown;
    m_capacity = capacity;
  }
  // Shrinking keeps the block and its old bytes, so growth within the capacity has to clear them
  // too: going from 10 to 4 and back to 10 zeroes bytes 4 to 9.
  if (size > m_size) std::memset(m_data + m_size, 0, size - m_size);
  m_size = size;
  return true;
}

}  // namespace QuvUtils::DataContainer

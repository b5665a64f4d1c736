// The byte containers behind memory streams. A container is counted (plainly,
// like the streams over it) and decides who owns the bytes and whether a
// stream over it may write and grow.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "quvutils/export.h"

namespace QuvUtils::DataContainer {

class QUVUTILS_API Base {
 public:
  Base(const Base&) = delete;
  Base& operator=(const Base&) = delete;

  void AddRef() noexcept { ++m_refCount; }
  void Release() noexcept {
    if (--m_refCount == 0) delete this;
  }

  virtual ~Base();
  // Callers ask only for offsets below GetSize().
  virtual const uint8_t* GetData(unsigned offset) const = 0;
  // Null when the container cannot be written.
  virtual uint8_t* GetWritableData(unsigned offset) = 0;
  // Makes the size exactly `size`, new bytes 0; false when the size is fixed
  // or the memory cannot be had.
  virtual bool Resize(unsigned size) = 0;
  virtual unsigned GetSize() const = 0;
  virtual bool IsReadOnly() const = 0;

 protected:
  Base() noexcept = default;

 private:
  int32_t m_refCount = 1;
};

// The growth rule of every writable container: by half of the capacity, or
// to the required size when that is larger, so that a long run of small
// writes costs amortised constant time per byte.
constexpr size_t GrownCapacity(size_t capacity, size_t required) noexcept {
  const size_t grown = capacity + capacity / 2;
  return grown > required ? grown : required;
}

// The 32-bit size a container over a caller's vector reports. A vector of
// more than 4 GiB reports 0xFFFFFFFF: a wrapped size would let a write
// "grow" the vector down to a few bytes and lose the caller's data.
constexpr unsigned ReportedSize(size_t size) noexcept {
  constexpr size_t largest = 0xFFFFFFFFu;
  return static_cast<unsigned>(size < largest ? size : largest);
}

// A caller's read-only buffer; the caller keeps it alive and unchanged in
// size for as long as any stream uses it.
class QUVUTILS_API ConstBuffer final : public Base {
 public:
  ConstBuffer(const void* data, unsigned size) noexcept;
  const uint8_t* GetData(unsigned offset) const override;
  uint8_t* GetWritableData(unsigned offset) override;
  bool Resize(unsigned size) override;
  unsigned GetSize() const override;
  bool IsReadOnly() const override;

 private:
  const uint8_t* m_data;
  unsigned m_size;
};

// A caller's read-only byte vector, seen live: changes the caller makes are
// seen by the streams over it.
template <typename Byte>
class BasicConstVector final : public Base {
  static_assert(sizeof(Byte) == 1);

 public:
  explicit BasicConstVector(const std::vector<Byte>& bytes) noexcept : m_bytes(bytes) {}
  const uint8_t* GetData(unsigned offset) const override {
    return m_bytes.empty() ? nullptr : reinterpret_cast<const uint8_t*>(m_bytes.data()) + offset;
  }
  uint8_t* GetWritableData(unsigned) override { return nullptr; }
  bool Resize(unsigned) override { return false; }
  unsigned GetSize() const override { return ReportedSize(m_bytes.size()); }
  bool IsReadOnly() const override { return true; }

 private:
  const std::vector<Byte>& m_bytes;
};

// A caller's byte vector that streams write into and grow. A write never
// shortens it; of a vector past 4 GiB the streams see the first 4 GiB - 1
// bytes, and only an explicit SetSize cuts it.
template <typename Byte>
class BasicVector final : public Base {
  static_assert(sizeof(Byte) == 1);

 public:
  explicit BasicVector(std::vector<Byte>& bytes) noexcept : m_bytes(bytes) {}
  const uint8_t* GetData(unsigned offset) const override {
    return m_bytes.empty() ? nullptr : reinterpret_cast<const uint8_t*>(m_bytes.data()) + offset;
  }
  uint8_t* GetWritableData(unsigned offset) override {
    return m_bytes.empty() ? nullptr : reinterpret_cast<uint8_t*>(m_bytes.data()) + offset;
  }
  bool Resize(unsigned size) override {
    try {
      if (size > m_bytes.capacity()) Reserve(size);
      m_bytes.resize(size);
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }
  unsigned GetSize() const override { return ReportedSize(m_bytes.size()); }
  bool IsReadOnly() const override { return false; }

 private:
  // The growth margin is a speed-up, not a need: when memory does not hold
  // it next to the old bytes, the exact size may still fit.
  void Reserve(unsigned size) {
    const size_t grown = GrownCapacity(m_bytes.capacity(), size);
    try {
      m_bytes.reserve(grown);
    } catch (const std::bad_alloc&) {
      if (grown == size) throw;
      m_bytes.reserve(size);
    }
  }

  std::vector<Byte>& m_bytes;
};

using ConstVector = BasicConstVector<uint8_t>;
using ConstSignedVector = BasicConstVector<int8_t>;
using Vector = BasicVector<uint8_t>;
using SignedVector = BasicVector<int8_t>;

// Bytes of the container's own, freed with it. Kept in a block of the C heap
// rather than a std::vector so that growing a large buffer can move pages
// instead of copying bytes.
class QUVUTILS_API MemBuffer final : public Base {
 public:
  MemBuffer() noexcept = default;
  ~MemBuffer() override;
  const uint8_t* GetData(unsigned offset) const override;
  uint8_t* GetWritableData(unsigned offset) override;
  bool Resize(unsigned size) override;
  unsigned GetSize() const override;
  bool IsReadOnly() const override;
  size_t GetCapacity() const noexcept { return m_capacity; }

 private:
  uint8_t* m_data = nullptr;
  unsigned m_size = 0;
  size_t m_capacity = 0;
};

}  // namespace QuvUtils::DataContainer

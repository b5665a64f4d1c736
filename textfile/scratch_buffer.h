// Buffers kept per thread between lines, so that reading or writing a line
// allocates nothing once they have grown to the longest line; a buffer that
// grew past kScratchKeep is given back after its line.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace QuvUtils::TextFile {

inline constexpr size_t kScratchKeep = size_t{1} << 20;

// A vector for a line to be gathered in. It is moved out of its
// thread-local home for the line and back afterwards, so that the line loop
// works on a local the stream calls cannot reach, which the compiler keeps
// in registers.
template <typename Unit>
class ScratchBuffer {
 public:
  ScratchBuffer() : m_units(std::move(Home())) { m_units.clear(); }
  ~ScratchBuffer() {
    if (m_units.capacity() <= kScratchKeep) Home() = std::move(m_units);
  }
  ScratchBuffer(const ScratchBuffer&) = delete;
  ScratchBuffer& operator=(const ScratchBuffer&) = delete;
  std::vector<Unit>& operator*() { return m_units; }
  std::vector<Unit>* operator->() { return &m_units; }

 private:
  static std::vector<Unit>& Home() {
    thread_local std::vector<Unit> units;
    return units;
  }
  std::vector<Unit> m_units;
};

// Room for a converter to write into: never filled in advance, so that a
// line costs only the bytes it writes.
template <typename Unit>
class ScratchRoom {
 public:
  ScratchRoom() : m_room{std::move(Home().units), std::exchange(Home().size, 0)} {}
  ~ScratchRoom() {
    if (m_room.size <= kScratchKeep) Home() = std::move(m_room);
  }
  ScratchRoom(const ScratchRoom&) = delete;
  ScratchRoom& operator=(const ScratchRoom&) = delete;

  // At least `count` units; throws std::bad_alloc when they cannot be had.
  Unit* Get(size_t count) {
    if (count > m_room.size) {
      m_room.units.reset(new Unit[count]);
      m_room.size = count;
    }
    return m_room.units.get();
  }

 private:
  struct Room {
    std::unique_ptr<Unit[]> units;
    size_t size = 0;
  };
  static Room& Home() {
    thread_local Room room;
    return room;
  }
  Room m_room;
};

}  // namespace QuvUtils::TextFile

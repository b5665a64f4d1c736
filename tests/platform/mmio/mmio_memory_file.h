// A file in memory behind an I/O procedure that records every message it
// receives, in the notation of the platform's own traces:
// "SEEK(0,1)=12;READ(12)=12;WRITE(4:28000000)=4". Switches make its reads,
// writes, seeks, opening and closing fail on demand.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quvutils/platform/mmio.h"

namespace quv_test {

std::vector<uint8_t> FromHex(std::string_view hex);
std::string ToHex(const void* data, size_t size);

class MemoryFile {
 public:
  explicit MemoryFile(std::vector<uint8_t> bytes = {}) : m_bytes(std::move(bytes)) {}

  // The record that opens this file: its procedure, with `this` in the
  // first user word.
  MMIOINFO Info();
  HMMIO Open(DWORD flags = MMIO_READWRITE, LPCWSTR name = nullptr);

  // The messages since the last call, joined by ';'.
  std::string TakeLog();

  const std::vector<uint8_t>& bytes() const { return m_bytes; }
  LONG position() const { return m_position; }

  bool fail_reads = false;
  bool fail_writes = false;
  bool fail_seeks = false;
  bool short_writes = false;  // at most one byte per write
  LRESULT open_answer = 0;
  LRESULT close_answer = 0;
  int opens = 0;
  int closes = 0;

 private:
  static LRESULT Procedure(LPSTR lpmmioinfo, UINT message, LPARAM first, LPARAM second);
  LRESULT Handle(MMIOINFO& info, UINT message, LPARAM first, LPARAM second);
  void Record(std::string entry);

  std::vector<uint8_t> m_bytes;
  LONG m_position = 0;
  std::string m_log;
};

}  // namespace quv_test

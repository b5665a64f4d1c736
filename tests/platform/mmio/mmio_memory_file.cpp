/*
 * Serves a byte vector as a multimedia I/O file and turns bytes into hex and back for the tests.
 * Info puts the object's address in adwInfo[0] beside the static Procedure, which gets the object
 * back from that word at each message and passes the message to Handle. Handle works on m_bytes at
 * m_position, mirrors the position in info.lDiskOffset after a transfer or seek, and logs the
 * message until TakeLog empties the log. The object must outlive its open handle, which holds only
 * the bare address.
 */
#include "mmio_memory_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quv_test {

std::vector<uint8_t> FromHex(std::string_view hex) {
  std::vector<uint8_t> bytes;
  // Takes two digits at a time, so "0aff" gives 10 and 255; an odd last digit is dropped.
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return bytes;
}

std::string ToHex(const void* data, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<const uint8_t*>(data)[i];
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

MMIOINFO MemoryFile::Info() {
  MMIOINFO info{};
  info.pIOProc = &MemoryFile::Procedure;
  info.adwInfo[0] = reinterpret_cast<DWORD_PTR>(this);
  return info;
}

// Rewinds the position but keeps the bytes. The record is local, so a test that wants wErrorRet
// calls mmioOpenW with Info() itself.
HMMIO MemoryFile::Open(DWORD flags, LPCWSTR name) {
  MMIOINFO info = Info();
  m_position = 0;
  return mmioOpenW(name, &info, flags);
}

std::string MemoryFile::TakeLog() { return std::exchange(m_log, {}); }

void MemoryFile::Record(std::string entry) {
  if (!m_log.empty()) m_log += ';';
  m_log += entry;
}

LRESULT MemoryFile::Procedure(LPSTR lpmmioinfo, UINT message, LPARAM first, LPARAM second) {
  auto& info = *reinterpret_cast<MMIOINFO*>(lpmmioinfo);
  return reinterpret_cast<MemoryFile*>(info.adwInfo[0])->Handle(info, message, first, second);
}

LRESULT MemoryFile::Handle(MMIOINFO& info, UINT message, LPARAM first, LPARAM second) {
  const auto number = [](LPARAM value) { return std::to_string(static_cast<long long>(value)); };
  switch (message) {
    case MMIOM_OPEN:
      ++opens;
      Record(std::string("OPEN(") + (first ? "name" : "null") + "," + number(second) + ")");
      return open_answer;
    case MMIOM_CLOSE:
      ++closes;
      Record("CLOSE(" + number(first) + ")");
      return close_answer;
    case MMIOM_READ: {
      const auto wanted = static_cast<LONG>(second);
      if (fail_reads || wanted < 0) {
        Record("READ(" + number(second) + ")=-1");
        return -1;
      }
      const LONG size = static_cast<LONG>(m_bytes.size());
      // A read is cut at the end: 8 wanted at position 3 of 8 gives 5. At or past the end it gives
      // 0, which is no failure.
      const LONG count = m_position >= size ? 0 : std::min(wanted, size - m_position);
      if (count > 0) std::memcpy(reinterpret_cast<void*>(first), m_bytes.data() + m_position, static_cast<size_t>(count));
      m_position += count;
      info.lDiskOffset = m_position;
      Record("READ(" + number(second) + ")=" + number(count));
      return count;
    }
    case MMIOM_WRITE:
    case MMIOM_WRITEFLUSH: {
      const auto* data = reinterpret_cast<const uint8_t*>(first);
      const auto wanted = static_cast<LONG>(second);
      // Built before the outcome is known, so a refused write logs its bytes too. The max keeps a
      // negative count from becoming a huge size_t.
      const std::string what = "WRITE(" + number(second) + ":" + ToHex(data, static_cast<size_t>(std::max(wanted, 0))) + ")=";
      if (fail_writes || wanted < 0) {
        Record(what + "-1");
        return -1;
      }
      const LONG count = short_writes ? std::min<LONG>(wanted, 1) : wanted;
      // Writing past the end fills the gap with zeros: 2 bytes at position 5 of a 3-byte file make
      // it 7 long.
      if (m_bytes.size() < static_cast<size_t>(m_position + count)) m_bytes.resize(static_cast<size_t>(m_position + count));
      if (count > 0) std::memcpy(m_bytes.data() + m_position, data, static_cast<size_t>(count));
      m_position += count;
      info.lDiskOffset = m_position;
      Record(what + number(count));
      return count;
    }
    case MMIOM_SEEK: {
      // Narrowing to LONG gives a 32-bit offset its sign, and the 64-bit sum cannot overflow. An
      // unknown origin counts from 0, and a target past the end is allowed.
      const auto offset = static_cast<int64_t>(static_cast<LONG>(first));
      const int64_t base = second == SEEK_CUR ? m_position : second == SEEK_END ? static_cast<int64_t>(m_bytes.size()) : 0;
      const int64_t target = base + offset;
      const std::string what = "SEEK(" + number(first) + "," + number(second) + ")=";
      if (fail_seeks || target < 0 || target > INT32_MAX) {
        Record(what + "-1");
        return -1;
      }
      m_position = static_cast<LONG>(target);
      info.lDiskOffset = m_position;
      Record(what + number(m_position));
      return m_position;
    }
    default:
      Record("MSG" + number(message));
      return 0;
  }
}

}  // namespace quv_test

#include "quvutils/textfile/iunicode_file.h"

#include "quvutils/platform/codepage.h"
#include "quvutils/streams/read_window.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr size_t kLineReserve = 1000;
// Scratch buffers are kept per thread between lines, so that reading a line
// allocates nothing once the buffers have grown to the longest line; a
// buffer that grew past this is given back after its line.
constexpr size_t kScratchKeep = size_t{1} << 20;

// The buffer is moved out of its thread-local home for the line and back
// afterwards, so that the line loop works on a local the stream calls
// cannot reach, which the compiler keeps in registers.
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
constexpr uint8_t kLineFeed = 0x0A;

// The conversion takes an int count: a longer line goes in pieces of at
// most this many bytes, each cut where no character is cut.
constexpr size_t kConversionPiece = size_t{1} << 30;

// How much of `bytes` the next conversion takes: all of them when they fit
// a piece, else a piece that ends before a character starts. In UTF-8 that
// is any byte that is no continuation byte; in the other code pages a byte
// below 0x40, which no double-byte code page uses as a second byte.
size_t PieceOfLine(const char* bytes, size_t size, UINT code_page) {
  if (size <= kConversionPiece) return size;
  size_t cut = kConversionPiece;
  if (code_page == CP_UTF8) {
    for (int back = 0; back < 3 && (static_cast<uint8_t>(bytes[cut]) & 0xC0) == 0x80; ++back) --cut;
    return cut;
  }
  constexpr size_t kLookBack = 64 * 1024;
  for (size_t at = cut; at > cut - kLookBack; --at)
    if (static_cast<uint8_t>(bytes[at - 1]) < 0x40) return at;
  return cut;  // no safe place: a character may come out as two replacements
}
constexpr uint8_t kCarriageReturn = 0x0D;

// The reads of one byte and of one code unit, once per byte of the text:
// functions of this file rather than members, so that the line loops have
// them inline. True when no byte came.
bool ReadNarrowChar(QuvUtils::Stream& stream, uint8_t* byte) {
  unsigned read = 0;
  return !stream.Read(byte, 1, read) || read != 1;
}

// True when no full code unit came; a single byte that came is left in the
// low byte of `unit`.
bool ReadWideChar(QuvUtils::Stream& stream, bool big_endian, char16_t* unit) {
  uint8_t bytes[2];
  unsigned read = 0;
  if (!stream.Read(bytes, 2, read)) return true;
  if (read == 1) *unit = static_cast<char16_t>((*unit & 0xFF00) | bytes[0]);
  if (read != 2) return true;
  *unit = big_endian ? static_cast<char16_t>(bytes[0] << 8 | bytes[1]) : static_cast<char16_t>(bytes[1] << 8 | bytes[0]);
  return false;
}

// The stream's in-place window, when it offers one, held for one line.
class ReadWindow {
 public:
  explicit ReadWindow(IStream* stream) {
    void* window = nullptr;
    if (stream != nullptr && SUCCEEDED(stream->QueryInterface(QuvUtils::IID_IStreamReadWindow, &window)))
      m_window = static_cast<QuvUtils::IStreamReadWindow*>(window);
  }
  ~ReadWindow() {
    if (m_window) m_window->Release();
  }
  ReadWindow(const ReadWindow&) = delete;
  ReadWindow& operator=(const ReadWindow&) = delete;

  // False when no bytes are at hand in place.
  bool Get(const uint8_t*& begin, const uint8_t*& end) {
    if (m_window == nullptr) return false;
    m_window->GetReadWindow(begin, end);
    return begin != end;
  }
  void Consume(size_t count) { m_window->ConsumeReadWindow(count); }

 private:
  QuvUtils::IStreamReadWindow* m_window = nullptr;
};

void AppendDroppingCarriageReturns(std::vector<char>& bytes, const uint8_t* begin, const uint8_t* end) {
  while (begin != end) {
    const auto* cr = static_cast<const uint8_t*>(std::memchr(begin, kCarriageReturn, static_cast<size_t>(end - begin)));
    const uint8_t* stop = cr ? cr : end;
    bytes.insert(bytes.end(), begin, stop);
    begin = cr ? cr + 1 : end;
  }
}

}  // namespace

CIUnicodeFile::CIUnicodeFile() : CUnicodeFile(0u) {}

CIUnicodeFile::CIUnicodeFile(const char16_t* path, uint32_t code_page) : CUnicodeFile(path, ReadAccess, code_page) {
  ProcessBom();
}

CIUnicodeFile::CIUnicodeFile(IStream* stream, uint32_t code_page) : CUnicodeFile(stream, code_page) { ProcessBom(); }

CIUnicodeFile& CIUnicodeFile::operator=(CIUnicodeFile& other) {
  CUnicodeFile::operator=(other);
  return *this;
}

CIUnicodeFile::~CIUnicodeFile() = default;

bool CIUnicodeFile::Open(const char16_t* path) {
  if (!CUnicodeFile::Open(path, ReadAccess)) return false;
  try {
    ProcessBom();
  } catch (...) {
    return false;
  }
  return true;
}

bool CIUnicodeFile::Open(IStream* stream) {
  if (!CUnicodeFile::Open(stream)) return false;
  try {
    ProcessBom();
  } catch (...) {
    return false;
  }
  return true;
}

void CIUnicodeFile::ProcessBom() {
  SetEncoding(GetEncodingFromBom(ReadVec(GetSizeOfLargestBom())));
  SeekToBegin();
}

bool CIUnicodeFile::ReadString(std::u16string& line) {
  line.clear();
  ScratchBuffer<char16_t> buffer;
  const bool at_end = ReadLineBuffer(*buffer);
  if (!buffer->empty()) line.assign(buffer->data(), buffer->size());
  return at_end;
}

bool CIUnicodeFile::ReadLineBuffer(std::vector<char16_t>& line) {
  switch (GetEncoding()) {
    case Ansi:
    case Utf8:
      return ReadLineBufferA(line);
    case Utf16LE:
    case Utf16BE:
      return ReadLineBufferW(line);
  }
  line.clear();
  return true;
}


bool CIUnicodeFile::ReadLineBufferA(std::vector<char16_t>& line) {
  line.clear();
  ScratchBuffer<char> scratch;
  std::vector<char>& bytes = *scratch;
  bytes.reserve(kLineReserve);
  ReadWindow window(m_stream);
  bool read_any = false;
  for (;;) {
    // Where the stream lets us, the rest of the line is taken from its
    // buffered bytes in place; the position moves as byte reads would.
    const uint8_t* begin = nullptr;
    const uint8_t* end = nullptr;
    if (window.Get(begin, end)) {
      read_any = true;
      const auto* line_feed = static_cast<const uint8_t*>(std::memchr(begin, kLineFeed, static_cast<size_t>(end - begin)));
      const uint8_t* stop = line_feed ? line_feed : end;
      AppendDroppingCarriageReturns(bytes, begin, stop);
      window.Consume(static_cast<size_t>(stop - begin) + (line_feed ? 1 : 0));
      if (line_feed) break;
      continue;
    }
    uint8_t byte = 0;
    if (ReadNarrowChar(m_stream, &byte)) break;
    read_any = true;
    if (byte == kLineFeed) break;
    if (byte != kCarriageReturn) bytes.push_back(static_cast<char>(byte));
  }
  if (!read_any) return true;
  if (bytes.empty()) return false;

  // The whole line at once, so that no multi-byte character is cut. No
  // code page makes more UTF-16 units than it had bytes, so one call into
  // room for that many answers what a size query would have.
  const UINT code_page = GetEncoding() == Utf8 ? CP_UTF8 : GetCodePage();
  if (bytes.size() <= kConversionPiece) {
    line.resize(bytes.size());
  } else {
    // A line of gigabytes: its exact size first, so that the units take no
    // more memory than they need beside the bytes.
    size_t needed = 0;
    for (size_t done = 0; done < bytes.size();) {
      const size_t piece = PieceOfLine(bytes.data() + done, bytes.size() - done, code_page);
      needed += static_cast<size_t>(
          MultiByteToWideChar(code_page, 0, bytes.data() + done, static_cast<int>(piece), nullptr, 0));
      done += piece;
    }
    line.resize(needed);
  }
  size_t done = 0;
  size_t units = 0;
  while (done < bytes.size()) {
    const size_t piece = PieceOfLine(bytes.data() + done, bytes.size() - done, code_page);
    const int count = static_cast<int>(piece);
    const int room = static_cast<int>(std::min(line.size() - units, piece));
    units += static_cast<size_t>(
        MultiByteToWideChar(code_page, 0, bytes.data() + done, count, line.data() + units, room));
    done += piece;
  }
  line.resize(units);
  return false;
}

bool CIUnicodeFile::ReadLineBufferW(std::vector<char16_t>& line) {
  line.clear();
  line.reserve(kLineReserve);
  const bool big_endian = GetEncoding() == Utf16BE;
  char16_t unit = 0;
  if (ReadWideChar(m_stream, big_endian, &unit)) return true;
  do {
    if (unit == kLineFeed) break;
    if (unit != kCarriageReturn) line.push_back(unit);
  } while (!ReadWideChar(m_stream, big_endian, &unit));
  return false;
}

#include "quvutils/textfile/iunicode_file.h"

#include "quvutils/platform/codepage.h"
#include "quvutils/streams/read_window.h"
#include "textfile/scratch_buffer.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

using QuvUtils::TextFile::ScratchBuffer;

constexpr size_t kLineReserve = 1000;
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

  // Hands the bytes at hand in place to `take`, which answers how many it
  // took; false when there were none. The window is given back on every
  // path out, also when `take` throws, since the stream may hold a lock.
  template <typename Take>
  bool Scan(Take take) {
    if (m_window == nullptr) return false;
    const uint8_t* begin = nullptr;
    const uint8_t* end = nullptr;
    m_window->GetReadWindow(begin, end);
    struct GiveBack {
      QuvUtils::IStreamReadWindow* window;
      size_t taken = 0;
      ~GiveBack() { window->ConsumeReadWindow(taken); }
    } give_back{m_window};
    if (begin == end) return false;
    give_back.taken = take(begin, end);
    return true;
  }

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

// The whole line at once, so that no multi-byte character is cut. No code
// page makes more UTF-16 units than it had bytes, so one call into room for
// that many answers what a size query would have.
// Appends the line's bytes as UTF-16. No code page makes more units than
// it had bytes, so one call into room for that many answers what a size
// query would. A line of gigabytes goes in pieces cut between characters,
// as the converter counts in int, with its exact size counted first so
// that the units take no more memory than they need beside the bytes.
void AppendConverted(UINT code_page, const uint8_t* bytes, size_t size, std::u16string& line) {
  const auto* text = reinterpret_cast<const char*>(bytes);
  const size_t start = line.size();
  if (size <= kConversionPiece) {
    if (size == 0) return;
    line.resize(start + size);
    const int units =
        MultiByteToWideChar(code_page, 0, text, static_cast<int>(size), line.data() + start, static_cast<int>(size));
    line.resize(start + static_cast<size_t>(units));
    return;
  }
  size_t needed = 0;
  for (size_t done = 0; done < size;) {
    const size_t piece = PieceOfLine(text + done, size - done, code_page);
    needed += static_cast<size_t>(MultiByteToWideChar(code_page, 0, text + done, static_cast<int>(piece), nullptr, 0));
    done += piece;
  }
  line.resize(start + needed);
  size_t units = start;
  for (size_t done = 0; done < size;) {
    const size_t piece = PieceOfLine(text + done, size - done, code_page);
    const int room = static_cast<int>(std::min(line.size() - units, piece));
    units += static_cast<size_t>(
        MultiByteToWideChar(code_page, 0, text + done, static_cast<int>(piece), line.data() + units, room));
    done += piece;
  }
  line.resize(units);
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
  return ReadLineBuffer(line);
}

bool CIUnicodeFile::ReadLineBuffer(std::u16string& line) {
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


bool CIUnicodeFile::ReadLineBufferA(std::u16string& line) {
  line.clear();
  const UINT code_page = GetEncoding() == Utf8 ? CP_UTF8 : GetCodePage();
  ReadWindow window(m_stream);
  // Most lines lie whole in the stream's window with no carriage return
  // but the one before the line feed: converted from there, in one step.
  bool converted_in_place = false;
  window.Scan([&](const uint8_t* begin, const uint8_t* end) -> size_t {
    const auto* line_feed = static_cast<const uint8_t*>(std::memchr(begin, kLineFeed, static_cast<size_t>(end - begin)));
    if (line_feed == nullptr) return 0;
    const uint8_t* stop = line_feed != begin && line_feed[-1] == kCarriageReturn ? line_feed - 1 : line_feed;
    if (std::memchr(begin, kCarriageReturn, static_cast<size_t>(stop - begin)) != nullptr) return 0;
    AppendConverted(code_page, begin, static_cast<size_t>(stop - begin), line);
    converted_in_place = true;
    return static_cast<size_t>(line_feed + 1 - begin);
  });
  if (converted_in_place) return false;

  ScratchBuffer<char> scratch;
  std::vector<char>& bytes = *scratch;
  bytes.reserve(kLineReserve);
  bool read_any = false;
  for (;;) {
    // Where the stream lets us, the rest of the line is taken from its
    // buffered bytes in place; the position moves as byte reads would.
    bool line_ended = false;
    const bool scanned = window.Scan([&](const uint8_t* begin, const uint8_t* end) {
      const auto* line_feed = static_cast<const uint8_t*>(std::memchr(begin, kLineFeed, static_cast<size_t>(end - begin)));
      const uint8_t* stop = line_feed ? line_feed : end;
      AppendDroppingCarriageReturns(bytes, begin, stop);
      line_ended = line_feed != nullptr;
      return static_cast<size_t>(stop - begin) + (line_ended ? 1 : 0);
    });
    if (scanned) {
      read_any = true;
      if (line_ended) break;
      continue;
    }
    uint8_t byte = 0;
    if (ReadNarrowChar(m_stream, &byte)) break;
    read_any = true;
    if (byte == kLineFeed) break;
    if (byte != kCarriageReturn) bytes.push_back(static_cast<char>(byte));
  }
  if (!read_any) return true;
  AppendConverted(code_page, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), line);
  return false;
}

bool CIUnicodeFile::ReadLineBufferW(std::u16string& line) {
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

#include "quvutils/textfile/iunicode_file.h"

#include "quvutils/platform/codepage.h"

namespace {

constexpr size_t kLineReserve = 1000;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCarriageReturn = 0x0D;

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
  std::vector<char16_t> buffer;
  const bool at_end = ReadLineBuffer(buffer);
  if (!buffer.empty()) line.assign(buffer.data(), buffer.size());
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

// Straight to the stream: these run once per byte of the text.
bool CIUnicodeFile::ReadNarrowChar(uint8_t* byte) {
  unsigned read = 0;
  return !m_stream.Read(byte, 1, read) || read != 1;
}

bool CIUnicodeFile::ReadWideChar(char16_t* unit) {
  uint8_t bytes[2];
  unsigned read = 0;
  if (!m_stream.Read(bytes, 2, read)) return true;
  if (read == 1) *unit = static_cast<char16_t>((*unit & 0xFF00) | bytes[0]);
  if (read != 2) return true;
  *unit = GetEncoding() == Utf16BE ? static_cast<char16_t>(bytes[0] << 8 | bytes[1])
                                   : static_cast<char16_t>(bytes[1] << 8 | bytes[0]);
  return false;
}

bool CIUnicodeFile::ReadLineBufferA(std::vector<char16_t>& line) {
  line.clear();
  std::vector<char> bytes;
  bytes.reserve(kLineReserve);
  uint8_t byte = 0;
  if (ReadNarrowChar(&byte)) return true;
  do {
    if (byte == kLineFeed) break;
    if (byte != kCarriageReturn) bytes.push_back(static_cast<char>(byte));
  } while (!ReadNarrowChar(&byte));
  if (bytes.empty()) return false;

  // The whole line at once, so that no multi-byte character is cut.
  const UINT code_page = GetEncoding() == Utf8 ? CP_UTF8 : GetCodePage();
  const int size = bytes.size() > 0x7FFFFFFF ? 0 : static_cast<int>(bytes.size());
  const int units = size == 0 ? 0 : MultiByteToWideChar(code_page, 0, bytes.data(), size, nullptr, 0);
  if (units > 0) {
    line.resize(static_cast<size_t>(units));
    MultiByteToWideChar(code_page, 0, bytes.data(), size, line.data(), units);
  }
  return false;
}

bool CIUnicodeFile::ReadLineBufferW(std::vector<char16_t>& line) {
  line.clear();
  line.reserve(kLineReserve);
  char16_t unit = 0;
  if (ReadWideChar(&unit)) return true;
  do {
    if (unit == kLineFeed) break;
    if (unit != kCarriageReturn) line.push_back(unit);
  } while (!ReadWideChar(&unit));
  return false;
}

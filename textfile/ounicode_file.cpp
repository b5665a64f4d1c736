#include "quvutils/textfile/ounicode_file.h"

#include <exception>
#include <string>
#include <vector>

#include "quvutils/platform/codepage.h"
#include "quvutils/platform/errors.h"
#include "quvutils/unicode.h"
#include "textfile/scratch_buffer.h"

namespace {

// The most code units converted at once: the converter counts in int, and
// no page makes more than three bytes of a unit.
constexpr size_t kLargestPiece = 0x7FFFFFFF / 3;

}  // namespace

COUnicodeFile::COUnicodeFile() : CUnicodeFile(0u) {}

COUnicodeFile::COUnicodeFile(const char16_t* path, Encoding encoding, uint32_t code_page, bool write_bom)
    : CUnicodeFile(path, WriteAccess, code_page), m_bWriteBom(write_bom) {
  SetEncoding(encoding);
  WriteBom();
}

COUnicodeFile::COUnicodeFile(const char16_t* path, uint32_t code_page, bool write_bom)
    : COUnicodeFile(path, Utf16LE, code_page, write_bom) {}

COUnicodeFile::COUnicodeFile(IStream* stream, Encoding encoding, uint32_t code_page, bool write_bom)
    : CUnicodeFile(stream, code_page), m_bWriteBom(write_bom) {
  SetEncoding(encoding);
  WriteBom();
}

COUnicodeFile& COUnicodeFile::operator=(COUnicodeFile& other) {
  CUnicodeFile::operator=(other);
  m_bWriteBom = other.m_bWriteBom;
  return *this;
}

COUnicodeFile::~COUnicodeFile() = default;

template <typename Opener>
bool COUnicodeFile::OpenAndWriteBom(Encoding encoding, Opener open) {
  if (!open()) return false;
  const Encoding previous = GetEncoding();
  SetEncoding(encoding);
  try {
    WriteBom();
  } catch (...) {
    Close();
    SetEncoding(previous);
    return false;
  }
  return true;
}

bool COUnicodeFile::Open(const char16_t* path, Encoding encoding) {
  return OpenAndWriteBom(encoding, [&] { return CUnicodeFile::Open(path, WriteAccess); });
}

bool COUnicodeFile::Open(IStream* stream, Encoding encoding) {
  return OpenAndWriteBom(encoding, [&] { return CUnicodeFile::Open(stream); });
}

void COUnicodeFile::WriteBom() {
  if (m_bWriteBom) WriteVec(GetBom(GetEncoding()));
}

void COUnicodeFile::WriteString(const char16_t* text) {
  if (!text) return;
  switch (GetEncoding()) {
    case Ansi:
    case Utf8:
      WriteNarrowString(text);
      break;
    case Utf16LE:
    case Utf16BE:
      WriteWideString(text);
      break;
  }
}

void COUnicodeFile::WriteWideString(const char16_t* text) {
  size_t count = 0;
  while (text[count] != 0) ++count;
  if (count == 0) return;
  const bool big_endian = GetEncoding() == Utf16BE;
  std::vector<uint8_t> bytes(2 * count);
  for (size_t i = 0; i < count; ++i) {
    const auto high = static_cast<uint8_t>(text[i] >> 8), low = static_cast<uint8_t>(text[i] & 0xFF);
    bytes[2 * i] = big_endian ? high : low;
    bytes[2 * i + 1] = big_endian ? low : high;
  }
  Write(bytes.data(), bytes.size());
}

void COUnicodeFile::WriteNarrowString(const char16_t* text) {
  size_t length = 0;
  while (text[length] != 0) ++length;
  const UINT code_page = GetEncoding() == Utf8 ? CP_UTF8 : GetCodePage();
  // Explicit lengths, so that no terminator is converted: a page whose NUL
  // is wider than one byte (1200, 1201) would otherwise leave part of it.
  // The converter counts in int; a longer text goes in pieces that never
  // part a surrogate pair.
  for (size_t done = 0; done < length;) {
    size_t units = length - done < kLargestPiece ? length - done : kLargestPiece;
    if (done + units < length && QuvUtils::Unicode::IsHighSurrogate(text[done + units - 1])) --units;
    if (!WriteNarrowPiece(code_page, text + done, static_cast<int>(units))) return;
    done += units;
  }
}

bool COUnicodeFile::WriteNarrowPiece(UINT code_page, const char16_t* text, int units) {
  // One conversion into room for three bytes a unit, kept between strings,
  // so that a line neither allocates nor converts twice; should a page ever
  // need more, its own size query sizes the room.
  QuvUtils::TextFile::ScratchRoom<char> room;
  const int capacity = 3 * units;
  int size = WideCharToMultiByte(code_page, 0, text, units, room.Get(static_cast<size_t>(capacity)), capacity,
                                 nullptr, nullptr);
  if (size == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    size = WideCharToMultiByte(code_page, 0, text, units, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return false;
    if (WideCharToMultiByte(code_page, 0, text, units, room.Get(static_cast<size_t>(size)), size, nullptr,
                            nullptr) != size)
      return false;
  }
  if (size <= 0) return false;
  Write(room.Get(0), static_cast<uint64_t>(size));
  return true;
}

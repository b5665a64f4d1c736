/*
 * Moves raw bytes to and from a stream and hides a leading byte order mark from seeking. Opening
 * replaces the held stream, and Read, Write and Seek then work on it, returning 0 while none is
 * held. Text is not converted here. The current encoding selects a row of the mark table, and that
 * row gives Seek the number of bytes to skip, so the encoding has to be set before the first seek.
 */
#include "quvutils/textfile/unicode_file.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "quvutils/streams/file_stream.h"

namespace {

// The table the marks are recognised from, in the order they are tested.
constexpr CUnicodeFile::BOM kBomRecords[] = {
    {CUnicodeFile::Utf16LE, 2, {0xFF, 0xFE, 0x00, 0x00}},
    {CUnicodeFile::Utf16BE, 2, {0xFE, 0xFF, 0x00, 0x00}},
    {CUnicodeFile::Utf8, 3, {0xEF, 0xBB, 0xBF, 0x00}},
    {CUnicodeFile::Ansi, 0, {0x00, 0x00, 0x00, 0x00}},
};

// The stream takes 32-bit counts; larger requests go in pieces.
constexpr uint64_t kLargestPiece = std::numeric_limits<uint32_t>::max();

}  // namespace

CUnicodeFile::CUnicodeFile(const char16_t* path, AccessMode mode, uint32_t code_page) : m_codePage(code_page) {
  // Open reports failure by its result, which a constructor cannot return, so here it becomes an
  // exception.
  if (!Open(path, mode)) throw std::exception();
}

CUnicodeFile::CUnicodeFile(uint32_t code_page) : m_codePage(code_page) {}

CUnicodeFile::CUnicodeFile(IStream* stream, uint32_t code_page) : m_stream(stream, true), m_codePage(code_page) {}

CUnicodeFile::CUnicodeFile(const CUnicodeFile& other) = default;

CUnicodeFile& CUnicodeFile::operator=(CUnicodeFile& other) {
  m_stream = other.m_stream;
  m_codePage = other.m_codePage;
  // Seek derives the mark's length from the encoding, so it has to travel with the stream.
  m_encoding = other.m_encoding;
  return *this;
}

CUnicodeFile::~CUnicodeFile() = default;

bool CUnicodeFile::Open(const char16_t* path, AccessMode mode) {
  // Released before the path is checked, so a failed open leaves no stream held, not the previous
  // one.
  m_stream.Release();
  if (!path) return false;
  m_stream = mode == WriteAccess ? QuvUtils::FileStream::Create(path) : QuvUtils::FileStream::Open(path);
  return static_cast<bool>(m_stream);
}

bool CUnicodeFile::Open(IStream* stream) {
  m_stream.Release();
  m_stream = stream;
  return stream != nullptr;
}

void CUnicodeFile::Close() { m_stream.Release(); }

uint64_t CUnicodeFile::Read(void* buffer, uint64_t count) {
  if (!m_stream) return 0;
  auto* bytes = static_cast<uint8_t*>(buffer);
  uint64_t total = 0;
  while (total < count) {
    // The minimum is taken in 64 bits, so the cast loses nothing: a count of 5368709120 goes as
    // 4294967295 and then 1073741825 bytes.
    const auto piece = static_cast<unsigned>(std::min(count - total, kLargestPiece));
    unsigned read = 0;
    if (!m_stream.Read(bytes + total, piece, read)) break;
    total += read;
    // A short piece ends the loop, so the result can be less than count without any call having
    // failed.
    if (read < piece) break;
  }
  return total;
}

uint64_t CUnicodeFile::Write(const void* buffer, uint64_t count) {
  if (!m_stream) return 0;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  uint64_t total = 0;
  while (total < count) {
    const auto piece = static_cast<unsigned>(std::min(count - total, kLargestPiece));
    unsigned written = 0;
    const bool succeeded = m_stream.Write(bytes + total, piece, written);
    if (!succeeded) break;
    total += written;
    if (written < piece) break;
  }
  return total;
}

std::vector<uint8_t> CUnicodeFile::ReadVec(unsigned count) {
  std::vector<uint8_t> bytes(count);
  // Cut to what was really read; with no stream held the result is empty.
  bytes.resize(static_cast<size_t>(Read(bytes.data(), count)));
  return bytes;
}

void CUnicodeFile::WriteVec(const std::vector<uint8_t>& bytes) {
  if (!bytes.empty()) Write(bytes.data(), bytes.size());
}

// Offsets from the beginning and the returned position count from the end of the mark: with Utf8,
// offset 10 moves the stream to 13 and returns 10.
uint64_t CUnicodeFile::Seek(int64_t offset, SeekPosistion origin) {
  if (!m_stream) return 0;
  const unsigned bom_size = GetSizeOfBom(m_encoding);
  uint32_t stream_origin = STREAM_SEEK_CUR;
  if (origin == SeekBegin) {
    // Past the largest offset a seek can take the stream anyway.
    offset = offset > std::numeric_limits<int64_t>::max() - bom_size ? std::numeric_limits<int64_t>::max()
                                                                     : offset + bom_size;
    stream_origin = STREAM_SEEK_SET;
  } else if (origin == SeekEnd) {
    stream_origin = STREAM_SEEK_END;
  }
  const uint64_t position = m_stream.Seek(offset, stream_origin);
  // The subtraction below is unsigned and would wrap for a position inside the mark. The stream
  // has already been moved when this throws.
  if (position < bom_size) throw std::exception();
  return position - bom_size;
}

uint64_t CUnicodeFile::GetPosition() const { return m_stream.GetPosition(); }

void CUnicodeFile::SeekToBegin() { Seek(0, SeekBegin); }

const CUnicodeFile::BOM* CUnicodeFile::GetBomRecords() const { return kBomRecords; }

const CUnicodeFile::BOM* CUnicodeFile::GetBomRecord(Encoding encoding) const {
  // The row with size 0 ends the search, so Ansi and an encoding without a row both get the empty
  // mark.
  const BOM* record = GetBomRecords();
  while (record->cbBom != 0 && record->encoding != encoding) ++record;
  return record;
}

unsigned CUnicodeFile::GetSizeOfLargestBom() const { return cbLargestBom; }

unsigned CUnicodeFile::GetSizeOfBom(Encoding encoding) const { return GetBomRecord(encoding)->cbBom; }

std::vector<uint8_t> CUnicodeFile::GetBom(Encoding encoding) {
  const BOM* record = GetBomRecord(encoding);
  return std::vector<uint8_t>(record->bytes, record->bytes + record->cbBom);
}

CUnicodeFile::Encoding CUnicodeFile::GetEncodingFromBom(const std::vector<uint8_t>& bytes) const {
  // The size is tested first, so input shorter than a mark is never read past its end; empty input
  // gives Ansi.
  for (const BOM* record = GetBomRecords(); record->cbBom != 0; ++record)
    if (bytes.size() >= record->cbBom && std::equal(record->bytes, record->bytes + record->cbBom, bytes.begin()))
      return record->encoding;
  return Ansi;
}

// CUnicodeFile: what the text reader and writer share. It holds the stream
// of the file (or of the caller), the encoding, the code page of narrow
// text, and knows the byte-order marks: which encodings have one, their
// bytes, and how to recognise one. Positions it hands out count from the
// first byte after the mark, so that position 0 is the first character.
//
// Failures that cannot be answered by a value throw std::exception (with no
// message of its own): a path the constructors cannot open, and a seek that
// would end inside the mark.
#pragma once

#include <cstdint>
#include <vector>

#include "quvutils/export.h"
#include "quvutils/platform/com.h"
#include "quvutils/streams/stream.h"

class QUVUTILS_API CUnicodeFile {
 public:
  enum Encoding : uint32_t {
    Ansi = 0,     // narrow text in m_codePage, no mark
    Utf16LE = 1,  // mark FF FE
    Utf16BE = 2,  // mark FE FF
    Utf8 = 3,     // mark EF BB BF; code page 65001 whatever m_codePage holds
  };
  // Any value other than WriteAccess opens for reading.
  enum AccessMode : uint32_t { ReadAccess = 0, WriteAccess = 1 };
  // SeekBegin counts from the first byte after the mark, SeekEnd from the
  // end of the stream; any other value acts as SeekCurrent.
  enum SeekPosistion : uint32_t { SeekBegin = 0, SeekCurrent = 1, SeekEnd = 2 };

  struct BOM {
    Encoding encoding;
    uint32_t cbBom;    // 0 in the terminator record
    uint8_t bytes[4];  // the first cbBom are the mark, the rest zero
  };

  // Copies share the stream object, and so its position.
  CUnicodeFile(const CUnicodeFile& other);
  CUnicodeFile& operator=(CUnicodeFile& other);

  // Releases the stream; the object can be opened again.
  void Close();
  // Goes to the first character after the mark.
  void SeekToBegin();

 protected:
  // Opens the path as Open does; throws std::exception when it cannot.
  CUnicodeFile(const char16_t* path, AccessMode mode, uint32_t code_page);
  explicit CUnicodeFile(uint32_t code_page = 0);
  // Holds the stream with a reference of its own; null gives no stream.
  CUnicodeFile(IStream* stream, uint32_t code_page);
  virtual ~CUnicodeFile();

  // WriteAccess creates or empties the file (read and write); any other
  // mode opens an existing file read-only. Releases the stream held before;
  // true when a stream results.
  bool Open(const char16_t* path, AccessMode mode);
  bool Open(IStream* stream);

  // Both move at most `count` bytes at the current position and answer how
  // many moved: fewer at the end, 0 on failure or with no stream.
  uint64_t Read(void* buffer, uint64_t count);
  uint64_t Write(const void* buffer, uint64_t count);
  // Exactly the bytes read (empty on failure).
  std::vector<uint8_t> ReadVec(unsigned count);
  void WriteVec(const std::vector<uint8_t>& bytes);

  // Moves the stream and answers the new position counted after the mark of
  // m_encoding; 0 with no stream. Throws std::exception when the position
  // ends inside the mark (the stream has moved already). A failing stream
  // seek counts as position 0.
  virtual uint64_t Seek(int64_t offset, SeekPosistion origin);
  // The stream's own position, mark included; 0 with no stream.
  virtual uint64_t GetPosition() const;

  unsigned GetSizeOfLargestBom() const;
  // 2, 2, 3; 0 for Ansi and any value outside the table.
  unsigned GetSizeOfBom(Encoding encoding) const;
  std::vector<uint8_t> GetBom(Encoding encoding);
  // The first record of the table whose mark starts `bytes`; Ansi if none.
  Encoding GetEncodingFromBom(const std::vector<uint8_t>& bytes) const;

  Encoding GetEncoding() const { return m_encoding; }
  void SetEncoding(Encoding encoding) { m_encoding = encoding; }
  uint32_t GetCodePage() const { return m_codePage; }
  void SetCodePage(uint32_t code_page) { m_codePage = code_page; }

  QuvUtils::Stream m_stream;
  uint32_t m_codePage = 0;
  Encoding m_encoding = Ansi;

 private:
  static constexpr unsigned cbLargestBom = 3;

  const BOM* GetBomRecords() const;
  const BOM* GetBomRecord(Encoding encoding) const;
};

// COUnicodeFile: writes UTF-16 text to a new file, or to a caller's
// stream, as UTF-16 in either byte order, UTF-8, or narrow text in a code
// page (characters the page cannot hold become its best fit or its default
// character, see quvutils/platform/codepage.h). It writes exactly what it
// is given: no line end is added or translated.
//
// The byte-order mark of the encoding is written when a stream is opened
// and the writer's flag says so; never by WriteString, and never for Ansi.
// A writer made by the default constructor has the flag false: Open then
// writes no mark.
//
// Write failures of the stream are not reported; the text may be cut short.
#pragma once

#include "quvutils/export.h"
#include "quvutils/textfile/unicode_file.h"

class QUVUTILS_API COUnicodeFile : public CUnicodeFile {
 public:
  // No stream, encoding Ansi, code page 0, no mark.
  COUnicodeFile();
  // Create or empty the file (read and write), then write the mark if
  // `write_bom`. Throw std::exception when the file cannot be created.
  COUnicodeFile(const char16_t* path, Encoding encoding, uint32_t code_page, bool write_bom);
  // The same in UTF-16LE.
  COUnicodeFile(const char16_t* path, uint32_t code_page, bool write_bom);
  // Writes the mark (if asked) at the stream's current position.
  COUnicodeFile(IStream* stream, Encoding encoding, uint32_t code_page, bool write_bom);
  COUnicodeFile(const COUnicodeFile& other) = default;
  COUnicodeFile& operator=(COUnicodeFile& other);
  ~COUnicodeFile() override;

  // Open, set the encoding and write the mark if the flag says so. False
  // when nothing could be opened (the encoding stays), or when writing the
  // mark failed by an exception (closed again, the old encoding back).
  bool Open(const char16_t* path, Encoding encoding);
  bool Open(IStream* stream, Encoding encoding);

  // Writes the text up to its first NUL (null writes nothing).
  void WriteString(const char16_t* text);

 private:
  void WriteWideString(const char16_t* text);
  void WriteNarrowString(const char16_t* text);
  bool WriteNarrowPiece(uint32_t code_page, const char16_t* text, int units);
  void WriteBom();
  template <typename Opener>
  bool OpenAndWriteBom(Encoding encoding, Opener open);

  bool m_bWriteBom = false;
};

// CIUnicodeFile: reads a text file, or a caller's stream, line by line into
// UTF-16. Opening looks for a byte-order mark: FF FE is UTF-16LE, FE FF
// UTF-16BE, EF BB BF UTF-8, anything else narrow text in the code page
// given (0: the system's default, see quvutils/platform/codepage.h).
//
// Lines come back without their line end: LF ends a line, every CR is
// dropped wherever it stands (a CR alone ends nothing), and the last line
// needs no LF. A narrow line is converted whole, so a multi-byte character
// is never cut; ill-formed bytes are replaced as the code page's converter
// replaces them. UTF-16 units pass unchecked, and a last odd byte is
// dropped.
//
// ReadString answers whether the end of the text was reached: false for
// every line read (empty ones too), true once nothing is left. A read error
// of the stream looks like the end of the text.
#pragma once

#include <string>
#include <vector>

#include "quvutils/export.h"
#include "quvutils/textfile/unicode_file.h"

class QUVUTILS_API CIUnicodeFile : public CUnicodeFile {
 public:
  // No stream: reading answers true at once.
  CIUnicodeFile();
  // Throws std::exception when the file cannot be opened.
  explicit CIUnicodeFile(const char16_t* path, uint32_t code_page = 0);
  // The stream is expected at its start, where the mark would be.
  explicit CIUnicodeFile(IStream* stream, uint32_t code_page = 0);
  CIUnicodeFile(const CIUnicodeFile& other) = default;
  CIUnicodeFile& operator=(CIUnicodeFile& other);
  ~CIUnicodeFile() override;

  // False when nothing could be opened; the mark is then looked for.
  bool Open(const char16_t* path);
  bool Open(IStream* stream);

  // Empties `line`, then reads the next line into it (NUL characters
  // included). True at the end of the text, with `line` empty.
  bool ReadString(std::u16string& line);

 private:
  bool ReadLineBuffer(std::u16string& line);
  bool ReadLineBufferA(std::u16string& line);
  bool ReadLineBufferW(std::u16string& line);
  void ProcessBom();
};

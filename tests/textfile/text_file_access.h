// The text files' protected operations, opened up for the tests, and the
// memory streams they read from and write to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quvutils/streams.h"
#include "quvutils/textfile.h"

namespace QuvTest {

class Reader : public CIUnicodeFile {
 public:
  using CIUnicodeFile::CIUnicodeFile;
  using CUnicodeFile::GetBom;
  using CUnicodeFile::GetEncoding;
  using CUnicodeFile::GetEncodingFromBom;
  using CUnicodeFile::GetPosition;
  using CUnicodeFile::GetSizeOfBom;
  using CUnicodeFile::GetSizeOfLargestBom;
  using CUnicodeFile::Seek;
  using CUnicodeFile::SetEncoding;

  // Every line up to the end of the text.
  std::vector<std::u16string> ReadAll() {
    std::vector<std::u16string> lines;
    std::u16string line;
    while (!ReadString(line)) lines.push_back(line);
    return lines;
  }
};

class Writer : public COUnicodeFile {
 public:
  using COUnicodeFile::COUnicodeFile;
  using CUnicodeFile::GetEncoding;
  using CUnicodeFile::GetPosition;
};

inline std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace QuvTest

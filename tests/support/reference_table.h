// Tables of the platform's answers, one call per row: tab-separated cells
// under a header line naming the columns. A backslash escapes itself, tab,
// line feed and carriage return ('\\', '\t', '\n', '\r') and any UTF-16 unit
// ('\uXXXX'); '<null>' stands for a null pointer.
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace QuvTest {

inline std::optional<std::u16string> DecodeCell(std::string_view cell) {
  if (cell == "<null>") return std::nullopt;
  std::u16string out;
  for (size_t i = 0; i < cell.size(); ++i) {
    if (cell[i] != '\\' || i + 1 == cell.size()) {
      out += static_cast<char16_t>(static_cast<unsigned char>(cell[i]));
      continue;
    }
    const char kind = cell[++i];
    switch (kind) {
      case 't': out += u'\t'; break;
      case 'n': out += u'\n'; break;
      case 'r': out += u'\r'; break;
      case 'u':
        out += static_cast<char16_t>(std::stoul(std::string(cell.substr(i + 1, 4)), nullptr, 16));
        i += 4;
        break;
      default: out += static_cast<char16_t>(kind); break;
    }
  }
  return out;
}

inline uint32_t ParseUnsigned(const std::string& cell) { return static_cast<uint32_t>(std::stoul(cell, nullptr, 0)); }

class ReferenceTable {
 public:
  struct Row {
    size_t line = 0;
    std::map<std::string, std::string> cells;

    const std::string& operator[](const std::string& column) const {
      const auto found = cells.find(column);
      if (found == cells.end()) throw std::out_of_range("no column " + column);
      return found->second;
    }
    std::u16string Text(const std::string& column) const { return DecodeCell((*this)[column]).value_or(u""); }
    uint32_t Number(const std::string& column) const { return ParseUnsigned((*this)[column]); }
  };

  explicit ReferenceTable(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::string line;
    std::getline(in, line);
    const std::vector<std::string> columns = Split(line);
    for (size_t number = 2; std::getline(in, line); ++number) {
      if (line.empty()) continue;
      const std::vector<std::string> cells = Split(line);
      if (cells.size() != columns.size()) throw std::runtime_error(path + ": wrong cell count in line " + std::to_string(number));
      Row row;
      row.line = number;
      for (size_t i = 0; i < columns.size(); ++i) row.cells[columns[i]] = cells[i];
      m_rows.push_back(std::move(row));
    }
  }

  const std::vector<Row>& Rows() const { return m_rows; }

 private:
  static std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> cells;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      cells.push_back(line.substr(start, tab - start));
    cells.push_back(line.substr(start));
    return cells;
  }

  std::vector<Row> m_rows;
};

}  // namespace QuvTest

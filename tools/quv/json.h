// A small writer of compact JSON for the --json output of the quv commands:
// the caller says what comes next, the writer places commas and escapes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Quv {

class Json {
 public:
  Json& BeginObject();
  Json& EndObject();
  Json& BeginArray();
  Json& EndArray();
  Json& Key(std::string_view name);

  Json& String(std::string_view utf8);
  Json& String(std::u16string_view utf16);
  Json& Number(int64_t value);
  Json& Number(uint64_t value);
  Json& Bool(bool value);
  Json& Null();

  // Key(name) followed by the value.
  Json& Field(std::string_view name, std::string_view utf8) { return Key(name).String(utf8); }
  Json& Field(std::string_view name, const char* utf8) { return Key(name).String(std::string_view(utf8)); }
  Json& Field(std::string_view name, std::u16string_view utf16) { return Key(name).String(utf16); }
  Json& Field(std::string_view name, int64_t value) { return Key(name).Number(value); }
  Json& Field(std::string_view name, uint64_t value) { return Key(name).Number(value); }
  Json& Field(std::string_view name, int32_t value) { return Key(name).Number(int64_t{value}); }
  Json& Field(std::string_view name, uint32_t value) { return Key(name).Number(uint64_t{value}); }
  Json& Field(std::string_view name, bool value) { return Key(name).Bool(value); }
  Json& Field(std::string_view name, std::nullptr_t) { return Key(name).Null(); }

  // The document; throws std::logic_error while it is not complete.
  const std::string& Text() const;

 private:
  enum class Scope { Object, Array };

  // Called before every value: places the comma and checks that a value
  // may stand here.
  void BeforeValue();
  void AppendQuoted(std::string_view utf8);
  Json& Open(Scope scope);
  Json& Close(Scope scope);
  // A number or literal as it stands.
  Json& Token(std::string_view token);

  std::string m_text;
  std::vector<Scope> m_open;
  bool m_firstInScope = true;
  bool m_keyPending = false;
  bool m_complete = false;
};

// Writes the document to standard output, ended by a line feed.
void PrintJson(const Json& json);

}  // namespace Quv

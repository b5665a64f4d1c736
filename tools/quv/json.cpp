/*
 * Builds one JSON document by appending to a single string. Key and BeforeValue place the commas,
 * while Open and Close keep a stack of the scopes still open. Calls in an order that JSON does not
 * allow throw std::logic_error, and Text gives the string out only after the outermost value has
 * ended.
 */
#include "json.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "cli.h"

namespace Quv {

void Json::BeforeValue() {
  if (m_complete) throw std::logic_error("JSON: a second document");
  // In an object Key has already written the comma, so the value just uses up the pending key. The
  // comma code below serves arrays and the top level.
  if (!m_open.empty() && m_open.back() == Scope::Object) {
    if (!m_keyPending) throw std::logic_error("JSON: a value in an object needs its key first");
    m_keyPending = false;
    return;
  }
  if (!m_firstInScope) m_text += ',';
  m_firstInScope = false;
}

Json& Json::Key(std::string_view name) {
  if (m_open.empty() || m_open.back() != Scope::Object || m_keyPending)
    throw std::logic_error("JSON: a key outside an object or after another key");
  if (!m_firstInScope) m_text += ',';
  m_firstInScope = false;
  AppendQuoted(name);
  m_text += ':';
  m_keyPending = true;
  return *this;
}

Json& Json::Open(Scope scope) {
  BeforeValue();
  m_text += scope == Scope::Object ? '{' : '[';
  m_open.push_back(scope);
  // One flag is enough for nested scopes: Close sets it to false, because the outer scope then
  // holds at least the value just ended. In {"a":[1,2],"b":3} that is what puts the comma before
  // "b".
  m_firstInScope = true;
  return *this;
}

Json& Json::Close(Scope scope) {
  // An object may not end between a key and its value.
  if (m_open.empty() || m_open.back() != scope || m_keyPending)
    throw std::logic_error(scope == Scope::Object ? "JSON: no object to end" : "JSON: no array to end");
  m_text += scope == Scope::Object ? '}' : ']';
  m_open.pop_back();
  m_firstInScope = false;
  m_complete = m_open.empty();
  return *this;
}

Json& Json::BeginObject() { return Open(Scope::Object); }
Json& Json::BeginArray() { return Open(Scope::Array); }
Json& Json::EndObject() { return Close(Scope::Object); }
Json& Json::EndArray() { return Close(Scope::Array); }

void Json::AppendQuoted(std::string_view utf8) {
  m_text += '"';
  for (const char c : utf8) {
    switch (c) {
      case '"':
        m_text += "\\\"";
        break;
      case '\\':
        m_text += "\\\\";
        break;
      case '\n':
        m_text += "\\n";
        break;
      case '\r':
        m_text += "\\r";
        break;
      case '\t':
        m_text += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
          m_text += escape;
        } else {
          m_text += c;
        }
    }
  }
  m_text += '"';
}

Json& Json::String(std::string_view utf8) {
  BeforeValue();
  // Bytes that are no UTF-8 (a file name from the command line) would make
  // the document invalid: the round trip replaces them by U+FFFD.
  if (std::any_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
    AppendQuoted(ToUtf8(ToUtf16(utf8)));
  else
    AppendQuoted(utf8);
  m_complete = m_open.empty();
  return *this;
}

Json& Json::Token(std::string_view token) {
  // The token is appended without quotes or escapes, so callers pass finished JSON such as 42 or
  // null.
  BeforeValue();
  m_text += token;
  m_complete = m_open.empty();
  return *this;
}

Json& Json::String(std::u16string_view utf16) { return String(ToUtf8(utf16)); }

Json& Json::Number(int64_t value) { return Token(std::to_string(value)); }

Json& Json::Number(uint64_t value) { return Token(std::to_string(value)); }

Json& Json::Bool(bool value) { return Token(value ? "true" : "false"); }

Json& Json::Null() { return Token("null"); }

const std::string& Json::Text() const {
  // Also throws when nothing has been written yet.
  if (!m_complete) throw std::logic_error("JSON: the document is not complete");
  return m_text;
}

void PrintJson(const Json& json) { std::printf("%s\n", json.Text().c_str()); }

}  // namespace Quv

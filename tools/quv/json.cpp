#include "json.h"

#include <cstdio>
#include <stdexcept>

#include "cli.h"

namespace quv {

void Json::BeforeValue() {
  if (complete_) throw std::logic_error("JSON: a second document");
  if (!open_.empty() && open_.back() == Scope::Object) {
    if (!key_pending_) throw std::logic_error("JSON: a value in an object needs its key first");
    key_pending_ = false;
    return;
  }
  if (!first_in_scope_) text_ += ',';
  first_in_scope_ = false;
}

Json& Json::Key(std::string_view name) {
  if (open_.empty() || open_.back() != Scope::Object || key_pending_)
    throw std::logic_error("JSON: a key outside an object or after another key");
  if (!first_in_scope_) text_ += ',';
  first_in_scope_ = false;
  AppendQuoted(name);
  text_ += ':';
  key_pending_ = true;
  return *this;
}

Json& Json::BeginObject() {
  BeforeValue();
  text_ += '{';
  open_.push_back(Scope::Object);
  first_in_scope_ = true;
  return *this;
}

Json& Json::BeginArray() {
  BeforeValue();
  text_ += '[';
  open_.push_back(Scope::Array);
  first_in_scope_ = true;
  return *this;
}

Json& Json::EndObject() {
  if (open_.empty() || open_.back() != Scope::Object || key_pending_)
    throw std::logic_error("JSON: no object to end");
  text_ += '}';
  open_.pop_back();
  first_in_scope_ = false;
  complete_ = open_.empty();
  return *this;
}

Json& Json::EndArray() {
  if (open_.empty() || open_.back() != Scope::Array) throw std::logic_error("JSON: no array to end");
  text_ += ']';
  open_.pop_back();
  first_in_scope_ = false;
  complete_ = open_.empty();
  return *this;
}

void Json::AppendQuoted(std::string_view utf8) {
  text_ += '"';
  for (const char c : utf8) {
    switch (c) {
      case '"':
        text_ += "\\\"";
        break;
      case '\\':
        text_ += "\\\\";
        break;
      case '\n':
        text_ += "\\n";
        break;
      case '\r':
        text_ += "\\r";
        break;
      case '\t':
        text_ += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
          text_ += escape;
        } else {
          text_ += c;
        }
    }
  }
  text_ += '"';
}

Json& Json::String(std::string_view utf8) {
  BeforeValue();
  AppendQuoted(utf8);
  complete_ = open_.empty();
  return *this;
}

Json& Json::Token(std::string_view token) {
  BeforeValue();
  text_ += token;
  complete_ = open_.empty();
  return *this;
}

Json& Json::String(std::u16string_view utf16) { return String(ToUtf8(utf16)); }

Json& Json::Number(int64_t value) { return Token(std::to_string(value)); }

Json& Json::Number(uint64_t value) { return Token(std::to_string(value)); }

Json& Json::Bool(bool value) { return Token(value ? "true" : "false"); }

Json& Json::Null() { return Token("null"); }

const std::string& Json::Text() const {
  if (!complete_) throw std::logic_error("JSON: the document is not complete");
  return text_;
}

void PrintJson(const Json& json) { std::printf("%s\n", json.Text().c_str()); }

}  // namespace quv

// The writer behind every --json output: what it writes, and that misuse
// fails loudly instead of writing a broken document.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "json.h"

namespace {

using Quv::Json;

TEST(JsonWriter, WritesNestedValuesWithCommasAndEscapes) {
  Json json;
  // U+1F600 is two UTF-16 units but must come out as one four-byte sequence. The empty object and
  // array inside the list check that a closed container still gets a comma after it.
  json.BeginObject()
      .Field("text", "a\"b\\c\n\r\t\x01\x1f")
      .Field("wide", std::u16string_view(u"\u00FC\U0001F600"))
      .Field("count", uint64_t{18446744073709551615u})
      .Field("signed", int32_t{-5})
      .Field("yes", true)
      .Field("none", nullptr)
      .Key("list")
      .BeginArray()
      .Number(int64_t{1})
      .BeginObject()
      .EndObject()
      .BeginArray()
      .EndArray()
      .String("x")
      .EndArray()
      .EndObject();
  // The escapes as JSON text; the non-ASCII characters as UTF-8.
  EXPECT_EQ(json.Text(), std::string(R"({"text":"a\"b\\c\n\r\t\u0001\u001f","wide":")") + "\xC3\xBC\xF0\x9F\x98\x80" +
                             R"(","count":18446744073709551615,"signed":-5,"yes":true,"none":null,)"
                             R"("list":[1,{},[],"x"]})");
}

TEST(JsonWriter, ReplacesBytesThatAreNoUtf8) {
  Json json;
  // The literal is split because a hex escape would swallow the following b as another digit. One
  // bad byte becomes one U+FFFD, the bytes EF BF BD.
  json.BeginArray().String("a\xFF" "b").EndArray();
  EXPECT_EQ(json.Text(), "[\"a\xEF\xBF\xBD" "b\"]");
}

TEST(JsonWriter, RefusesADocumentThatWouldBeBroken) {
  const std::function<void(Json&)> misuses[] = {
      [](Json& json) { json.Key("outside"); },
      [](Json& json) { json.BeginObject().String("value without a key"); },
      [](Json& json) { json.BeginObject().Key("a").Key("b"); },
      [](Json& json) { json.BeginObject().Key("dangling").EndObject(); },
      [](Json& json) { json.BeginArray().EndObject(); },
      [](Json& json) { json.BeginObject().EndArray(); },
      [](Json& json) { json.EndArray(); },
      [](Json& json) { json.Bool(true).Bool(false); },
      [](Json& json) { json.BeginArray().Null().Text(); },
  };
  for (const auto& misuse : misuses) {
    // A fresh writer for each misuse keeps one broken state from causing the next throw.
    Json json;
    EXPECT_THROW(misuse(json), std::logic_error);
  }
  EXPECT_THROW(Json().Text(), std::logic_error);
}

}  // namespace

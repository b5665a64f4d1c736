/*
 * Checks the helpers that fill a PROPVARIANT and the one that turns it into text. Values are
 * compared through a notation that starts with the type tag in hex, so a wrong type shows up as
 * well as a wrong value. Lists of strings can be stored either as a real string vector or joined
 * into one string, depending on the requested type, and several cases set the two side by side.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quvutils/propstore.h"
#include "support/reference_table.h"
#include "support/value_notation.h"

namespace {

using QuvTest::OwnedPropVariant;
using QuvTest::ParseNotation;
using QuvTest::PrintNotation;
using namespace QuvUtils;

using Items = std::vector<std::u16string>;

// Reads the string vector member without looking at the type, so the caller must know that the
// value is VT_VECTOR | VT_LPWSTR. An empty vector with a null array gives an empty list.
std::vector<std::u16string> Strings(const PROPVARIANT& value) {
  std::vector<std::u16string> items;
  for (ULONG i = 0; i < value.calpwstr.cElems; ++i) items.emplace_back(value.calpwstr.pElems[i]);
  return items;
}

TEST(PropVariantSetters, StoreTheirTypeAndValue) {
  OwnedPropVariant v;
  EXPECT_EQ(SetBoolProp(*v.get(), true), S_OK);
  EXPECT_EQ(PrintNotation(*v), "000b -1");
  // True is stored with all 16 bits set, not as 1.
  EXPECT_EQ(static_cast<uint16_t>(v->boolVal), 0xFFFF);
  EXPECT_EQ(SetBoolProp(*v.get(), false), S_OK);
  EXPECT_EQ(PrintNotation(*v), "000b 0");
  EXPECT_EQ(SetIntProp(*v.get(), -5), S_OK);
  EXPECT_EQ(PrintNotation(*v), "0003 -5");
  EXPECT_EQ(SetUIntProp(*v.get(), 4294967295u), S_OK);
  EXPECT_EQ(PrintNotation(*v), "0013 4294967295");
  EXPECT_EQ(SetShortProp(*v.get(), -32768), S_OK);
  EXPECT_EQ(PrintNotation(*v), "0002 -32768");
  EXPECT_EQ(SetDoubleProp(*v.get(), 0.25), S_OK);
  EXPECT_EQ(PrintNotation(*v), "0005 0.25");
  // Success here is S_FALSE, so a comparison with S_OK would take it for a failure.
  EXPECT_EQ(SetEmptyProp(*v.get()), S_FALSE);
  EXPECT_EQ(v->vt, VT_EMPTY);
  EXPECT_EQ(SetStringProp(*v.get(), u"a\u20ac"), S_OK);
  EXPECT_EQ(PrintNotation(*v), "001f lpwstr:0061 20ac");
}

// After the refusal the type already says VT_LPWSTR while the pointer is null, so code that reads
// the value must check the pointer and not just the type.
TEST(PropVariantSetters, ANullTextIsRefusedWithANullString) {
  OwnedPropVariant v;
  EXPECT_EQ(SetStringProp(*v.get(), nullptr), E_INVALIDARG);
  EXPECT_EQ(v->vt, VT_LPWSTR);
  EXPECT_EQ(v->pwszVal, nullptr);
  OwnedPropVariant list;
  EXPECT_EQ(SetListStringProp(*list.get(), nullptr, VT_LPWSTR, nullptr), E_INVALIDARG);
  EXPECT_EQ(list->vt, VT_LPWSTR);
  EXPECT_EQ(list->pwszVal, nullptr);
}

TEST(SetStringVectorProp, CopiesEveryItemAndAnEmptyListIsOutOfMemory) {
  OwnedPropVariant v;
  EXPECT_EQ(SetStringVectorProp(*v.get(), {u"a", u"", u"b c"}), S_OK);
  EXPECT_EQ(PrintNotation(*v), "101f n=3:lpwstr:0061,lpwstr:,lpwstr:0062 0020 0063");
  // An empty list is reported as a failure, yet the value is left as a consistent vector: the
  // right type, zero elements and a null array.
  OwnedPropVariant empty;
  EXPECT_EQ(SetStringVectorProp(*empty.get(), {}), E_OUTOFMEMORY);
  EXPECT_EQ(empty->vt, VT_VECTOR | VT_LPWSTR);
  EXPECT_EQ(empty->calpwstr.cElems, 0u);
  EXPECT_EQ(empty->calpwstr.pElems, nullptr);
}

// The separator goes in only when the text so far is not empty. For "a", "", "b" the text grows
// from "a" to "a; " to "a; ; b", while the empty item in front of "a" leaves no trace.
TEST(SetListStringProp, JoinsItemsWithSemicolonAndSpace) {
  const struct {
    Items items;
    std::u16string joined;
  } cases[] = {
      {{u"a", u"", u"b"}, u"a; ; b"}, {{u"", u"a"}, u"a"}, {{u"a", u""}, u"a; "},
      {{}, u""},                       {{u"x"}, u"x"},     {{u"", u""}, u""},
  };
  for (const auto& c : cases) {
    OwnedPropVariant v;
    EXPECT_EQ(SetListStringProp(*v.get(), c.items, VT_LPWSTR), S_OK);
    EXPECT_EQ(std::u16string(v->pwszVal), c.joined);
  }
  OwnedPropVariant vector;
  EXPECT_EQ(SetListStringProp(*vector.get(), Items{u"a", u"b"}, VT_VECTOR | VT_LPWSTR), S_OK);
  EXPECT_EQ(Strings(*vector), (Items{u"a", u"b"}));
}

// Null and empty separators both select the default set. Separators that touch, as in ";;", yield
// no item, but the lone space in "a, ,b" is a token that is trimmed to an empty string and kept. A
// text without tokens ends like the empty list above, with E_OUTOFMEMORY and an empty vector.
TEST(SetListStringProp, CutsTextAtSeparatorsAndTrimsTokens) {
  const struct {
    const char16_t* text;
    const char16_t* separators;
    HRESULT result;
    Items items;
  } cases[] = {
      {u" a ,b;; c ", nullptr, S_OK, {u"a", u"b", u"c"}},
      {u" a ,b;; c ", u"", S_OK, {u"a", u"b", u"c"}},
      {u"a, ,b", u",", S_OK, {u"a", u"", u"b"}},
      {u"a;b,c", u";", S_OK, {u"a", u"b,c"}},
      {u"a|b c", u" |", S_OK, {u"a", u"b", u"c"}},
      {u"\u3000a\u00a0,\tb\r\n", nullptr, S_OK, {u"a", u"b"}},
      {u";;", nullptr, E_OUTOFMEMORY, {}},
      {u"", nullptr, E_OUTOFMEMORY, {}},
      {nullptr, nullptr, E_OUTOFMEMORY, {}},
  };
  for (const auto& c : cases) {
    // The texts are UTF-16, so each unit is narrowed to a char for the trace; a null text needs
    // its own label.
    SCOPED_TRACE(c.text != nullptr ? std::string(c.text, c.text + std::u16string_view(c.text).size()) : "null");
    OwnedPropVariant v;
    EXPECT_EQ(SetListStringProp(*v.get(), c.text, VT_VECTOR | VT_LPWSTR, c.separators), c.result);
    EXPECT_EQ(v->vt, VT_VECTOR | VT_LPWSTR);
    EXPECT_EQ(Strings(*v), c.items);
  }
  // For the plain string type the text is stored untouched: neither cut at the separator nor
  // trimmed.
  OwnedPropVariant joined;
  EXPECT_EQ(SetListStringProp(*joined.get(), u" a ,b ", VT_LPWSTR, u","), S_OK);
  EXPECT_EQ(std::u16string(joined->pwszVal), u" a ,b ");
}

// The type is checked before the value is written, so the earlier 9 survives both refusals.
TEST(SetListStringProp, OtherTypesAreRefusedAndTheValueKept) {
  OwnedPropVariant v;
  SetIntProp(*v.get(), 9);
  EXPECT_EQ(SetListStringProp(*v.get(), u"a,b", VT_I4, nullptr), E_INVALIDARG);
  EXPECT_EQ(SetListStringProp(*v.get(), Items{u"a"}, VT_VECTOR | VT_BSTR), E_INVALIDARG);
  EXPECT_EQ(PrintNotation(*v), "0003 9");
}

// An unsigned 64-bit value is printed as signed, so its maximum reads -1. Vector items are joined
// with ';', and a ';' or backslash inside an item gets a backslash in front, so that the items can
// be told apart again.
TEST(GetStringProp, TextTypesGiveTheirTextAndOthersNothing) {
  const struct {
    const char* value;
    std::u16string text;
  } cases[] = {
      {"0003 -5", u"-5"},
      {"0015 18446744073709551615", u"-1"},
      {"000b 1", u"true"},
      {"0005 0.5", u"0.5"},
      {"001e lpstr:c3a9", u"\u00e9"},
      {"101f n=2:lpwstr:0061 003b 0062,lpwstr:0063 005c 0064", u"a\\;b;c\\\\d"},
      {"101f n=0", u""},
      {"0000", u""},
      {"0001", u""},
      {"0040 ft:01234567:89abcdef", u""},
      {"0048 clsid:67452301ab89efcd0123456789abcdef", u""},
      {"0006 cy:10000", u""},
      {"2003 dims=1 [0,1]:1", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    OwnedPropVariant v;
    ParseNotation(c.value, *v.get());
    EXPECT_EQ(GetStringProp(*v), c.text);
  }
}

// Every type the text encoding writes as "binary" gives the empty string.
TEST(GetStringProp, EveryBinaryTypeGivesNothing) {
  const QuvTest::ReferenceTable table("../platform/propvariant/data/published_layout.tsv");
  for (const auto& row : table.Rows()) {
    SCOPED_TRACE(row["case"]);
    OwnedPropVariant v;
    ParseNotation(row["value"], *v.get());
    std::u16string name;
    bool vector = false;
    std::u16string text;
    ASSERT_TRUE(SerializePropVariant(*v, name, vector, text));
    // For the other types the helper must give the same text as the serializer, which is the
    // reference here.
    EXPECT_EQ(GetStringProp(*v), name == u"binary" ? u"" : text);
  }
}

// The joined list and the vector text are two formats.
TEST(GetStringProp, AJoinedListIsNotAVectorText) {
  OwnedPropVariant joined;
  SetListStringProp(*joined.get(), Items{u"a", u"b"}, VT_LPWSTR);
  OwnedPropVariant vector;
  SetListStringProp(*vector.get(), Items{u"a", u"b"}, VT_VECTOR | VT_LPWSTR);
  EXPECT_EQ(GetStringProp(*joined), u"a; b");
  EXPECT_EQ(GetStringProp(*vector), u"a;b");
}

}  // namespace

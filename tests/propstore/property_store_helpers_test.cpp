/*
 * Checks the property helpers against in-memory stores. The tests write through the setters, then
 * look at the result from two sides: the raw PROPVARIANT read straight from the store, and the
 * text that GetString makes of it. A setter that stored the wrong type but still read back as the
 * right text would therefore fail. Each test builds its own stores, so tests do not depend on one
 * another, while the steps inside one test build on what earlier steps stored.
 */
#include "quvutils/propstore/property_store_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "propstore/store_fixture.h"

namespace {

using QuvTest::Key;
using QuvTest::OwnedStore;
using Strings = std::vector<std::u16string>;

// The keys share this format and differ only in pid, so a lookup that ignored the pid would mix
// their values up.
constexpr GUID kFormat = {0xD5CDD502, 0x2E9C, 0x101B, {0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE}};
const PROPERTYKEY kTitle = Key(kFormat, 2);
const PROPERTYKEY kAuthor = Key(kFormat, 4);
const PROPERTYKEY kKeywords = Key(kFormat, 5);
const PROPERTYKEY kComments = Key(kFormat, 6);

// The stored value's tag, VT_EMPTY when the key is not stored.
VARTYPE StoredType(IPropertyStore* store, const PROPERTYKEY& key) {
  PROPVARIANT value;
  PropVariantInit(&value);
  // The result goes unchecked because PropVariantInit has already set VT_EMPTY, which is what
  // remains if nothing is filled in.
  store->GetValue(key, &value);
  // Taken before the clear, which sets the tag back to VT_EMPTY.
  const VARTYPE type = value.vt;
  PropVariantClear(&value);
  return type;
}

// Gives an empty list for a missing key and for a value of another type alike, so comparing with a
// non-empty list also checks the tag.
Strings StoredVector(IPropertyStore* store, const PROPERTYKEY& key) {
  PROPVARIANT value;
  PropVariantInit(&value);
  store->GetValue(key, &value);
  Strings items;
  if (value.vt == (VT_VECTOR | VT_LPWSTR))
    for (ULONG i = 0; i < value.calpwstr.cElems; ++i) items.emplace_back(value.calpwstr.pElems[i]);
  // Frees the array and its strings; the items are copies by now and outlive it.
  PropVariantClear(&value);
  return items;
}

DWORD Count(IPropertyStore* store) {
  DWORD count = 0;
  store->GetCount(&count);
  return count;
}

TEST(PropertyStoreHelpers, SettersStoreTheValuesTheirTypesSay) {
  OwnedStore store;
  EXPECT_TRUE(QuvUtils::SetStringProp(store.get(), kTitle, u"Report"));
  EXPECT_EQ(StoredType(store.get(), kTitle), VT_LPWSTR);
  EXPECT_EQ(QuvUtils::GetString(store.get(), kTitle), u"Report");

  EXPECT_TRUE(QuvUtils::SetIntProp(store.get(), kAuthor, -5));
  EXPECT_EQ(StoredType(store.get(), kAuthor), VT_I4);
  EXPECT_EQ(QuvUtils::GetString(store.get(), kAuthor), u"-5");

  EXPECT_TRUE(QuvUtils::SetStringVectorProp(store.get(), kKeywords, {u"a;b", u"c\\d"}));
  EXPECT_EQ(StoredVector(store.get(), kKeywords), (Strings{u"a;b", u"c\\d"}));
  // Elements are joined with ';', and a backslash goes before each ';' or backslash inside an
  // element. So a;b becomes a\;b, and its semicolon cannot be taken for a separator.
  EXPECT_EQ(QuvUtils::GetString(store.get(), kKeywords), u"a\\;b;c\\\\d");

  // Both ';' and ',' separate, and spaces around an item are dropped: " b " is stored as "b".
  EXPECT_TRUE(QuvUtils::SetListStringProp(store.get(), kComments, u"a; b ,c"));
  EXPECT_EQ(StoredVector(store.get(), kComments), (Strings{u"a", u"b", u"c"}));
  EXPECT_EQ(QuvUtils::GetString(store.get(), Key(kFormat, 99)), u"") << "a key that is not stored";
}

// A value that cannot be built leaves the store as it was.
TEST(PropertyStoreHelpers, ValuesThatCannotBeBuiltChangeNothing) {
  OwnedStore store;
  ASSERT_TRUE(QuvUtils::SetStringProp(store.get(), kTitle, u"kept"));
  ASSERT_TRUE(QuvUtils::SetStringVectorProp(store.get(), kKeywords, {u"kept"}));
  EXPECT_FALSE(QuvUtils::SetStringVectorProp(store.get(), kKeywords, {}));
  EXPECT_FALSE(QuvUtils::SetListStringProp(store.get(), kKeywords, u""));
  // Separators alone yield no items, so this is refused just like the empty text.
  EXPECT_FALSE(QuvUtils::SetListStringProp(store.get(), kKeywords, u";,;"));
  EXPECT_FALSE(QuvUtils::SetStringProp(store.get(), kTitle, nullptr));
  EXPECT_EQ(StoredVector(store.get(), kKeywords), Strings{u"kept"});
  EXPECT_EQ(QuvUtils::GetString(store.get(), kTitle), u"kept");
  // Still the two keys set at the start: a refused call neither adds a key nor removes one.
  EXPECT_EQ(Count(store.get()), 2u);
}

TEST(PropertyStoreHelpers, DeletingAndTheRemoveIfEmptyForms) {
  OwnedStore store;
  QuvUtils::SetStringProp(store.get(), kTitle, u"x");
  QuvUtils::SetStringProp(store.get(), kAuthor, u"y");
  QuvUtils::SetStringProp(store.get(), kKeywords, u"z");
  EXPECT_TRUE(QuvUtils::DeleteProp(store.get(), kTitle));
  // Empty or null text deletes the key here and counts as success, whereas the plain setters above
  // refuse a null string or an empty list.
  EXPECT_TRUE(QuvUtils::SetStringPropRemoveIfEmpty(store.get(), kAuthor, u""));
  EXPECT_TRUE(QuvUtils::SetListStringPropRemoveIfEmpty(store.get(), kKeywords, nullptr));
  EXPECT_EQ(Count(store.get()), 0u);
  EXPECT_TRUE(QuvUtils::DeleteProp(store.get(), kTitle)) << "deleting what is not there";

  EXPECT_TRUE(QuvUtils::SetStringPropRemoveIfEmpty(store.get(), kAuthor, u"Ann"));
  EXPECT_TRUE(QuvUtils::SetListStringPropRemoveIfEmpty(store.get(), kKeywords, u"x,y"));
  EXPECT_EQ(QuvUtils::GetString(store.get(), kAuthor), u"Ann");
  EXPECT_EQ(StoredVector(store.get(), kKeywords), (Strings{u"x", u"y"}));
}

TEST(PropertyStoreHelpers, NullStoresAreRefused) {
  EXPECT_FALSE(QuvUtils::SetStringProp(nullptr, kTitle, u"x"));
  EXPECT_FALSE(QuvUtils::SetIntProp(nullptr, kTitle, 1));
  EXPECT_FALSE(QuvUtils::DeleteProp(nullptr, kTitle));
  EXPECT_EQ(QuvUtils::GetString(nullptr, kTitle), u"");
  OwnedStore store;
  QuvUtils::MergePropertyStore(nullptr, store.get());
  QuvUtils::MergePropertyStore(store.get(), nullptr);
  EXPECT_EQ(Count(store.get()), 0u);
}

// Three keys into a target holding one of them and one other: four keys,
// the shared one with the source's value.
TEST(PropertyStoreHelpers, MergeWritesEverySourceValueOverTheTarget) {
  OwnedStore source;
  QuvUtils::SetStringProp(source.get(), kTitle, u"new title");
  QuvUtils::SetIntProp(source.get(), kAuthor, 7);
  QuvUtils::SetStringVectorProp(source.get(), kKeywords, {u"k"});
  OwnedStore target;
  QuvUtils::SetStringProp(target.get(), kTitle, u"old title");
  QuvUtils::SetStringProp(target.get(), kComments, u"stays");
  QuvUtils::MergePropertyStore(target.get(), source.get());
  // The target's title and comments plus the source's title, author and keywords make four
  // distinct keys, as title is in both.
  EXPECT_EQ(Count(target.get()), 4u);
  EXPECT_EQ(QuvUtils::GetString(target.get(), kTitle), u"new title");
  EXPECT_EQ(QuvUtils::GetString(target.get(), kAuthor), u"7");
  EXPECT_EQ(QuvUtils::GetString(target.get(), kComments), u"stays");
  EXPECT_EQ(Count(source.get()), 3u) << "the source is only read";
}

}  // namespace

// The variant map: order, copies, the modified flag, saving and the lenient
// loading.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "persistable_object.h"
#include "quvutils/variant/variant_map.h"
#include "variant_support.h"

namespace {

using namespace QuvTest;
using QuvUtils::IVariantMap;
using QuvUtils::MemStream;

using MapPtr = QuvUtils::VariantMapPtr;

// A new map starts with one reference, as the reference count test shows. MapPtr holds it, so
// tests that use this helper do not call Release themselves.
MapPtr NewMap() { return MapPtr(IVariantMap::CreateInstance(0u)); }

void SetI4(IVariantMap& map, const char16_t* name, LONG number) {
  Variant value;
  value->vt = VT_I4;
  value->lVal = number;
  map.SetValue(name, value.get());
}

// The local variant frees its string on return, which works only because SetValue stores a copy;
// StoredValuesAreCopiesOfTheCallers checks that.
void SetText(IVariantMap& map, const char16_t* name, const char16_t* text) {
  Variant value;
  value->vt = VT_BSTR;
  value->bstrVal = SysAllocString(text);
  map.SetValue(name, value.get());
}

// The checks are not fatal, since ASSERT cannot be used in a function that returns a value. After
// a failed one the returned number means nothing.
LONG GetI4(IVariantMap& map, const char16_t* name) {
  Variant value;
  EXPECT_TRUE(map.GetValue(name, value.get()));
  EXPECT_EQ(value->vt, VT_I4);
  return value->lVal;
}

Bytes Saved(IVariantMap& map) {
  Bytes bytes;
  EXPECT_EQ(map.Save(MemStream::Create(bytes)), S_OK);
  return bytes;
}

HRESULT LoadFrom(IVariantMap& map, const Bytes& bytes) {
  return map.Load(MemStream::Open(bytes.data(), static_cast<unsigned>(bytes.size())));
}

// Name x, VT_I4 7.
const Bytes kRecordX = Hex("01 00 00 00 01 00 00 00 02 00 00 00 78 00 03 00 07 00 00 00");

TEST(VariantMapBasics, ANewMapIsEmptyAndUnmodified) {
  MapPtr map = NewMap();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->GetCount(), 0u);
  EXPECT_TRUE(map->IsEmpty());
  EXPECT_FALSE(map->IsModified());
  EXPECT_TRUE(map->GetNames().empty());
}

TEST(VariantMapBasics, NamesAreOrdinalAndCaseSensitive) {
  MapPtr map = NewMap();
  SetI4(*map, u"b", 1);
  SetI4(*map, u"A", 2);
  SetI4(*map, u"a", 3);
  SetI4(*map, u"\u00e9", 4);
  EXPECT_EQ(map->GetNames(), (std::vector<std::u16string>{u"A", u"a", u"b", u"\u00e9"}));
  EXPECT_EQ(GetI4(*map, u"A"), 2);
  EXPECT_EQ(GetI4(*map, u"a"), 3);
  EXPECT_TRUE(map->IsModified());
}

TEST(VariantMapBasics, SettingANameAgainReplacesItsValue) {
  MapPtr map = NewMap();
  SetText(*map, u"k", u"first");
  // The new value has another type than the old one, so the type must be replaced together with
  // the contents.
  SetI4(*map, u"k", 9);
  EXPECT_EQ(map->GetCount(), 1u);
  EXPECT_EQ(GetI4(*map, u"k"), 9);
}

TEST(VariantMapBasics, StoredValuesAreCopiesOfTheCallers) {
  MapPtr map = NewMap();
  Variant text;
  text->vt = VT_BSTR;
  text->bstrVal = SysAllocString(u"abc");
  map->SetValue(u"t", text.get());
  // Changing the caller's string in place would show up in the map if both shared one BSTR.
  text->bstrVal[0] = u'X';
  Variant back;
  ASSERT_TRUE(map->GetValue(u"t", back.get()));
  EXPECT_EQ(std::u16string(back->bstrVal), u"abc");
  EXPECT_NE(back->bstrVal, text->bstrVal);
}

TEST(VariantMapBasics, AbsentNamesAnswerFalseAndChangeNothing) {
  MapPtr map = NewMap();
  Variant untouched;
  untouched->vt = VT_I2;
  untouched->iVal = 4;
  EXPECT_FALSE(map->GetValue(u"none", untouched.get()));
  EXPECT_EQ(untouched->vt, VT_I2);
  EXPECT_FALSE(map->HasValue(u"none"));
  EXPECT_FALSE(map->RemoveValue(u"none"));
  // Removing a name that is not there leaves the flag alone, unlike RemoveAll, which sets it even
  // when there is nothing to remove.
  EXPECT_FALSE(map->IsModified());
}

TEST(VariantMapBasics, RemovingSetsTheModifiedFlagEvenOnAnEmptyMap) {
  MapPtr map = NewMap();
  SetI4(*map, u"a", 1);
  SetI4(*map, u"b", 2);
  // SetI4 has already set the flag. Without clearing it here, the check below would pass even if
  // RemoveValue never touched it.
  map->SetModified(false);
  EXPECT_TRUE(map->RemoveValue(u"a"));
  EXPECT_TRUE(map->IsModified());
  EXPECT_FALSE(map->HasValue(u"a"));
  map->RemoveAll();
  EXPECT_TRUE(map->IsEmpty());

  MapPtr empty = NewMap();
  empty->RemoveAll();
  EXPECT_TRUE(empty->IsModified());
}

// AddRef answers the count after its change, but Release the count before it. The last Release
// therefore returns 1, not 0, and a caller must not wait for 0 to know that the map is gone.
TEST(VariantMapBasics, ReferenceCountsAnswerAfterAndBefore) {
  // A raw pointer is used so that the calls in this test are the only ones that change the count.
  IVariantMap* map = IVariantMap::CreateInstance(0u);
  EXPECT_EQ(map->AddRef(), 2u);
  EXPECT_EQ(map->Release(), 2u);
  SetText(*map, u"s", u"freed with the map");
  EXPECT_EQ(map->Release(), 1u);
}

TEST(VariantMapCopies, ACopyHasTheSameEntriesAndIsIndependent) {
  MapPtr original = NewMap();
  SetI4(*original, u"one", 1);
  SetText(*original, u"two", u"2");
  original->SetModified(false);

  MapPtr copy(IVariantMap::CreateInstance(original.get()));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetNames(), original->GetNames());
  // A copy that received entries counts as modified whatever the source's flag says, while a copy
  // of an empty map, further down, does not.
  EXPECT_TRUE(copy->IsModified());
  EXPECT_FALSE(original->IsModified());

  SetI4(*copy, u"one", 100);
  copy->RemoveValue(u"two");
  EXPECT_EQ(GetI4(*original, u"one"), 1);
  EXPECT_TRUE(original->HasValue(u"two"));

  MapPtr fromNull(IVariantMap::CreateInstance(static_cast<IVariantMap*>(nullptr)));
  EXPECT_TRUE(fromNull->IsEmpty());
  // The temporary source lives until the end of this statement, which is long enough for its
  // entries to be copied.
  MapPtr fromEmpty(IVariantMap::CreateInstance(NewMap().get()));
  EXPECT_FALSE(fromEmpty->IsModified());
}

TEST(VariantMapPersistence, SavesTheDocumentedRecord) {
  MapPtr map = NewMap();
  SetI4(*map, u"x", 7);
  map->SetModified(false);
  // The 20 bytes are version 1, count 1, the name's length of 2 in bytes, 78 00 for x, and then
  // the value as the variant stream writes it: 03 00 07 00 00 00.
  EXPECT_EQ(HexOf(Saved(*map)), HexOf(kRecordX));
  // Saving does not clear the flag, nor set it.
  EXPECT_FALSE(map->IsModified());
}

TEST(VariantMapPersistence, LoadingReplacesEverythingAndSetsTheFlag) {
  MapPtr map = NewMap();
  SetI4(*map, u"old", 1);
  // Clears the flag set by SetI4, so that the final check sees only what loading did.
  map->SetModified(false);
  ASSERT_EQ(LoadFrom(*map, kRecordX), S_OK);
  EXPECT_EQ(map->GetNames(), (std::vector<std::u16string>{u"x"}));
  EXPECT_EQ(GetI4(*map, u"x"), 7);
  EXPECT_TRUE(map->IsModified());
}

TEST(VariantMapPersistence, ManyEntriesOfManyTypesRoundTrip) {
  MapPtr map = NewMap();
  SetI4(*map, u"i", -3);
  SetText(*map, u"s", u"text");
  Variant array;
  array->vt = VT_ARRAY | VT_R8;
  array->parray = SafeArrayCreateVector(VT_R8, 0, 2);
  map->SetValue(u"a", array.get());
  Variant empty;
  // The empty string is a valid name and VT_EMPTY a valid value, so this entry must survive the
  // round trip as well.
  map->SetValue(u"", empty.get());
  // An array of a type the encoding has no elements of, holding none.
  const SAFEARRAYBOUND none{0, 0};
  Variant decimals;
  decimals->vt = VT_ARRAY | VT_DECIMAL;
  // With a count of 0 no element has to be encoded, so saving succeeds, although a single
  // VT_DECIMAL value is refused.
  decimals->parray = SafeArrayCreate(VT_DECIMAL, 1, &none);
  map->SetValue(u"d", decimals.get());

  const Bytes bytes = Saved(*map);
  MapPtr back = NewMap();
  ASSERT_EQ(LoadFrom(*back, bytes), S_OK);
  EXPECT_EQ(back->GetNames(), map->GetNames());
  // Comparing the saved bytes covers all values, arrays included, without a comparison for each
  // type. It works because both maps write their names in the same order.
  EXPECT_EQ(Saved(*back), bytes);
}

TEST(VariantMapPersistence, ObjectsComeBackAsNullsOfTheirType) {
  RegisteredClass registered;
  MapPtr map = NewMap();
  Variant object;
  object->vt = VT_DISPATCH;
  object->pdispVal = static_cast<IDispatch*>(NumberObject::Make(5));
  map->SetValue(u"o", object.get());
  MapPtr back = NewMap();
  ASSERT_EQ(LoadFrom(*back, Saved(*map)), S_OK);
  Variant loaded;
  ASSERT_TRUE(back->GetValue(u"o", loaded.get()));
  // Only the type survives the round trip; the object itself does not, even with a RegisteredClass
  // in scope.
  EXPECT_EQ(loaded->vt, VT_DISPATCH);
  EXPECT_EQ(loaded->pdispVal, nullptr);
}

TEST(VariantMapPersistence, ABadVersionOrMissingVersionLeavesTheMapEmpty) {
  MapPtr map = NewMap();
  SetI4(*map, u"old", 1);
  Bytes version2 = kRecordX;
  // The version is the first little-endian field, so changing byte 0 from 1 to 2 makes it version
  // 2.
  version2[0] = 2;
  EXPECT_EQ(LoadFrom(*map, version2), E_FAIL);
  // The old entries are gone although the load failed: a caller that wants to keep them must load
  // into another map.
  EXPECT_TRUE(map->IsEmpty());

  SetI4(*map, u"old", 1);
  // Two bytes are half of the version field.
  EXPECT_EQ(LoadFrom(*map, Hex("01 00")), E_FAIL);
  EXPECT_TRUE(map->IsEmpty());
  EXPECT_TRUE(map->IsModified());
}

TEST(VariantMapPersistence, DamagedEntriesKeepWhatCameBefore) {
  MapPtr source = NewMap();
  SetI4(*source, u"a", 1);
  SetI4(*source, u"b", 2);
  SetI4(*source, u"c", 3);
  const Bytes whole = Saved(*source);
  // Each entry is 4 + 2 + 6 bytes; cut inside the third one, at every byte.
  const size_t third = 8 + 2 * 12;
  // The header takes 8 bytes and each entry 12, so the third entry starts at byte 32 of 44. The
  // first cut leaves exactly two entries under a count of 3, the last one lacks a single byte.
  for (size_t cut = third; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    MapPtr map = NewMap();
    // Damage behind the version is not reported: the load answers S_OK, and only the number of
    // entries shows that something was lost.
    ASSERT_EQ(LoadFrom(*map, Bytes(whole.begin(), whole.begin() + static_cast<long>(cut))), S_OK);
    EXPECT_EQ(map->GetNames(), (std::vector<std::u16string>{u"a", u"b"}));
  }

  // A value of a type outside the encoding ends the loading there too.
  Bytes badType = whole;
  // Byte 38 is the low byte of the third value's type, behind 4 bytes of length and 2 of name. It
  // turns VT_I4 into VT_DECIMAL.
  badType[third + 6] = 0x0e;
  MapPtr map = NewMap();
  EXPECT_EQ(LoadFrom(*map, badType), S_OK);
  EXPECT_EQ(map->GetCount(), 2u);

  // A count that claims more entries than there are, or none at all.
  Bytes claimsMore = whole;
  // Bytes 4 to 7 hold the count, which becomes 0x7FFFFFFF. Loading must end when the data does and
  // keep the three real entries.
  claimsMore[4] = 0xff;
  claimsMore[5] = 0xff;
  claimsMore[6] = 0xff;
  claimsMore[7] = 0x7f;
  EXPECT_EQ(LoadFrom(*map, claimsMore), S_OK);
  EXPECT_EQ(map->GetCount(), 3u);
  Bytes negative = whole;
  // Setting the top byte makes the count 0x80000003, which is negative as a signed number. No
  // entry is read, and the three from the load before are dropped.
  negative[7] = 0x80;
  EXPECT_EQ(LoadFrom(*map, negative), S_OK);
  EXPECT_TRUE(map->IsEmpty());
}

TEST(VariantMapPersistence, SavingAValueOutsideTheEncodingStops) {
  MapPtr map = NewMap();
  Variant decimal;
  decimal->vt = VT_DECIMAL;
  map->SetValue(u"d", decimal.get());
  Bytes bytes;
  // Saving is strict where loading is lenient: the code of the refused value reaches the caller.
  EXPECT_EQ(map->Save(MemStream::Create(bytes)), DISP_E_TYPEMISMATCH);
}

}  // namespace

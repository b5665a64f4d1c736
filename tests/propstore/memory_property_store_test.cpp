/*
 * Exercises the in-memory property store through its COM interface: result codes, reference
 * counts, key order, copying of values and positional access. The cases set values, then look at
 * the store through two helpers, one that lists the keys by index and one that fetches an integer.
 * The last case runs random changes against a sorted vector of keys that serves as the model.
 */
#include "quvutils/propstore/memory_property_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "propstore/store_fixture.h"

namespace {

using QuvTest::Key;
using QuvTest::OwnedStore;

constexpr GUID kFormat = {0xF29F85E0, 0x4FF9, 0x1068, {0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9}};

// A VT_I4 value owns no memory, so the cases can pass it as a temporary and never clear it.
PROPVARIANT IntValue(LONG number) {
  PROPVARIANT value;
  PropVariantInit(&value);
  value.vt = VT_I4;
  value.lVal = number;
  return value;
}

// Collects the keys in index order. The checks are EXPECT and not ASSERT because ASSERT returns
// without a value and needs a void function; a key whose GetAt fails stays zeroed in the list.
std::vector<PROPERTYKEY> Listed(IPropertyStore* store) {
  DWORD count = 0;
  EXPECT_EQ(store->GetCount(&count), S_OK);
  std::vector<PROPERTYKEY> keys(count);
  for (DWORD i = 0; i < count; ++i) EXPECT_EQ(store->GetAt(i, &keys[i]), S_OK);
  return keys;
}

LONG StoredInt(IPropertyStore* store, const PROPERTYKEY& key) {
  PROPVARIANT value;
  PropVariantInit(&value);
  EXPECT_EQ(store->GetValue(key, &value), S_OK);
  EXPECT_EQ(value.vt, VT_I4);
  // Taken out before the clear, which resets the variant.
  const LONG number = value.lVal;
  PropVariantClear(&value);
  return number;
}

TEST(MemoryPropertyStore, ANewStoreIsEmpty) {
  OwnedStore store;
  DWORD count = 99;
  EXPECT_EQ(store->GetCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
  PROPERTYKEY key{};
  EXPECT_EQ(store->GetAt(0, &key), E_INVALIDARG);
  // Starts out as an integer to show that a look-up of a missing key succeeds and overwrites the
  // output with VT_EMPTY.
  PROPVARIANT value = IntValue(7);
  EXPECT_EQ(store->GetValue(Key(kFormat, 2), &value), S_OK);
  EXPECT_EQ(value.vt, VT_EMPTY);
  EXPECT_EQ(store->Commit(), E_NOTIMPL);
}

TEST(MemoryPropertyStore, NullOutputsAreInvalidArguments) {
  OwnedStore store;
  // With a value stored, index 0 and the key are both valid, which leaves the null pointer as the
  // only reason to refuse.
  const PROPVARIANT five = IntValue(5);
  store->SetValue(Key(kFormat, 2), five);
  EXPECT_EQ(store->GetCount(nullptr), E_INVALIDARG);
  EXPECT_EQ(store->GetAt(0, nullptr), E_INVALIDARG);
  EXPECT_EQ(store->GetValue(Key(kFormat, 2), nullptr), E_INVALIDARG);
  EXPECT_EQ(store->QueryInterface(IID_IPropertyStore, nullptr), E_INVALIDARG);
}

TEST(MemoryPropertyStore, IdentitiesAndReferenceCounts) {
  // The count starts at 1 and each granted QueryInterface adds one, so it stands at 3 before
  // AddRef makes it 4. The refused request must add nothing, or the four releases would not end at
  // 0.
  IPropertyStore* store = QuvUtils::CreatePropertyStore();
  ASSERT_NE(store, nullptr);
  void* as_store = nullptr;
  ASSERT_EQ(store->QueryInterface(IID_IPropertyStore, &as_store), S_OK);
  EXPECT_EQ(as_store, store);
  void* as_unknown = nullptr;
  ASSERT_EQ(store->QueryInterface(IID_IUnknown, &as_unknown), S_OK);
  EXPECT_EQ(as_unknown, store);
  void* as_stream = &as_unknown;
  EXPECT_EQ(store->QueryInterface(IID_IStream, &as_stream), E_NOINTERFACE);
  EXPECT_EQ(as_stream, &as_unknown) << "a refused interface leaves the out pointer alone";
  EXPECT_EQ(store->AddRef(), 4u);
  EXPECT_EQ(store->Release(), 3u);
  EXPECT_EQ(store->Release(), 2u);
  EXPECT_EQ(store->Release(), 1u);
  EXPECT_EQ(store->Release(), 0u);
}

// Keys are ordered by their 20 bytes as they lie in memory, so the
// little-endian integers compare by their low byte first.
TEST(MemoryPropertyStore, KeysAreListedInTheOrderOfTheirBytes) {
  struct Case {
    const char* what;
    PROPERTYKEY first, second;  // `second` is set first
  };
  GUID low_first_byte = kFormat, high_first_byte = kFormat;
  low_first_byte.Data1 = 0x10;
  high_first_byte.Data1 = 0x20;
  GUID data1_one = kFormat, data1_256 = kFormat;
  data1_one.Data1 = 0x00000001;
  data1_256.Data1 = 0x00000100;
  GUID last_byte_low = kFormat, last_byte_high = kFormat;
  // The later key gets the smaller property identifier, 1 against 9, so the order comes out right
  // only if the last byte of the format identifier is compared first.
  last_byte_low.Data4[7] = 0x01;
  last_byte_high.Data4[7] = 0xFE;
  const Case cases[] = {
      {"first byte", Key(low_first_byte, 2), Key(high_first_byte, 2)},
      {"Data1 0x100 (00 01 ..) before 1 (01 00 ..)", Key(data1_256, 2), Key(data1_one, 2)},
      {"pid 256 (00 01 00 00) before 1 (01 00 00 00)", Key(kFormat, 256), Key(kFormat, 1)},
      {"format identifier before property identifier", Key(last_byte_low, 9), Key(last_byte_high, 1)},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    OwnedStore store;
    // Setting the later key first keeps a store that lists keys in insertion order from passing.
    store->SetValue(test.second, IntValue(2));
    store->SetValue(test.first, IntValue(1));
    const std::vector<PROPERTYKEY> keys = Listed(store.get());
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0], test.first);
    EXPECT_EQ(keys[1], test.second);
  }
}

TEST(MemoryPropertyStore, SettingReplacesRemovesAndKeepsNull) {
  OwnedStore store;
  const PROPERTYKEY key = Key(kFormat, 2);
  EXPECT_EQ(store->SetValue(key, IntValue(1)), S_OK);
  EXPECT_EQ(store->SetValue(key, IntValue(2)), S_OK);
  EXPECT_EQ(Listed(store.get()).size(), 1u);
  EXPECT_EQ(StoredInt(store.get(), key), 2);

  PROPVARIANT empty;
  PropVariantInit(&empty);
  EXPECT_EQ(store->SetValue(Key(kFormat, 3), empty), S_OK) << "VT_EMPTY for a new key changes nothing";
  EXPECT_EQ(Listed(store.get()).size(), 1u);

  PROPVARIANT null_value;
  PropVariantInit(&null_value);
  null_value.vt = VT_NULL;
  EXPECT_EQ(store->SetValue(Key(kFormat, 4), null_value), S_OK);
  EXPECT_EQ(Listed(store.get()).size(), 2u) << "VT_NULL is a value like any other";

  // For a key that is present, VT_EMPTY removes the entry, so only the VT_NULL one remains.
  EXPECT_EQ(store->SetValue(key, empty), S_OK);
  const std::vector<PROPERTYKEY> left = Listed(store.get());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0], Key(kFormat, 4));
}

TEST(MemoryPropertyStore, StoresItsOwnCopy) {
  OwnedStore store;
  const PROPERTYKEY key = Key(kFormat, 2);
  char16_t text[] = u"draft";
  PROPVARIANT value;
  PropVariantInit(&value);
  value.vt = VT_LPWSTR;
  value.pwszVal = text;
  store->SetValue(key, value);
  // The caller's buffer now reads "craft"; a store that had kept the pointer would return that.
  // The value points at a local array, so it must not be cleared, while the copy handed out by
  // GetValue belongs to the caller and is.
  text[0] = u'c';
  PROPVARIANT stored;
  PropVariantInit(&stored);
  ASSERT_EQ(store->GetValue(key, &stored), S_OK);
  ASSERT_EQ(stored.vt, VT_LPWSTR);
  EXPECT_EQ(std::u16string(stored.pwszVal), u"draft");
  EXPECT_NE(stored.pwszVal, text);
  PropVariantClear(&stored);
}

// A value the platform cannot copy (a tag it does not know) is not kept,
// not even as the value the key held before: S_OK all the same.
TEST(MemoryPropertyStore, AValueThatCannotBeCopiedLeavesTheKeyEmpty) {
  OwnedStore store;
  const PROPERTYKEY key = Key(kFormat, 2);
  store->SetValue(key, IntValue(1));
  PROPVARIANT unknown;
  PropVariantInit(&unknown);
  unknown.vt = 0x7FFF;
  EXPECT_EQ(store->SetValue(key, unknown), S_OK);
  EXPECT_TRUE(Listed(store.get()).empty());
  EXPECT_EQ(store->SetValue(Key(kFormat, 3), unknown), S_OK);
  EXPECT_TRUE(Listed(store.get()).empty());
}

// GetAt keeps a cursor; any change to the map must not leave it stale.
// A random mix of insertions, removals and look-ups at random indices
// against a sorted copy of the keys.
TEST(MemoryPropertyStore, GetAtAgreesWithTheKeyOrderThroughChanges) {
  OwnedStore store;
  std::vector<PROPERTYKEY> model;
  // Must order keys just as the store does. The identifiers used here stay below 200 and fit in
  // their low byte, so byte order and numeric order agree.
  const auto less = [](const PROPERTYKEY& a, const PROPERTYKEY& b) { return std::memcmp(&a, &b, sizeof a) < 0; };
  std::mt19937 random(17);
  PROPVARIANT empty;
  PropVariantInit(&empty);
  for (int step = 0; step < 3000; ++step) {
    // With 200 keys over 3000 steps each key comes up about 15 times, so replacing a value and
    // removing an absent key both occur, and neither may shift the order. The fixed seed makes a
    // failure repeatable.
    const PROPERTYKEY key = Key(kFormat, random() % 200);
    // One search gives both the presence test and the place to insert or erase; it stays valid
    // because the model does not change in between.
    const auto at = std::lower_bound(model.begin(), model.end(), key, less);
    const bool present = at != model.end() && *at == key;
    switch (random() % 3) {
      case 0:
        store->SetValue(key, IntValue(step));
        if (!present) model.insert(at, key);
        break;
      case 1:
        store->SetValue(key, empty);
        if (present) model.erase(at);
        break;
      default:
        // Several look-ups in a row move the cursor forwards and backwards without a change in
        // between. An empty model is passed over, since there is no index to draw.
        for (int look = 0; look < 3 && !model.empty(); ++look) {
          const DWORD index = static_cast<DWORD>(random() % model.size());
          PROPERTYKEY found{};
          ASSERT_EQ(store->GetAt(index, &found), S_OK);
          ASSERT_EQ(found, model[index]) << "step " << step << ", index " << index;
        }
    }
  }
  EXPECT_EQ(Listed(store.get()), model);
}

}  // namespace

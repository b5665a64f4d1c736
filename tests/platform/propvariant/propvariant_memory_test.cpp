/*
 * Tests who owns what when PROPVARIANTs are copied, cleared one by one or cleared as an array.
 * Values are mostly written in a text notation, parsed into a variant and printed again for
 * comparison, while interfaces are followed through a counting object. Failure cases hand the
 * functions tags or counts that do not fit and check both the error and the state left behind. A
 * last test covers the comparison and size of PROPERTYKEY.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/reference_table.h"
#include "support/serialized_values.h"
#include "support/value_notation.h"

namespace {

using QuvTest::OwnedPropVariant;
using QuvTest::ParseNotation;
using QuvTest::PrintNotation;
using QuvTest::ReferenceTable;
using QuvTest::Serialize;

// An object that counts its references.
class Counted : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++references; }
  // Does not delete at zero, as the tests keep the object on the stack.
  ULONG Release() override { return --references; }

  // The initial 1 is the test's own reference.
  ULONG references = 1;
};

// Every value survives a copy whole, and the copy owns its own memory: it
// stays readable after the original is cleared.
TEST(PropVariantCopy, EveryTypeCopiesDeep) {
  const ReferenceTable table("data/published_layout.tsv");
  for (const auto& row : table.Rows()) {
    SCOPED_TRACE(row["case"]);
    OwnedPropVariant copy;
    {
      // The inner scope ends the original's life before the copy is printed, so a pointer shared
      // by the two would be read after its release.
      OwnedPropVariant original;
      ParseNotation(row["value"], *original.get());
      ASSERT_EQ(PropVariantCopy(copy.get(), &*original), S_OK);
    }
    // Compared as text, so the table must spell each value exactly as PrintNotation does.
    EXPECT_EQ(PrintNotation(*copy), row["value"]);
  }
}

TEST(PropVariantCopy, InterfacesGainAReferenceAndLoseItOnClear) {
  Counted object;
  PROPVARIANT value;
  PropVariantInit(&value);
  value.vt = VT_UNKNOWN;
  // Borrows the object's initial reference without AddRef, which is why this variant is never
  // cleared: that would take the count to 0.
  value.punkVal = &object;
  // Left uninitialized: the destination is pure output, and its old content must not be cleared or
  // read.
  PROPVARIANT copy;
  ASSERT_EQ(PropVariantCopy(&copy, &value), S_OK);
  EXPECT_EQ(object.references, 2u);
  EXPECT_EQ(PropVariantClear(&copy), S_OK);
  EXPECT_EQ(object.references, 1u);
  EXPECT_EQ(copy.vt, VT_EMPTY);
}

TEST(PropVariantCopy, ByReferenceValuesShareAndOwnNothing) {
  LONG number = 42;
  PROPVARIANT value;
  PropVariantInit(&value);
  value.vt = VT_BYREF | VT_I4;
  value.plVal = &number;
  PROPVARIANT copy;
  ASSERT_EQ(PropVariantCopy(&copy, &value), S_OK);
  // The same address shows that the target was not duplicated; clearing both variants must then
  // leave the number alone.
  EXPECT_EQ(copy.plVal, &number);
  EXPECT_EQ(PropVariantClear(&copy), S_OK);
  EXPECT_EQ(PropVariantClear(&value), S_OK);
  EXPECT_EQ(number, 42);
}

// A copy that cannot be made leaves the destination empty, with nothing of
// the partial copy left allocated.
TEST(PropVariantCopy, AFailedCopyLeavesTheDestinationEmpty) {
  struct Case {
    const char* why;
    VARTYPE vt;
    ULONG count;
  };
  const Case cases[] = {
      {"an unknown tag", 0x0FFE, 0},
      {"a vector of an unknown element", VT_VECTOR | VT_NULL, 0},
      {"a vector whose elements are missing", VT_VECTOR | VT_I4, 3},
      {"a string vector whose elements are missing", VT_VECTOR | VT_LPWSTR, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = c.vt;
    // PropVariantInit left the element pointer null, so a count of 3 promises elements that are
    // not there. The first two cases use 0, leaving the tag as the sole reason to refuse.
    value.cal.cElems = c.count;
    PROPVARIANT copy;
    // Garbage in the destination proves that the failing copy itself writes VT_EMPTY.
    std::memset(&copy, 0xAB, sizeof copy);
    EXPECT_EQ(PropVariantCopy(&copy, &value), STG_E_INVALIDPARAMETER);
    EXPECT_EQ(copy.vt, VT_EMPTY);
  }
  // A variant vector whose second element cannot be copied: the first
  // element's copy is freed again.
  OwnedPropVariant vector;
  // 100c is VT_VECTOR with VT_VARIANT, holding a VT_LPWSTR and a VT_I4. The string comes first so
  // that something has been allocated by the time the second element fails.
  ParseNotation("100c n=2:{001f lpwstr:0061},{0003 1}", *vector.get());
  vector.get()->capropvar.pElems[1].vt = 0x0FFE;
  PROPVARIANT copy;
  EXPECT_EQ(PropVariantCopy(&copy, &*vector), STG_E_INVALIDPARAMETER);
  EXPECT_EQ(copy.vt, VT_EMPTY);
  // Puts the valid tag back, so the null-argument calls below have a sound source and the owner
  // can release the vector normally.
  vector.get()->capropvar.pElems[1].vt = VT_I4;
  EXPECT_EQ(PropVariantCopy(nullptr, &*vector), E_INVALIDARG);
  EXPECT_EQ(PropVariantCopy(&copy, nullptr), E_INVALIDARG);
}

TEST(PropVariantClear, UnknownTagsAreRefusedAndLeftAlone) {
  PROPVARIANT value;
  PropVariantInit(&value);
  value.vt = 0x0FFE;
  value.lVal = 7;
  // What an unknown tag owns cannot be known, so nothing is freed and both tag and value stay.
  EXPECT_EQ(PropVariantClear(&value), STG_E_INVALIDPARAMETER);
  EXPECT_EQ(value.vt, 0x0FFE);
  EXPECT_EQ(value.lVal, 7);
  EXPECT_EQ(PropVariantClear(nullptr), S_OK);
}

TEST(PropVariantClear, NullPointersAnywhereAreSkipped) {
  // Joining tags with | gives an int, so the casts are needed to give the list a single element
  // type.
  for (VARTYPE vt : {VARTYPE(VT_BSTR), VARTYPE(VT_LPSTR), VARTYPE(VT_CLSID), VARTYPE(VT_CF), VARTYPE(VT_BLOB),
                     VARTYPE(VT_UNKNOWN), VARTYPE(VT_VECTOR | VT_LPWSTR), VARTYPE(VT_ARRAY | VT_I4),
                     VARTYPE(VT_VERSIONED_STREAM)}) {
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = vt;
    value.blob.cbSize = 0;
    EXPECT_EQ(PropVariantClear(&value), S_OK) << vt;
    EXPECT_EQ(value.vt, VT_EMPTY);
  }
  // A clipboard value whose data pointer is null still frees its record.
  PROPVARIANT clip;
  PropVariantInit(&clip);
  clip.vt = VT_CF;
  // Allocated with the task allocator because clearing frees the record with its counterpart. The
  // size 4 counts just the format word, so a null data pointer is consistent with it.
  clip.pclipdata = static_cast<CLIPDATA*>(CoTaskMemAlloc(sizeof(CLIPDATA)));
  *clip.pclipdata = CLIPDATA{4, -1, nullptr};
  EXPECT_EQ(PropVariantClear(&clip), S_OK);
}

TEST(FreePropVariantArray, ClearsEveryValueAndReportsUnknownTags) {
  PROPVARIANT values[3];
  ParseNotation("001f lpwstr:0061", values[0]);
  PropVariantInit(&values[1]);
  values[1].vt = 0x0FFE;
  ParseNotation("1008 n=1:bstr[2]:0061", values[2]);
  // The bad value in the middle decides the result but must not stop the loop: the string vector
  // after it has to be released too. Unlike PropVariantClear, the array call also empties the
  // unknown value.
  EXPECT_EQ(FreePropVariantArray(3, values), STG_E_INVALIDPARAMETER);
  for (const PROPVARIANT& v : values) EXPECT_EQ(v.vt, VT_EMPTY);
  EXPECT_EQ(FreePropVariantArray(3, nullptr), S_OK);
}

TEST(PropertyKey, ComparesBothParts) {
  constexpr PROPERTYKEY a = {{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}, 2};
  PROPERTYKEY b = a;
  EXPECT_TRUE(IsEqualPropertyKey(a, b));
  // The first part still matches, so a comparison that ignored pid would call the keys equal.
  b.pid = 3;
  EXPECT_FALSE(IsEqualPropertyKey(a, b));
  // A 16-byte GUID and a 4-byte pid, without padding.
  EXPECT_EQ(sizeof(PROPERTYKEY), 20u);
}

}  // namespace

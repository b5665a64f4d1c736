// Arrays: every writable element type, VT_BOOL normalisation, the order of
// bounds and elements in several dimensions, empty arrays, nested arrays of
// variants, references, and the refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "variant_support.h"

namespace {

using namespace QuvTest;

// Puts a variant holding `array` under VT_ARRAY | type; the variant owns it.
void Hold(Variant& value, VARTYPE type, SAFEARRAY* array) {
  // The old content is not cleared, so `value` must own nothing yet. The type is not compared with
  // the array either, which lets the refusal tests below build variants whose type and array
  // disagree.
  value->vt = static_cast<VARTYPE>(VT_ARRAY | type);
  value->parray = array;
}

void Put(SAFEARRAY* array, std::vector<LONG> indices, const void* element) {
  // The indices stand in the order in which the bounds were given at creation. For strings
  // `element` is the BSTR itself, for the other types used here the address of the value. The
  // array stores its own copy, so the caller keeps what it passed. A failed ASSERT leaves this
  // helper but not the test that called it.
  ASSERT_EQ(SafeArrayPutElement(array, indices.data(), element), S_OK);
}

// Type, one dimension of 2 elements from lower bound 0.
Bytes VectorHeader(VARTYPE type) { return Le16(static_cast<uint16_t>(VT_ARRAY | type)) + Hex("01 00 00 00 00 00 02 00 00 00"); }

// One row of the scalar table: two elements given as bit patterns, and the bytes expected after
// the 12-byte header.
struct ElementCase {
  VARTYPE type;
  // The address of these numbers is passed as the element and the array copies as many bytes as
  // its element size, so on a little-endian machine it takes the low ones.
  uint64_t first;   // element values, as the low bytes of these numbers
  uint64_t second;
  const char* elementBytes;
};

// Floating-point values are given by their bits: 0x3FC00000 is 1.5 as a float, 0x4004000000000000
// is 2.5 as a double. VT_INT and VT_UINT start from the same 0xFFFFFFFF but widen differently: the
// signed one is filled with ff, the unsigned one with 00.
const ElementCase kScalarElements[] = {
    {VT_I2, 0xFFFE, 3, "fe ff 03 00"},
    {VT_I4, 5, 0x80000000, "05 00 00 00 00 00 00 80"},
    {VT_R4, 0x3FC00000, 0, "00 00 c0 3f 00 00 00 00"},
    {VT_R8, 0x4004000000000000, 1, "00 00 00 00 00 00 04 40 01 00 00 00 00 00 00 00"},
    {VT_CY, 0x0000000100000002, 0, "02 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00"},
    {VT_DATE, 0x3FF0000000000000, 0, "00 00 00 00 00 00 f0 3f 00 00 00 00 00 00 00 00"},
    {VT_ERROR, 0x80004005, 0, "05 40 00 80 00 00 00 00"},
    {VT_I1, 0xFF, 1, "ff 01"},
    {VT_UI1, 0xAB, 0xCD, "ab cd"},
    {VT_UI2, 0xBEEF, 1, "ef be 01 00"},
    {VT_UI4, 0x01020304, 0xFFFFFFFF, "04 03 02 01 ff ff ff ff"},
    {VT_I8, 0xFFFFFFFFFFFFFFFE, 1, "fe ff ff ff ff ff ff ff 01 00 00 00 00 00 00 00"},
    {VT_UI8, 0x0102030405060708, 0, "08 07 06 05 04 03 02 01 00 00 00 00 00 00 00 00"},
    // 4 bytes in memory, 8 in the stream.
    {VT_INT, 0xFFFFFFFF, 2, "ff ff ff ff ff ff ff ff 02 00 00 00 00 00 00 00"},
    {VT_UINT, 0xFFFFFFFF, 2, "ff ff ff ff 00 00 00 00 02 00 00 00 00 00 00 00"},
    // Any non-zero flag is written as 0xFFFF.
    {VT_BOOL, 0x0001, 0x8000, "ff ff ff ff"},
};

TEST(VariantArrays, EveryScalarElementTypeWritesItsBodiesAndReadsBack) {
  for (const ElementCase& c : kScalarElements) {
    SCOPED_TRACE(c.type);
    Variant value;
    Hold(value, c.type, SafeArrayCreateVector(c.type, 0, 2));
    ASSERT_NE(value->parray, nullptr);
    Put(value->parray, {0}, &c.first);
    Put(value->parray, {1}, &c.second);
    const Encoded written = Encode(*value);
    ASSERT_EQ(written.hr, S_OK);
    EXPECT_EQ(HexOf(written.bytes), HexOf(VectorHeader(c.type) + Hex(c.elementBytes)));

    Variant back;
    ASSERT_EQ(Decode(written.bytes, *back), S_OK);
    ASSERT_EQ(back->vt, VT_ARRAY | c.type);
    // Types that are wider in the stream must shrink again: a VT_INT array has to come back with
    // 4-byte elements although each took 8 bytes.
    EXPECT_EQ(SafeArrayGetElemsize(back->parray), SafeArrayGetElemsize(value->parray));
    // Encoding the copy again compares all its elements at once, without reading them by type.
    EXPECT_EQ(HexOf(Encode(*back).bytes), HexOf(written.bytes));
  }
}

TEST(VariantArrays, BoolArrayOfThreeFromLowerBoundZero) {
  Variant value;
  Hold(value, VT_BOOL, SafeArrayCreateVector(VT_BOOL, 0, 3));
  const VARIANT_BOOL flags[] = {0, 1, VARIANT_TRUE};
  for (LONG i = 0; i < 3; ++i) Put(value->parray, {i}, &flags[i]);
  // The header takes 12 bytes, then come three flags of two bytes: 0 stays 00 00, while 1 and
  // VARIANT_TRUE both become ff ff.
  EXPECT_EQ(HexOf(Encode(*value).bytes), "0b 20 01 00 00 00 00 00 03 00 00 00 00 00 ff ff ff ff");
}

TEST(VariantArrays, StringAndObjectElements) {
  Variant strings;
  Hold(strings, VT_BSTR, SafeArrayCreateVector(VT_BSTR, 0, 2));
  BSTR ab = SysAllocString(u"ab");
  // Put copies the string, so `ab` can be freed right after. Element 1 is left unset, and its null
  // string is expected as a length of 0.
  Put(strings->parray, {0}, ab);
  SysFreeString(ab);
  const Encoded written = Encode(*strings);
  // The length counts bytes, not characters: "ab" is 4, followed by its two UTF-16 units without a
  // terminator.
  EXPECT_EQ(HexOf(written.bytes), HexOf(VectorHeader(VT_BSTR) + Hex("04 00 00 00 61 00 62 00 00 00 00 00")));
  Variant back;
  ASSERT_EQ(Decode(written.bytes, *back), S_OK);
  ASSERT_EQ(back->vt, VT_ARRAY | VT_BSTR);
  // This feature flag is what makes the platform free the strings together with the array.
  EXPECT_TRUE(back->parray->fFeatures & FADF_BSTR);
  BSTR first = nullptr;
  LONG index = 0;
  ASSERT_EQ(SafeArrayGetElement(back->parray, &index, &first), S_OK);
  EXPECT_EQ(std::u16string(first, SysStringLen(first)), u"ab");
  // SafeArrayGetElement hands out a copy of the string, which the caller has to free.
  SysFreeString(first);

  // Null objects, and any object while objects are not streamed, are absent.
  for (VARTYPE type : {VT_UNKNOWN, VT_DISPATCH}) {
    Variant objects;
    Hold(objects, type, SafeArrayCreateVector(type, 0, 2));
    const Encoded bytes = Encode(*objects);
    // An absent object is the single byte 01, so two of them add two bytes to the header.
    EXPECT_EQ(HexOf(bytes.bytes), HexOf(VectorHeader(type) + Hex("01 01")));
    Variant objectsBack;
    ASSERT_EQ(Decode(bytes.bytes, *objectsBack), S_OK);
    EXPECT_EQ(objectsBack->vt, VT_ARRAY | type);
  }
}

TEST(VariantArrays, TwoByThreeWritesTheFirstBoundEntryFastest) {
  // Created as {2 from 0}, {3 from 10}: the platform keeps {3 from 10} as
  // rgsabound[0], and its index is rgIndices[1].
  Variant value;
  Hold(value, VT_I4, MakeArray(VT_I4, {{2, 0}, {3, 10}}));
  for (LONG i = 0; i < 2; ++i)
    for (LONG j = 10; j < 13; ++j) {
      // The value spells out its position: i = 1, j = 10 gives 110, which is 6e in the expected
      // bytes.
      const LONG number = 100 * i + j;
      Put(value->parray, {i, j}, &number);
    }
  const Encoded written = Encode(*value);
  ASSERT_EQ(written.hr, S_OK);
  // After type and dimension count come the bounds in rgsabound order, lower bound before count:
  // 10 and 3, then 0 and 2. The elements follow as 10, 11, 12, 110, 111, 112, so j moves first.
  EXPECT_EQ(HexOf(written.bytes), HexOf(Hex("03 20 02 00"
                                             "0a 00 00 00 03 00 00 00"
                                             "00 00 00 00 02 00 00 00"
                                             "0a 00 00 00 0b 00 00 00 0c 00 00 00"
                                             "6e 00 00 00 6f 00 00 00 70 00 00 00")));

  Variant back;
  ASSERT_EQ(Decode(written.bytes, *back), S_OK);
  ASSERT_EQ(SafeArrayGetDim(back->parray), 2u);
  // Checks that the bounds were not swapped on the way back; the loop below then checks that the
  // elements still sit at their indices.
  EXPECT_EQ(back->parray->rgsabound[0].cElements, 3u);
  EXPECT_EQ(back->parray->rgsabound[0].lLbound, 10);
  for (LONG i = 0; i < 2; ++i)
    for (LONG j = 10; j < 13; ++j) {
      LONG indices[] = {i, j};
      LONG number = 0;
      ASSERT_EQ(SafeArrayGetElement(back->parray, indices, &number), S_OK);
      EXPECT_EQ(number, 100 * i + j);
    }
}

TEST(VariantArrays, TwoByThreeByFourWritesTheFirstBoundEntryFastest) {
  // rgsabound ends up {4 from -1}, {3 from 10}, {2 from 0}; rgIndices is
  // [i, j, k] with k going with rgsabound[0].
  Variant value;
  Hold(value, VT_I2, MakeArray(VT_I2, {{2, 0}, {3, 10}, {4, -1}}));
  // Gives the 24 elements different values, with a decimal digit for each index: i = 1, j = 12, k
  // = 2 becomes 100 + 20 + 3 = 123. An exchange of two dimensions therefore shows up as a wrong
  // number.
  auto number = [](LONG i, LONG j, LONG k) { return static_cast<SHORT>(100 * i + 10 * (j - 10) + (k + 1)); };
  for (LONG i = 0; i < 2; ++i)
    for (LONG j = 10; j < 13; ++j)
      for (LONG k = -1; k < 3; ++k) {
        const SHORT element = number(i, j, k);
        Put(value->parray, {i, j, k}, &element);
      }
  // The bounds run from the last dimension given to the first; ff ff ff ff is the lower bound -1.
  Bytes expected = Hex("02 20 03 00"
                       "ff ff ff ff 04 00 00 00"
                       "0a 00 00 00 03 00 00 00"
                       "00 00 00 00 02 00 00 00");
  // k is the innermost loop because its dimension is rgsabound[0], which has to run fastest in the
  // stream.
  for (LONG i = 0; i < 2; ++i)
    for (LONG j = 10; j < 13; ++j)
      for (LONG k = -1; k < 3; ++k) expected = expected + Le16(static_cast<uint16_t>(number(i, j, k)));
  const Encoded written = Encode(*value);
  ASSERT_EQ(written.hr, S_OK);
  EXPECT_EQ(HexOf(written.bytes), HexOf(expected));

  Variant back;
  ASSERT_EQ(Decode(written.bytes, *back), S_OK);
  for (LONG i = 0; i < 2; ++i)
    for (LONG j = 10; j < 13; ++j)
      for (LONG k = -1; k < 3; ++k) {
        LONG indices[] = {i, j, k};
        SHORT element = 0;
        ASSERT_EQ(SafeArrayGetElement(back->parray, indices, &element), S_OK);
        EXPECT_EQ(element, number(i, j, k));
      }
}

// Every index vector of `bounds` (SafeArrayCreate's order) in the order the
// elements are written: the last index, which goes with rgsabound[0], first.
std::vector<std::vector<LONG>> IndicesInWritingOrder(const std::vector<SAFEARRAYBOUND>& bounds) {
  std::vector<std::vector<LONG>> all;
  std::vector<LONG> index;
  for (const SAFEARRAYBOUND& bound : bounds) index.push_back(bound.lLbound);
  // Counts like an odometer: record the index, raise the last position, and on overflow reset it
  // and carry to the left. For {2 from 0}, {3 from 10} this gives {0,10}, {0,11}, {0,12}, {1,10}
  // and so on. The starting index is recorded before any limit is looked at, so each bound must
  // have at least one element.
  for (;;) {
    all.push_back(index);
    size_t d = bounds.size();
    // `d` is lowered after the comparison, so the body sees the last position first. If every
    // position overflows, the loop ends with `d` wrapped around to the largest size_t.
    while (d-- > 0) {
      if (++index[d] < bounds[d].lLbound + static_cast<LONG>(bounds[d].cElements)) break;
      index[d] = bounds[d].lLbound;
    }
    // The wrapped value means that the carry ran past the first position, so all combinations have
    // been recorded. After a `break`, `d` is still a valid position.
    if (d == static_cast<size_t>(-1)) return all;
  }
}

TEST(VariantArrays, EveryElementKeepsItsPlaceWhereverDimensionsOfOneStand) {
  // Dimensions of one element stand first, in the middle, last and alone, with different lower
  // bounds. They add no elements but still need their bound entry and their index, so a mistake in
  // handling them would move the others.
  const std::vector<SAFEARRAYBOUND> shapes[] = {
      {{1, 5}, {3, 0}, {1, -2}, {2, 7}},
      {{4, 0}, {1, 0}, {1, 0}},
      {{1, 0}, {1, 0}, {4, -3}},
      {{2, 1}, {1, 0}, {3, 0}, {1, 9}},
      {{1, 3}},
  };
  for (const std::vector<SAFEARRAYBOUND>& bounds : shapes) {
    const std::vector<std::vector<LONG>> order = IndicesInWritingOrder(bounds);
    // Covers plain numbers, strings that the array owns, and elements that carry a type of their
    // own.
    for (const VARTYPE type : {VARTYPE{VT_I4}, VARTYPE{VT_BSTR}, VARTYPE{VT_VARIANT}}) {
      SCOPED_TRACE(std::to_string(bounds.size()) + " dimensions of type " + std::to_string(type));
      Variant value;
      Hold(value, type, SafeArrayCreate(type, static_cast<UINT>(bounds.size()), bounds.data()));
      // The element at the n-th place of the writing order holds n.
      auto text_of = [](size_t n) {
        const std::string digits = std::to_string(n);
        return std::u16string(digits.begin(), digits.end());
      };
      for (size_t n = 0; n < order.size(); ++n) {
        Variant element;
        element->vt = VT_I4;
        element->lVal = static_cast<LONG>(n);
        if (type == VT_BSTR) {
          element->vt = VT_BSTR;
          element->bstrVal = SysAllocString(text_of(n).c_str());
        }
        // SafeArrayPutElement wants the address of a variant or a number, but for a string the
        // BSTR itself.
        const void* stored = type == VT_VARIANT ? static_cast<const void*>(element.get())
                             : type == VT_BSTR  ? static_cast<const void*>(element->bstrVal)
                                                : static_cast<const void*>(&element->lVal);
        Put(value->parray, order[n], stored);
      }
      const Encoded written = Encode(*value);
      ASSERT_EQ(written.hr, S_OK);
      if (type == VT_I4) {
        Bytes elements;
        for (size_t n = 0; n < order.size(); ++n) elements = elements + Le32(static_cast<uint32_t>(n));
        // Takes the last 4 * n bytes, which are the elements without type and bounds. They must
        // read 0, 1, 2 and so on, since the n-th element written holds n.
        const Bytes tail(written.bytes.end() - static_cast<std::ptrdiff_t>(elements.size()), written.bytes.end());
        EXPECT_EQ(HexOf(tail), HexOf(elements));
      }
      Variant back;
      ASSERT_EQ(Decode(written.bytes, *back), S_OK);
      for (size_t n = 0; n < order.size(); ++n) {
        Variant element;
        // A copy, because SafeArrayGetElement takes its indices through a non-const pointer.
        std::vector<LONG> indices = order[n];
        if (type == VT_VARIANT) {
          ASSERT_EQ(SafeArrayGetElement(back->parray, indices.data(), element.get()), S_OK);
        } else {
          // The type is set first, so that `element` owns the string it receives. `lVal` and
          // `bstrVal` share their storage in the union, so the same address serves both types.
          element->vt = type;
          ASSERT_EQ(SafeArrayGetElement(back->parray, indices.data(), &element->lVal), S_OK);
        }
        if (type == VT_BSTR) {
          EXPECT_EQ(std::u16string(element->bstrVal, SysStringLen(element->bstrVal)), text_of(n));
        } else {
          EXPECT_EQ(element->vt, VT_I4);
          EXPECT_EQ(element->lVal, static_cast<LONG>(n));
        }
      }
    }
  }
}

TEST(VariantArrays, ADimensionOfNoElementsWritesOnlyTheBounds) {
  Variant value;
  Hold(value, VT_I4, MakeArray(VT_I4, {{2, 0}, {0, 5}}));
  const Encoded written = Encode(*value);
  ASSERT_EQ(written.hr, S_OK);
  // Only 4 + 2 * 8 = 20 bytes: the dimension of 2 is still recorded although no element follows.
  EXPECT_EQ(HexOf(written.bytes), "03 20 02 00 05 00 00 00 00 00 00 00 00 00 00 00 02 00 00 00");
  Variant back;
  uint64_t consumed = 0;
  ASSERT_EQ(Decode(written.bytes, *back, &consumed), S_OK);
  // Nothing beyond the bounds may be read, which matters when another value follows in the same
  // stream.
  EXPECT_EQ(consumed, written.bytes.size());
  ASSERT_EQ(back->vt, VT_ARRAY | VT_I4);
  EXPECT_EQ(back->parray->rgsabound[0].cElements, 0u);
  EXPECT_EQ(back->parray->rgsabound[1].cElements, 2u);
}

TEST(VariantArrays, ADimensionOfNoElementsEmptiesTheArrayWhateverComesBeforeIt) {
  // Bound entries of 0x10000 elements multiply past 32 bits before the
  // entry of none is reached, if it comes last.
  const char* const cases[] = {
      "03 20 03 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00",
      "03 20 03 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00",
      "03 20 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 01 00",
  };
  for (const char* hex : cases) {
    SCOPED_TRACE(hex);
    const Bytes bytes = Hex(hex);
    Variant value;
    uint64_t consumed = 0;
    ASSERT_EQ(Decode(bytes, *value, &consumed), S_OK);
    EXPECT_EQ(consumed, bytes.size());
    ASSERT_EQ(value->vt, VT_ARRAY | VT_I4);
    EXPECT_EQ(SafeArrayGetDim(value->parray), 3u);
    const Encoded written = Encode(*value);
    EXPECT_EQ(written.hr, S_OK);
    // The large counts must survive too, not just the fact that the array is empty.
    EXPECT_EQ(HexOf(written.bytes), hex);
  }
}

TEST(VariantArrays, AnArrayWithoutElementsReadsBackWhenItsTypeHasNoElementSize) {
  const SAFEARRAYBOUND none{0, 0};
  Variant decimals;
  // An array of decimals with an element is refused further down; without elements there is no
  // body to write and the header is enough.
  Hold(decimals, VT_DECIMAL, SafeArrayCreate(VT_DECIMAL, 1, &none));
  SAFEARRAY* raw = nullptr;
  ASSERT_EQ(SafeArrayAllocDescriptorEx(VT_RECORD, 1, &raw), S_OK);
  // The bound has to be in place before SafeArrayAllocData, which works out the size of the data
  // from it.
  raw->rgsabound[0] = none;
  ASSERT_EQ(SafeArrayAllocData(raw), S_OK);
  Variant records;
  Hold(records, VT_RECORD, raw);
  // Holds pointers, so the variants stay where they are and keep their arrays.
  const std::pair<Variant*, const char*> cases[] = {
      {&decimals, "0e 20 01 00 00 00 00 00 00 00 00 00"},
      {&records, "24 20 01 00 00 00 00 00 00 00 00 00"},
  };
  for (const auto& [value, hex] : cases) {
    SCOPED_TRACE(hex);
    const Encoded written = Encode(**value);
    ASSERT_EQ(written.hr, S_OK);
    EXPECT_EQ(HexOf(written.bytes), hex);
    Variant back;
    ASSERT_EQ(Decode(written.bytes, *back), S_OK);
    EXPECT_EQ(back->vt, (*value)->vt);
    EXPECT_EQ(Encode(*back).bytes, written.bytes);
  }
}

TEST(VariantArrays, TypesNoArrayMayHaveAreRefusedBothWaysEvenWithoutElements) {
  for (const VARTYPE type : {VARTYPE{VT_EMPTY}, VARTYPE{VT_NULL}, VARTYPE{15}, VARTYPE{VT_INT_PTR}}) {
    SCOPED_TRACE(type);
    const SAFEARRAYBOUND none{0, 0};
    Variant value;
    // The array itself is a sound one of VT_I4 and empty, so the type named by the variant is the
    // one thing left to object to.
    Hold(value, type, SafeArrayCreate(VT_I4, 1, &none));
    const Encoded written = Encode(*value);
    EXPECT_EQ(written.hr, DISP_E_TYPEMISMATCH);
    // The refusal must come before the type is written, or the stream would be left with half a
    // value.
    EXPECT_TRUE(written.bytes.empty());
    value->vt = VT_ARRAY | VT_I4;  // so that it can be cleared

    Variant back;
    // The same array as bytes: one dimension, lower bound 0, no elements. Reading has to refuse it
    // by its type as well and leave `back` empty.
    EXPECT_EQ(Decode(Le16(static_cast<uint16_t>(VT_ARRAY | type)) + Hex("01 00 00 00 00 00 00 00 00 00"), *back),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(back->vt, VT_EMPTY);
  }
}

TEST(VariantArrays, VariantElementsAreWholeValuesAndMayBeArrays) {
  Variant value;
  Hold(value, VT_VARIANT, SafeArrayCreateVector(VT_VARIANT, 0, 2));
  Variant seven;
  seven->vt = VT_I2;
  seven->iVal = 7;
  Put(value->parray, {0}, seven.get());
  // The first element is a complete value, type 02 00 and body 07 00. The second was never set and
  // is written as VT_EMPTY, which is just its type 00 00.
  EXPECT_EQ(HexOf(Encode(*value).bytes), HexOf(VectorHeader(VT_VARIANT) + Hex("02 00 07 00 00 00")));

  // An inner array, and a reference to one, which keeps its VT_BYREF bit.
  Array inner(SafeArrayCreateVector(VT_UI1, 0, 1));
  const uint8_t byte = 0x42;
  Put(inner.get(), {0}, &byte);
  Variant nested;
  Hold(nested, VT_VARIANT, SafeArrayCreateVector(VT_VARIANT, 0, 2));
  Variant innerValue;
  innerValue->vt = VT_ARRAY | VT_UI1;
  // `innerValue` gets an array of its own, so that it and `inner` do not both destroy the same
  // one.
  ASSERT_EQ(SafeArrayCopy(inner.get(), &innerValue->parray), S_OK);
  Put(nested->parray, {0}, innerValue.get());
  SAFEARRAY* referenced = inner.get();
  VARIANT reference;
  VariantInit(&reference);
  reference.vt = VT_BYREF | VT_ARRAY | VT_UI1;
  // The variant stores the address of `referenced`, not the array, so that variable has to live
  // until Encode has run.
  reference.pparray = &referenced;
  Put(nested->parray, {1}, &reference);

  const Bytes innerBytes = Hex("01 00 00 00 00 00 01 00 00 00 42");
  const Encoded written = Encode(*nested);
  ASSERT_EQ(written.hr, S_OK);
  // 11 60 is 0x6011, that is VT_BYREF, VT_ARRAY and VT_UI1 together. Apart from that bit both
  // elements are written alike.
  EXPECT_EQ(HexOf(written.bytes), HexOf(VectorHeader(VT_VARIANT) + Hex("11 20") + innerBytes + Hex("11 60") + innerBytes));

  Variant back;
  ASSERT_EQ(Decode(written.bytes, *back), S_OK);
  for (LONG i = 0; i < 2; ++i) {
    Variant element;
    ASSERT_EQ(SafeArrayGetElement(back->parray, &i, element.get()), S_OK);
    // The reference is read back as an array of its own, so both elements have the same type here.
    EXPECT_EQ(element->vt, VT_ARRAY | VT_UI1);
    uint8_t read = 0;
    LONG zero = 0;
    ASSERT_EQ(SafeArrayGetElement(element->parray, &zero, &read), S_OK);
    EXPECT_EQ(read, 0x42);
  }
}

TEST(VariantArrays, AReferenceToAnArrayIsWrittenAsTheArray) {
  Array array(SafeArrayCreateVector(VT_I4, 0, 1));
  SAFEARRAY* pointer = array.get();
  Variant reference;
  reference->vt = VT_BYREF | VT_ARRAY | VT_I4;
  reference->pparray = &pointer;
  // Unlike a reference inside an array of variants, one at the top loses its VT_BYREF bit: the
  // type is 03 20, not 03 60.
  EXPECT_EQ(HexOf(Encode(*reference).bytes), "03 20 01 00 00 00 00 00 01 00 00 00 00 00 00 00");
  // The array belongs to `array`, so the variant gives up its reference before it goes away.
  reference->vt = VT_EMPTY;
}

TEST(VariantArrays, RefusalsOfArraysThatCannotBeWritten) {
  struct Refusal {
    const char* name;
    VARTYPE variantType;
    VARTYPE arrayType;
    HRESULT expected;
  };
  // Each row puts an array of `arrayType` under a variant that claims `variantType`. Kinds that do
  // not fit together give DISP_E_TYPEMISMATCH. In the last row both are plain numbers, but
  // elements of 8 bytes would be read from an array with 4-byte ones, and that is E_INVALIDARG.
  const Refusal refusals[] = {
      {"strings under another type", VT_I4, VT_BSTR, DISP_E_TYPEMISMATCH},
      {"variants under another type", VT_BSTR, VT_VARIANT, DISP_E_TYPEMISMATCH},
      {"objects under another type", VT_DISPATCH, VT_UNKNOWN, DISP_E_TYPEMISMATCH},
      {"decimals", VT_DECIMAL, VT_DECIMAL, DISP_E_TYPEMISMATCH},
      {"a string type without string features", VT_BSTR, VT_I8, DISP_E_TYPEMISMATCH},
      {"wider elements than the array has", VT_I8, VT_I4, E_INVALIDARG},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    Variant value;
    Hold(value, r.variantType, SafeArrayCreateVector(r.arrayType, 0, 1));
    ASSERT_NE(value->parray, nullptr);
    EXPECT_EQ(Encode(*value).hr, r.expected);
  }

  Variant strings;
  Hold(strings, VT_BSTR, SafeArrayCreateVector(VT_BSTR, 0, 1));
  strings->parray->cbElements = 4;
  EXPECT_EQ(Encode(*strings).hr, E_INVALIDARG);
  // The real size is put back before the array is destroyed, since freeing its strings depends on
  // it.
  strings->parray->cbElements = sizeof(BSTR);

  Variant missing;
  missing->vt = VT_ARRAY | VT_I4;
  // The type promises an array but there is none; this has to end in an error, not in a read
  // through null.
  missing->parray = nullptr;
  EXPECT_EQ(Encode(*missing).hr, E_INVALIDARG);
}

TEST(VariantArrays, AnArrayThatHoldsItselfIsRefusedNotFollowedForever) {
  Variant value;
  Hold(value, VT_VARIANT, SafeArrayCreateVector(VT_VARIANT, 0, 1));
  SAFEARRAY* self = value->parray;
  VARIANT* slot = nullptr;
  LONG zero = 0;
  // Gets the address of the element itself, so that the reference can be set in place and taken
  // out again below.
  ASSERT_EQ(SafeArrayPtrOfIndex(self, &zero, reinterpret_cast<void**>(&slot)), S_OK);
  slot->vt = VT_BYREF | VT_ARRAY | VT_VARIANT;
  // `self` points to the outer array, so following the element leads back to the array that
  // contains it, without end.
  slot->pparray = &self;
  EXPECT_EQ(Encode(*value).hr, DISP_E_TYPEMISMATCH);
  // Breaks the circle before the array is destroyed.
  slot->vt = VT_EMPTY;
}

TEST(VariantArrays, AFailedElementReadKeepsTheElementsBefore) {
  // The second string announces 4 bytes but 2 follow, so the failure comes after "ab" has been
  // read completely.
  const Bytes bytes = VectorHeader(VT_BSTR) + Hex("04 00 00 00 61 00 62 00") + Hex("04 00 00 00 63 00");
  Variant value;
  EXPECT_EQ(Decode(bytes, *value), E_FAIL);
  // The value is filled in although Decode failed, so a caller still has an array to clear after
  // E_FAIL.
  ASSERT_EQ(value->vt, VT_ARRAY | VT_BSTR);
  BSTR element = nullptr;
  LONG index = 0;
  ASSERT_EQ(SafeArrayGetElement(value->parray, &index, &element), S_OK);
  EXPECT_EQ(std::u16string(element, SysStringLen(element)), u"ab");
  SysFreeString(element);
  index = 1;
  BSTR* slot = nullptr;
  // Looks at the slot itself and not at a copy: the element that failed must be null, so that
  // destroying the array finds nothing half-built there.
  ASSERT_EQ(SafeArrayPtrOfIndex(value->parray, &index, reinterpret_cast<void**>(&slot)), S_OK);
  EXPECT_EQ(*slot, nullptr);
}

}  // namespace

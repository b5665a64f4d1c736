/*
 * Replays the reference tables of VariantCopy and VariantCopyInd. A map leads from the "case" cell
 * of a row to a setup that fills a CopyCase; the test makes the call, compares the result with the
 * row, runs the case's own check and clears both variants. The case's cleanup comes last, from its
 * destructor, when no variant needs the data any more. Setup names must equal the table's text: a
 * row looked up in vain stops the test, while a setup without a row is never run. The counted
 * object starts at one reference, from which the expected counts follow.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "oleaut_test_support.h"
#include "quvutils/platform/oleaut.h"

namespace {

using QuvTest::BytesHex;
using QuvTest::BytesMatch;
using QuvTest::CountedObject;
using QuvTest::FilledVariant;
using QuvTest::HexOf;
using QuvTest::LoggingRecordInfo;
using QuvTest::OleAutTable;
using QuvTest::VtHex;
using Row = QuvTest::ReferenceTable::Row;

// What one case of the copy tables sets up: the source, the destination and
// whatever they point at, kept alive until the case is checked.
struct CopyCase {
  // Setups store addresses of the fields below in the variants, so a case has to be filled, used
  // and destroyed where it was constructed, not copied.
  VARIANT src = FilledVariant(0, VT_EMPTY);
  VARIANT dest = FilledVariant(0, VT_EMPTY);
  // When set, dest is passed as both arguments and holds the input; src stays empty and Finish
  // leaves it alone.
  bool in_place = false;
  // The destination held a pointer and gets a 4-byte value: the bytes
  // after the value are what was left of the pointer, an address, no data.
  bool pointer_left_behind = false;
  // Starts with one reference. A setup that puts the object into a variant without AddRef hands
  // that reference over; with AddRef the variant gets one of its own and the count is 2 before the
  // copy.
  CountedObject object;
  // VT_BYREF variants need the address of an interface pointer, so the pointer itself has to live
  // as long as the case.
  IUnknown* object_pointer = &object;
  LONG number = 0;
  // Either a string the case owns and a variant refers to, or just a remembered pointer to compare
  // with after the copy. Only the first kind is freed in cleanup; the second belongs to the
  // variant.
  BSTR text = nullptr;
  VARIANT inner = FilledVariant(0, VT_EMPTY);
  VARIANT inner2 = FilledVariant(0, VT_EMPTY);
  DECIMAL decimal{};
  // Used like text: owned by the case when a variant refers to it by VT_BYREF, otherwise a second
  // pointer to an array that a variant holds.
  SAFEARRAY* array = nullptr;
  LoggingRecordInfo record_info{8};
  unsigned char record[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Called at the end of ExpectRow, while source and destination still hold their values.
  std::function<void(CopyCase&)> check;
  std::function<void(CopyCase&)> cleanup;

  ~CopyCase() {
    // Runs before the fields are destroyed, and also when the test loop leaves a case early with
    // continue.
    if (cleanup) cleanup(*this);
  }
};

// Makes a one-dimensional VT_I4 array that the caller owns. The values go straight into pvData,
// whose first element belongs to the lower bound: {10, 20, 30} with lower bound 5 has the indices
// 5 to 7. An empty list gives an array of 0 elements.
SAFEARRAY* I4Vector(std::initializer_list<LONG> values, LONG lower) {
  SAFEARRAYBOUND bound{static_cast<ULONG>(values.size()), lower};
  SAFEARRAY* psa = SafeArrayCreate(VT_I4, 1, &bound);
  LONG* data = static_cast<LONG*>(psa->pvData);
  for (LONG v : values) *data++ = v;
  return psa;
}

// Writes a descriptor in the wording of the tables, so spacing and number formats matter. An
// unlocked vector of three LONGs from index 5 ends in "cbElements 4 cLocks 0 bound[0]={3,5}". The
// bounds appear in descriptor order, which is the reverse of the order given to SafeArrayCreate.
std::string Describe(SAFEARRAY* psa) {
  std::string text = "cDims " + std::to_string(psa->cDims);
  // Holds "0x", four hex digits and the terminator, 7 characters; fFeatures is 16 bits wide, so it
  // never needs more digits.
  char features[8];
  std::snprintf(features, sizeof features, "0x%04X", psa->fFeatures);
  text += std::string(" fFeatures ") + features + " cbElements " + std::to_string(psa->cbElements) + " cLocks " +
          std::to_string(psa->cLocks);
  for (USHORT i = 0; i < psa->cDims; ++i)
    text += " bound[" + std::to_string(i) + "]={" + std::to_string(psa->rgsabound[i].cElements) + "," +
            std::to_string(psa->rgsabound[i].lLbound) + "}";
  return text;
}

// The table writes a copied array as "new array, <descriptor>, ..." or
// "<descriptor>": the descriptor part must match.
void ExpectDescriptor(SAFEARRAY* psa, const std::string& cell) {
  // ASSERT_NE leaves only this helper; the caller goes on with the rest of the row.
  ASSERT_NE(psa, nullptr);
  const std::string described = Describe(psa);
  EXPECT_NE(cell.find(described), std::string::npos) << described << " not in: " << cell;
}

// Takes the low byte of each unit, which is exact for the ASCII strings compared here. A null BSTR
// gives an empty string.
std::string Utf8(BSTR text) {
  std::string out;
  for (UINT i = 0; i < SysStringLen(text); ++i) out += static_cast<char>(text[i]);
  return out;
}

using Setups = std::map<std::string, std::function<void(CopyCase&)>>;

// Cases that both tables have: the source without VT_BYREF.
void AddPlainSources(Setups& s) {
  s["VT_I4 5"] = [](CopyCase& c) {
    c.src.vt = VT_I4;
    c.src.lVal = 5;
  };
  // Different filler bytes on the two sides show in dest_bytes which bytes came from the source
  // and which stayed from the destination.
  s["VT_I4 5, other source bytes aa; dest VT_EMPTY with bytes bb"] = [](CopyCase& c) {
    c.src = FilledVariant(0xAA, VT_I4);
    c.src.lVal = 5;
    c.dest = FilledVariant(0xBB, VT_EMPTY);
  };
  s["VT_BOOL 1"] = [](CopyCase& c) {
    c.src.vt = VT_BOOL;
    c.src.boolVal = 1;
  };
  // Builds a setup for a string of count units; a null units pointer makes a null BSTR. The copy
  // must be a separate, non-null string of expected_bytes bytes, so a null source is expected to
  // become an empty string. The lambdas keep only the pointer to units, which is fine for
  // literals.
  const auto bstr_case = [](const char16_t* units, UINT count, UINT expected_bytes) {
    return [=](CopyCase& c) {
      c.src.vt = VT_BSTR;
      c.src.bstrVal = units ? SysAllocStringLen(units, count) : nullptr;
      c.check = [=](CopyCase& done) {
        ASSERT_NE(done.dest.bstrVal, nullptr);
        EXPECT_NE(done.dest.bstrVal, done.src.bstrVal);
        EXPECT_EQ(SysStringByteLen(done.dest.bstrVal), expected_bytes);
        // For a null source the length is 0, and the empty literal only gives memcmp a valid
        // pointer.
        EXPECT_EQ(std::memcmp(done.dest.bstrVal, done.src.bstrVal ? done.src.bstrVal : u"", expected_bytes), 0);
      };
    };
  };
  s["VT_BSTR \"abc\""] = bstr_case(u"abc", 3, 6);
  // The zero unit in the middle shows that the length prefix decides what is copied: 3 units make
  // 6 bytes, where a copy up to the first zero would make 2.
  s["VT_BSTR \"a\\u0000b\" (3 units)"] = bstr_case(u"a\0b", 3, 6);
  s["VT_BSTR empty"] = bstr_case(u"", 0, 0);
  s["VT_BSTR null"] = bstr_case(nullptr, 0, 0);
  // An odd byte count must survive; a copy counted in whole 2-byte units would lose the third
  // byte.
  s["VT_BSTR of 3 bytes (SysAllocStringByteLen)"] = [](CopyCase& c) {
    c.src.vt = VT_BSTR;
    c.src.bstrVal = SysAllocStringByteLen("abc", 3);
    c.check = [](CopyCase& done) {
      EXPECT_EQ(SysStringByteLen(done.dest.bstrVal), 3u);
      EXPECT_EQ(std::memcmp(done.dest.bstrVal, "abc", 3), 0);
    };
  };
  for (VARTYPE vt : {VT_UNKNOWN, VT_DISPATCH}) {
    const std::string name = vt == VT_UNKNOWN ? "VT_UNKNOWN" : "VT_DISPATCH";
    s[name + " object"] = [vt](CopyCase& c) {
      c.src.vt = vt;
      // No AddRef here: the source takes over the object's first reference and the copy adds the
      // second. Finish then releases both.
      c.src.pdispVal = &c.object;
      c.check = [](CopyCase& done) {
        EXPECT_EQ(done.dest.punkVal, done.src.punkVal);
        EXPECT_EQ(done.object.refs(), 2u);
      };
    };
    s[name + " null"] = [vt](CopyCase& c) { c.src.vt = vt; };
  }
  // A DECIMAL lies over the whole VARIANT, with its reserved word in the place of vt, so its data
  // also fills bytes that other types leave unused. The bb filler would show any byte that was not
  // copied.
  s["VT_DECIMAL (scale 2, sign 0x80, Hi32 0x01020304, Lo64 0x1122334455667788); dest bytes bb"] = [](CopyCase& c) {
    c.src.decVal.scale = 2;
    c.src.decVal.sign = DECIMAL_NEG;
    c.src.decVal.Hi32 = 0x01020304;
    c.src.decVal.Lo64 = 0x1122334455667788ull;
    c.src.vt = VT_DECIMAL;
    c.dest = FilledVariant(0xBB, VT_EMPTY);
  };
  s["VT_VARIANT alone, other bytes aa"] = [](CopyCase& c) { c.src = FilledVariant(0xAA, VT_VARIANT); };
  s["VT_CLSID"] = [](CopyCase& c) { c.src.vt = VT_CLSID; };
  s["VT_RECORD null record and null IRecordInfo"] = [](CopyCase& c) { c.src.vt = VT_RECORD; };
}

// Arrays in the source, copied with SafeArrayCopy.
void AddArraySources(Setups& s) {
  // The lock belongs to the source: it must still be 1 after the copy, while the copy's own lock
  // count is compared through its descriptor.
  s["VT_ARRAY|VT_I4 {10,20,30} lower bound 5, source locked once"] = [](CopyCase& c) {
    c.src.vt = VT_ARRAY | VT_I4;
    c.src.parray = I4Vector({10, 20, 30}, 5);
    SafeArrayLock(c.src.parray);
    c.check = [](CopyCase& done) {
      EXPECT_EQ(done.src.parray->cLocks, 1u);
      const LONG* copied = static_cast<LONG*>(done.dest.parray->pvData);
      EXPECT_EQ(copied[0], 10);
      EXPECT_EQ(copied[2], 30);
      // Finish clears the source next, and a locked array cannot be destroyed.
      SafeArrayUnlock(done.src.parray);
    };
  };
  // Inside an array a null BSTR is expected to stay null, unlike a VT_BSTR variant with a null
  // pointer, whose copy is an empty string. "x0" is 2 units, hence 4 bytes.
  s["VT_ARRAY|VT_BSTR {\"x0\", null}"] = [](CopyCase& c) {
    c.src.vt = VT_ARRAY | VT_BSTR;
    c.src.parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
    static_cast<BSTR*>(c.src.parray->pvData)[0] = SysAllocString(u"x0");
    c.check = [](CopyCase& done) {
      BSTR* copied = static_cast<BSTR*>(done.dest.parray->pvData);
      EXPECT_NE(copied[0], static_cast<BSTR*>(done.src.parray->pvData)[0]);
      EXPECT_EQ(SysStringByteLen(copied[0]), 4u);
      EXPECT_EQ(copied[1], nullptr);
    };
  };
  s["VT_ARRAY|VT_UNKNOWN {object, null}"] = [](CopyCase& c) {
    c.src.vt = VT_ARRAY | VT_UNKNOWN;
    c.src.parray = SafeArrayCreateVector(VT_UNKNOWN, 0, 2);
    LONG index = 0;
    // SafeArrayPutElement adds a reference for the array, which makes 2; copying the array makes
    // the 3 expected below. Element 1 stays null.
    SafeArrayPutElement(c.src.parray, &index, c.object_pointer);
    c.check = [](CopyCase& done) {
      EXPECT_EQ(static_cast<IUnknown**>(done.dest.parray->pvData)[0], done.object_pointer);
      EXPECT_EQ(done.object.refs(), 3u);
    };
  };
  // Three kinds of elements: an owned string that must be duplicated, an object that must gain a
  // reference, and a reference whose pointer must be taken over as it is.
  s["VT_ARRAY|VT_VARIANT {VT_BSTR \"v\", VT_UNKNOWN object, VT_BYREF|VT_I4}"] = [](CopyCase& c) {
    c.src.vt = VT_ARRAY | VT_VARIANT;
    c.src.parray = SafeArrayCreateVector(VT_VARIANT, 0, 3);
    VARIANT* e = static_cast<VARIANT*>(c.src.parray->pvData);
    e[0].vt = VT_BSTR;
    e[0].bstrVal = SysAllocString(u"v");
    e[1].vt = VT_UNKNOWN;
    e[1].punkVal = &c.object;
    // The element is written directly into pvData, so the array's reference has to be added by
    // hand: 1 at the start, 2 here, 3 after the copy.
    c.object.AddRef();
    e[2].vt = VT_BYREF | VT_I4;
    e[2].plVal = &c.number;
    c.check = [](CopyCase& done) {
      const VARIANT* copied = static_cast<VARIANT*>(done.dest.parray->pvData);
      EXPECT_EQ(copied[0].vt, VT_BSTR);
      EXPECT_EQ(Utf8(copied[0].bstrVal), "v");
      EXPECT_NE(copied[0].bstrVal, static_cast<VARIANT*>(done.src.parray->pvData)[0].bstrVal);
      EXPECT_EQ(done.object.refs(), 3u);
      EXPECT_EQ(copied[2].vt, VT_BYREF | VT_I4);
      EXPECT_EQ(copied[2].plVal, &done.number);
    };
  };
  // Needs no check of its own: ExpectRow compares the order and values of both bounds through the
  // descriptor.
  s["VT_ARRAY|VT_I2, two dimensions created as {2,0},{3,1}"] = [](CopyCase& c) {
    const SAFEARRAYBOUND bounds[2] = {{2, 0}, {3, 1}};
    c.src.vt = VT_ARRAY | VT_I2;
    c.src.parray = SafeArrayCreate(VT_I2, 2, bounds);
  };
  // Even without elements the copy must have a data pointer.
  s["VT_ARRAY|VT_I4 with 0 elements"] = [](CopyCase& c) {
    c.src.vt = VT_ARRAY | VT_I4;
    c.src.parray = I4Vector({}, 0);
    c.check = [](CopyCase& done) { EXPECT_NE(done.dest.parray->pvData, nullptr); };
  };
  s["VT_ARRAY|VT_I4 from SafeArrayCreateVector"] = [](CopyCase& c) {
    c.src.vt = VT_ARRAY | VT_I4;
    c.src.parray = SafeArrayCreateVector(VT_I4, 0, 2);
    // The layer's vectors are fixed in size, as documented.
    c.check = [](CopyCase& done) { EXPECT_EQ(done.src.parray->fFeatures, 0x2090); };
  };
  s["VT_ARRAY|VT_I4 null parray"] = [](CopyCase& c) { c.src.vt = VT_ARRAY | VT_I4; };
  // The variant's type and the array's contents disagree. The elements are the numbers 7 and 8, so
  // code that took them for BSTR pointers, in the copy or in the clear afterwards, would read from
  // those addresses.
  s["VT_ARRAY|VT_BSTR holding an VT_I4 array"] = [](CopyCase& c) {
    c.src.vt = VT_ARRAY | VT_BSTR;
    c.src.parray = I4Vector({7, 8}, 0);
  };
}

// Sources by reference (VariantCopy copies the reference).
void AddReferenceSources(Setups& s) {
  s["VT_BYREF|VT_I4"] = [](CopyCase& c) {
    c.src.vt = VT_BYREF | VT_I4;
    c.src.plVal = &c.number;
  };
  // Clearing a VT_BYREF variant does not free what it refers to, so the case keeps the string and
  // frees it in cleanup, after both variants are done with.
  s["VT_BYREF|VT_BSTR"] = [](CopyCase& c) {
    c.text = SysAllocString(u"r");
    c.src.vt = VT_BYREF | VT_BSTR;
    c.src.pbstrVal = &c.text;
    c.cleanup = [](CopyCase& done) { SysFreeString(done.text); };
  };
  // Copying the reference must not touch the object, so its count stays at the initial 1.
  s["VT_BYREF|VT_UNKNOWN"] = [](CopyCase& c) {
    c.src.vt = VT_BYREF | VT_UNKNOWN;
    c.src.ppunkVal = &c.object_pointer;
    c.check = [](CopyCase& done) { EXPECT_EQ(done.object.refs(), 1u); };
  };
  s["VT_BYREF|VT_ARRAY|VT_I4"] = [](CopyCase& c) {
    c.array = I4Vector({1}, 0);
    c.src.vt = VT_BYREF | VT_ARRAY | VT_I4;
    c.src.pparray = &c.array;
    c.cleanup = [](CopyCase& done) { SafeArrayDestroy(done.array); };
  };
  s["VT_BYREF|VT_VARIANT"] = [](CopyCase& c) {
    c.src.vt = VT_BYREF | VT_VARIANT;
    c.src.pvarVal = &c.inner;
  };
  s["VT_RECORD (8-byte record, IRecordInfo refs 1)"] = [](CopyCase& c) {
    c.src.vt = VT_RECORD;
    c.src.pvRecord = c.record;
    c.src.pRecInfo = &c.record_info;
    // The log is compared as a whole, so both the order of the calls and the absence of others are
    // fixed: size, reference, then record contents.
    c.check = [](CopyCase& done) {
      EXPECT_EQ(done.record_info.TakeCalls(), "rec.GetSize; rec.AddRef; rec.RecordCopy");
      EXPECT_NE(done.dest.pvRecord, done.record);
      EXPECT_EQ(std::memcmp(done.dest.pvRecord, done.record, 8), 0);
      EXPECT_EQ(done.dest.pRecInfo, &done.record_info);
      EXPECT_EQ(done.record_info.refs(), 2u);
      // A copied record is the destination's: cleared by VariantClear,
      // its memory given back by the owner.
      void* copied = done.dest.pvRecord;
      VariantClear(&done.dest);
      CoTaskMemFree(copied);
    };
  };
}

// Destinations that hold something, and copies onto the source itself.
void AddDestinations(Setups& s) {
  s["VT_I4 1 over a VT_BSTR destination"] = [](CopyCase& c) {
    c.src.vt = VT_I4;
    c.src.lVal = 1;
    c.dest.vt = VT_BSTR;
    c.dest.bstrVal = SysAllocString(u"old");  // freed, or the sanitizer reports a leak
  };
  // The destination gets its own reference, making 2; the copy must release it, which leaves the
  // initial 1.
  s["VT_I4 1 over a VT_UNKNOWN destination"] = [](CopyCase& c) {
    c.src.vt = VT_I4;
    c.src.lVal = 1;
    c.dest.vt = VT_UNKNOWN;
    c.dest.punkVal = &c.object;
    c.object.AddRef();
    c.check = [](CopyCase& done) { EXPECT_EQ(done.object.refs(), 1u); };
  };
  // For source types that must be refused before the destination is cleared. The count goes from 1
  // to 2 in the setup and must still be 2 after the call; Finish then clears the destination, and
  // cleanup releases the initial reference.
  const auto refused_over_object = [](VARTYPE vt) {
    return [vt](CopyCase& c) {
      c.src.vt = vt;
      c.src.byref = &c.number;
      c.dest.vt = VT_UNKNOWN;
      c.dest.punkVal = &c.object;
      c.object.AddRef();
      c.check = [](CopyCase& done) { EXPECT_EQ(done.object.refs(), 2u); };
      c.cleanup = [](CopyCase& done) { done.object.Release(); };
    };
  };
  s["15 (invalid) over a VT_UNKNOWN destination"] = refused_over_object(15);
  s["VT_BYREF|VT_EMPTY (invalid) over a VT_UNKNOWN destination"] = refused_over_object(VT_BYREF | VT_EMPTY);
  s["VT_I4 1 over a destination of type 15 (invalid)"] = [](CopyCase& c) {
    c.src.vt = VT_I4;
    c.src.lVal = 1;
    c.dest.vt = 15;
  };
  s["VT_I4 1 over an uninitialized destination (0xAAAA)"] = [](CopyCase& c) {
    c.src.vt = VT_I4;
    c.src.lVal = 1;
    c.dest = FilledVariant(0xAA, 0xAAAA);
  };
  // A locked array cannot be destroyed, so the destination must come out of the call with the same
  // array pointer and the lock still in place.
  s["VT_I4 1 over a destination holding a locked array"] = [](CopyCase& c) {
    c.src.vt = VT_I4;
    c.src.lVal = 1;
    c.array = I4Vector({1}, 0);
    SafeArrayLock(c.array);
    c.dest.vt = VT_ARRAY | VT_I4;
    c.dest.parray = c.array;
    c.check = [](CopyCase& done) {
      EXPECT_EQ(done.dest.parray, done.array);
      EXPECT_EQ(done.array->cLocks, 1u);
      SafeArrayUnlock(done.array);
      SafeArrayDestroy(done.array);
    };
  };
  // Clearing the destination first would free the string that is about to be copied. The pointer
  // is remembered in text, and equality afterwards shows that nothing was reallocated; text is not
  // freed separately, since dest owns the string.
  s["VT_BSTR \"self\" onto itself"] = [](CopyCase& c) {
    c.in_place = true;
    c.dest.vt = VT_BSTR;
    c.dest.bstrVal = SysAllocString(u"self");
    c.text = c.dest.bstrVal;
    c.check = [](CopyCase& done) { EXPECT_EQ(done.dest.bstrVal, done.text); };
  };
  // The destination holds the initial reference, so a copy onto itself must leave the count at
  // exactly 1.
  s["VT_UNKNOWN object onto itself"] = [](CopyCase& c) {
    c.in_place = true;
    c.dest.vt = VT_UNKNOWN;
    c.dest.punkVal = &c.object;
    c.check = [](CopyCase& done) {
      EXPECT_EQ(done.object.refs(), 1u);
      done.object.AddRef();  // the clear at the end releases one
    };
  };
  s["VT_ARRAY|VT_I4 onto itself"] = [](CopyCase& c) {
    c.in_place = true;
    c.dest.vt = VT_ARRAY | VT_I4;
    c.dest.parray = I4Vector({1}, 0);
    c.array = c.dest.parray;
    c.check = [](CopyCase& done) { EXPECT_EQ(done.dest.parray, done.array); };
  };
  s["15 (invalid) onto itself"] = [](CopyCase& c) {
    c.in_place = true;
    c.dest.vt = 15;
  };
}

// All groups go into one map, and assigning through operator[] replaces an earlier entry, so a
// name may occur in only one of them.
Setups CopySetups() {
  Setups s;
  AddPlainSources(s);
  AddArraySources(s);
  AddReferenceSources(s);
  AddDestinations(s);
  return s;
}

// Compares the table's columns first and runs the case's check last, because some checks change
// the destination: the record cases clear it, and an object case adds a reference for the final
// clear.
void ExpectRow(CopyCase& c, HRESULT hr, const Row& row) {
  EXPECT_EQ(HexOf(hr), row["hresult"]);
  EXPECT_EQ(VtHex(c.dest.vt), row["dest_vt"]);
  if (c.pointer_left_behind) {
    // Two hex digits per byte: 24 characters are the first 12 bytes, that is 8 bytes of type and
    // reserved words and the 4-byte value.
    EXPECT_TRUE(BytesMatch(row["dest_bytes"].substr(0, 24), &c.dest, 12)) << BytesHex(&c.dest, sizeof c.dest);
  } else {
    EXPECT_TRUE(BytesMatch(row["dest_bytes"], &c.dest, sizeof c.dest)) << BytesHex(&c.dest, sizeof c.dest);
  }
  // Only an array held by value has a descriptor to compare, and only when the row gives one; a
  // reference to an array or a null pointer is left out.
  if ((c.dest.vt & (VT_ARRAY | VT_BYREF)) == VT_ARRAY && c.dest.parray != nullptr && !c.in_place &&
      row["dest_value"].find("cDims") != std::string::npos)
    ExpectDescriptor(c.dest.parray, row["dest_value"]);
  if (c.check) c.check(c);
}

// Releases what the source and the destination own; refused types are
// retyped first so that they can be cleared.
void Finish(CopyCase& c) {
  // In an in-place case the source was never filled, and the destination alone owns the value.
  if (!c.in_place) {
    // The mask drops the flag bits, so VT_BYREF|15 is caught together with plain 15.
    if ((c.src.vt & VT_TYPEMASK) == 15 || c.src.vt == (VT_BYREF | VT_EMPTY) || c.src.vt == VT_CLSID) c.src.vt = VT_EMPTY;
    VariantClear(&c.src);
  }
  if (c.dest.vt == 15 || c.dest.vt == 0xAAAA) c.dest.vt = VT_EMPTY;
  VariantClear(&c.dest);
}

TEST(VariantCopy, ReplaysTheReferenceTable) {
  const Setups setups = CopySetups();
  for (const Row& row : OleAutTable("VariantCopy")) {
    const std::string& name = row["case"];
    SCOPED_TRACE(name);
    if (name == "source NULL" || name == "destination NULL") {
      // The reference faults; the layer refuses.
      VARIANT v = FilledVariant(0, VT_I4);
      // Puts the null where the row says: "source NULL" calls VariantCopy(&v, nullptr), the other
      // row VariantCopy(nullptr, &v).
      EXPECT_EQ(VariantCopy(name == "source NULL" ? &v : nullptr, name == "source NULL" ? nullptr : &v), E_INVALIDARG);
      continue;
    }
    const auto setup = setups.find(name);
    // Ends the whole test, so the rows after an unknown case are not replayed.
    ASSERT_NE(setup, setups.end()) << "no setup for this case";
    // A fresh case for each row; its destructor runs the cleanup at the end of the iteration,
    // after Finish.
    CopyCase c;
    setup->second(c);
    const HRESULT hr = VariantCopy(&c.dest, c.in_place ? &c.dest : &c.src);
    ExpectRow(c, hr, row);
    Finish(c);
  }
}


// Has to list the names used in the loop of CopyIndSetups; at() throws std::out_of_range for
// another name, which fails the test.
VARTYPE TypeNamed(const std::string& name) {
  static const std::map<std::string, VARTYPE> names = {
      {"VT_I2", VT_I2},   {"VT_I4", VT_I4},     {"VT_R4", VT_R4},   {"VT_R8", VT_R8},   {"VT_CY", VT_CY},
      {"VT_DATE", VT_DATE}, {"VT_ERROR", VT_ERROR}, {"VT_BOOL", VT_BOOL}, {"VT_I1", VT_I1}, {"VT_UI1", VT_UI1},
      {"VT_UI2", VT_UI2}, {"VT_UI4", VT_UI4},   {"VT_I8", VT_I8},   {"VT_UI8", VT_UI8}, {"VT_INT", VT_INT},
      {"VT_UINT", VT_UINT}};
  return names.at(name);
}

// The cases of VariantCopyInd: references followed to their values.
Setups CopyIndSetups() {
  Setups s;
  // Static because the setups run after this function has returned. Every type in the loop reads
  // its value from the start of the same bytes, so the number of them found in the destination
  // shows how wide the copy was: two for VT_I2, eight for VT_R8.
  static unsigned char value_bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  for (const char* name : {"VT_I2", "VT_I4", "VT_R4", "VT_R8", "VT_CY", "VT_DATE", "VT_ERROR", "VT_BOOL", "VT_I1", "VT_UI1",
                           "VT_UI2", "VT_UI4", "VT_I8", "VT_UI8", "VT_INT", "VT_UINT"}) {
    const VARTYPE vt = TypeNamed(name);
    s[std::string("VT_BYREF|") + name + " -> bytes 0102...; dest bytes bb"] = [vt](CopyCase& c) {
      c.src.vt = VT_BYREF | vt;
      c.src.byref = value_bytes;
      c.dest = FilledVariant(0xBB, VT_EMPTY);
    };
  }
  s["VT_BYREF|VT_BSTR -> \"abc\""] = [](CopyCase& c) {
    c.text = SysAllocString(u"abc");
    c.src.vt = VT_BYREF | VT_BSTR;
    c.src.pbstrVal = &c.text;
    c.check = [](CopyCase& done) {
      EXPECT_NE(done.dest.bstrVal, done.text);
      EXPECT_EQ(Utf8(done.dest.bstrVal), "abc");
    };
    c.cleanup = [](CopyCase& done) { SysFreeString(done.text); };
  };
  // text stays null, so the reference is valid but leads to a null string. The copy is expected to
  // be an empty string, as when VariantCopy gets a null BSTR.
  s["VT_BYREF|VT_BSTR -> null BSTR"] = [](CopyCase& c) {
    c.src.vt = VT_BYREF | VT_BSTR;
    c.src.pbstrVal = &c.text;
    c.check = [](CopyCase& done) {
      ASSERT_NE(done.dest.bstrVal, nullptr);
      EXPECT_EQ(SysStringByteLen(done.dest.bstrVal), 0u);
    };
  };
  // Following the reference makes the destination an owner: the count rises from 1 to 2, where
  // VariantCopy of the same reference leaves it at 1.
  for (VARTYPE vt : {VT_UNKNOWN, VT_DISPATCH}) {
    s[std::string("VT_BYREF|") + (vt == VT_UNKNOWN ? "VT_UNKNOWN" : "VT_DISPATCH") + " -> object"] = [vt](CopyCase& c) {
      c.src.vt = VT_BYREF | vt;
      c.src.ppunkVal = &c.object_pointer;
      c.check = [](CopyCase& done) {
        EXPECT_EQ(done.dest.punkVal, done.object_pointer);
        EXPECT_EQ(done.object.refs(), 2u);
      };
    };
  }
  s["VT_BYREF|VT_UNKNOWN -> null"] = [](CopyCase& c) {
    c.object_pointer = nullptr;
    c.src.vt = VT_BYREF | VT_UNKNOWN;
    c.src.ppunkVal = &c.object_pointer;
  };
  // The reserved word lies where a VARIANT keeps vt. If the DECIMAL were copied whole and vt not
  // set afterwards, 0x7777 would appear as the destination's type.
  s["VT_BYREF|VT_DECIMAL -> DECIMAL with wReserved 0x7777"] = [](CopyCase& c) {
    c.decimal.wReserved = 0x7777;
    c.decimal.scale = 3;
    c.decimal.Hi32 = 5;
    c.decimal.Lo64 = 0x0102030405060708ull;
    c.src.vt = VT_BYREF | VT_DECIMAL;
    c.src.pdecVal = &c.decimal;
  };
  // Wraps a setup of inner into one whose source refers to inner. fill_inner runs first and may
  // set dest and check, but src and cleanup are overwritten after it.
  const auto through_variant = [](std::function<void(CopyCase&)> fill_inner) {
    return [fill_inner](CopyCase& c) {
      fill_inner(c);
      c.src.vt = VT_BYREF | VT_VARIANT;
      c.src.pvarVal = &c.inner;
      c.cleanup = [](CopyCase& done) {
        // Retyped so that VariantClear accepts it. After that text and array are freed for the
        // cases in which inner merely refers to them; a string or array that inner owns must not
        // be stored there too, or it would be freed twice.
        if (done.inner.vt == 15) done.inner.vt = VT_EMPTY;
        VariantClear(&done.inner);
        SysFreeString(done.text);
        SafeArrayDestroy(done.array);
      };
    };
  };
  s["VT_BYREF|VT_VARIANT -> VT_I4 7"] = through_variant([](CopyCase& c) {
    c.inner.vt = VT_I4;
    c.inner.lVal = 7;
  });
  s["VT_BYREF|VT_VARIANT -> VT_BSTR \"in\""] = through_variant([](CopyCase& c) {
    c.inner.vt = VT_BSTR;
    c.inner.bstrVal = SysAllocString(u"in");
    c.check = [](CopyCase& done) {
      EXPECT_NE(done.dest.bstrVal, done.inner.bstrVal);
      EXPECT_EQ(Utf8(done.dest.bstrVal), "in");
    };
  });
  // One reference from the start, one for inner and one for the copy make 3.
  s["VT_BYREF|VT_VARIANT -> VT_UNKNOWN object"] = through_variant([](CopyCase& c) {
    c.inner.vt = VT_UNKNOWN;
    c.inner.punkVal = &c.object;
    c.object.AddRef();
    c.check = [](CopyCase& done) { EXPECT_EQ(done.object.refs(), 3u); };
  });
  s["VT_BYREF|VT_VARIANT -> VT_EMPTY"] = through_variant([](CopyCase&) {});
  s["VT_BYREF|VT_VARIANT -> VT_NULL"] = through_variant([](CopyCase& c) { c.inner.vt = VT_NULL; });
  // Two references in a row: src leads to inner, and inner to number.
  s["VT_BYREF|VT_VARIANT -> VT_BYREF|VT_I4 -> 9; dest bytes bb"] = through_variant([](CopyCase& c) {
    c.number = 9;
    c.inner.vt = VT_BYREF | VT_I4;
    c.inner.plVal = &c.number;
    c.dest = FilledVariant(0xBB, VT_EMPTY);
  });
  // Here the second step is again a reference to a VARIANT, so inner2 holds the value at the end
  // of the chain.
  s["VT_BYREF|VT_VARIANT -> VT_BYREF|VT_VARIANT -> VT_I4 4; dest bytes bb"] = through_variant([](CopyCase& c) {
    c.inner2.vt = VT_I4;
    c.inner2.lVal = 4;
    c.inner.vt = VT_BYREF | VT_VARIANT;
    c.inner.pvarVal = &c.inner2;
    c.dest = FilledVariant(0xBB, VT_EMPTY);
  });
  s["VT_BYREF|VT_VARIANT -> type 15"] = through_variant([](CopyCase& c) { c.inner.vt = 15; });
  s["VT_BYREF|VT_VARIANT -> VT_ARRAY|VT_I4"] = through_variant([](CopyCase& c) {
    c.inner.vt = VT_ARRAY | VT_I4;
    c.inner.parray = I4Vector({1, 2}, 3);
  });
  // inner only refers to the array, so it is kept in c.array for the cleanup to destroy.
  s["VT_BYREF|VT_VARIANT -> VT_BYREF|VT_ARRAY|VT_I4"] = through_variant([](CopyCase& c) {
    c.array = I4Vector({1, 2}, 0);
    c.inner.vt = VT_BYREF | VT_ARRAY | VT_I4;
    c.inner.pparray = &c.array;
  });
  s["VT_BYREF|VT_VARIANT -> VT_BYREF|VT_BSTR -> \"deep\""] = through_variant([](CopyCase& c) {
    c.text = SysAllocString(u"deep");
    c.inner.vt = VT_BYREF | VT_BSTR;
    c.inner.pbstrVal = &c.text;
    c.check = [](CopyCase& done) { EXPECT_EQ(Utf8(done.dest.bstrVal), "deep"); };
  });
  // The destination's reference is expected to be gone, 2 down to 1, although inner leads to
  // another VARIANT reference; the refused_over_object cases keep theirs.
  s["VT_BYREF|VT_VARIANT -> VT_BYREF|VT_VARIANT over a VT_UNKNOWN destination"] = through_variant([](CopyCase& c) {
    c.inner.vt = VT_BYREF | VT_VARIANT;
    c.inner.pvarVal = &c.inner2;
    c.dest.vt = VT_UNKNOWN;
    c.dest.punkVal = &c.object;
    c.object.AddRef();
    c.check = [](CopyCase& done) { EXPECT_EQ(done.object.refs(), 1u); };
  });
  // A bad type behind a VARIANT reference differs from a bad type in the source itself: here the
  // destination is expected to lose its object, so the count falls from 2 to 1 instead of staying
  // at 2.
  s["VT_BYREF|VT_VARIANT -> type 15 over a VT_UNKNOWN destination"] = through_variant([](CopyCase& c) {
    c.inner.vt = 15;
    c.dest.vt = VT_UNKNOWN;
    c.dest.punkVal = &c.object;
    c.object.AddRef();
    c.check = [](CopyCase& done) { EXPECT_EQ(done.object.refs(), 1u); };
  });
  // Builds a source that refers to the array returned by make. make may also set dest and check,
  // while src and cleanup are filled in after it. When it returns null, the reference is still
  // valid and only the array pointer behind it is null.
  const auto array_reference = [](VARTYPE vt, std::function<SAFEARRAY*(CopyCase&)> make) {
    return [vt, make](CopyCase& c) {
      c.array = make(c);
      c.src.vt = VT_BYREF | VT_ARRAY | vt;
      c.src.pparray = &c.array;
      c.cleanup = [](CopyCase& done) {
        // A locked array would not be destroyed, so any lock the case took is dropped first.
        if (done.array != nullptr) done.array->cLocks = 0;
        SafeArrayDestroy(done.array);
      };
    };
  };
  s["VT_BYREF|VT_ARRAY|VT_I4 -> {10,20,30} lower bound -1"] = array_reference(VT_I4, [](CopyCase& c) {
    // pvData counts from 0 whatever the lower bound is: with indices -1 to 1, the value 30 at
    // index 1 is element 2.
    c.check = [](CopyCase& done) { EXPECT_EQ(static_cast<LONG*>(done.dest.parray->pvData)[2], 30); };
    return I4Vector({10, 20, 30}, -1);
  });
  s["VT_BYREF|VT_ARRAY|VT_BSTR -> {\"q\"}"] = array_reference(VT_BSTR, [](CopyCase& c) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 0, 1);
    LONG index = 0;
    BSTR q = SysAllocString(u"q");
    SafeArrayPutElement(psa, &index, q);
    // The array holds its own copy of the string, so this one is no longer needed.
    SysFreeString(q);
    c.check = [](CopyCase& done) {
      BSTR copied = static_cast<BSTR*>(done.dest.parray->pvData)[0];
      EXPECT_NE(copied, static_cast<BSTR*>(done.array->pvData)[0]);
      EXPECT_EQ(Utf8(copied), "q");
    };
    return psa;
  });
  s["VT_BYREF|VT_ARRAY|VT_I4 -> null array"] = array_reference(VT_I4, [](CopyCase&) { return nullptr; });
  s["VT_BYREF|VT_ARRAY|15 -> an VT_I4 array"] = array_reference(15, [](CopyCase&) { return I4Vector({1, 2}, 0); });
  s["VT_BYREF|VT_ARRAY|VT_VARIANT -> {VT_UNKNOWN object}"] = array_reference(VT_VARIANT, [](CopyCase& c) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    VARIANT element = FilledVariant(0, VT_UNKNOWN);
    element.punkVal = &c.object;
    LONG index = 0;
    // Storing the element copies the variant and adds a reference, making 2; copying the array
    // makes 3. The local element never took a reference of its own, so it is not cleared.
    SafeArrayPutElement(psa, &index, &element);
    c.check = [](CopyCase& done) { EXPECT_EQ(done.object.refs(), 3u); };
    return psa;
  });
  // A lock on the source array must not hinder the copy or be changed by it, and the destination's
  // old object must be released, from 2 to 1.
  s["VT_BYREF|VT_ARRAY|VT_I4 -> a locked array, over a VT_UNKNOWN destination"] = array_reference(VT_I4, [](CopyCase& c) {
    SAFEARRAY* psa = I4Vector({5}, 0);
    SafeArrayLock(psa);
    c.dest.vt = VT_UNKNOWN;
    c.dest.punkVal = &c.object;
    c.object.AddRef();
    c.check = [](CopyCase& done) {
      EXPECT_EQ(done.object.refs(), 1u);
      EXPECT_EQ(done.array->cLocks, 1u);
    };
    return psa;
  });
  // The same expectations hold for a record given directly and by VT_BYREF: both end in a new
  // record and a second reference on the record info.
  const auto record_case = [](VARTYPE vt) {
    return [vt](CopyCase& c) {
      c.src.vt = vt;
      c.src.pvRecord = c.record;
      c.src.pRecInfo = &c.record_info;
      c.check = [](CopyCase& done) {
        EXPECT_EQ(done.record_info.TakeCalls(), "rec.GetSize; rec.AddRef; rec.RecordCopy");
        EXPECT_NE(done.dest.pvRecord, done.record);
        EXPECT_EQ(done.record_info.refs(), 2u);
        // Saved before VariantClear, after which the variant can no longer be relied on for the
        // pointer; the memory is freed through this one.
        void* copied = done.dest.pvRecord;
        VariantClear(&done.dest);
        CoTaskMemFree(copied);
      };
      c.cleanup = [](CopyCase& done) { done.src.vt = VT_EMPTY; };
    };
  };
  s["VT_BYREF|VT_RECORD (8-byte record)"] = record_case(VT_BYREF | VT_RECORD);
  s["VT_RECORD (not by reference)"] = record_case(VT_RECORD);
  s["VT_BSTR \"nb\" (not by reference)"] = [](CopyCase& c) {
    c.src.vt = VT_BSTR;
    c.src.bstrVal = SysAllocString(u"nb");
  };
  s["VT_I4 2 (not by reference)"] = [](CopyCase& c) {
    c.src.vt = VT_I4;
    c.src.lVal = 2;
  };
  // The LONG covers only 4 bytes of the old BSTR pointer, so the comparison has to stop after the
  // value.
  s["VT_BYREF|VT_I4 -> 3 over a VT_BSTR destination"] = [](CopyCase& c) {
    c.number = 3;
    c.pointer_left_behind = true;
    c.src.vt = VT_BYREF | VT_I4;
    c.src.plVal = &c.number;
    c.dest.vt = VT_BSTR;
    c.dest.bstrVal = SysAllocString(u"old");
  };
  // As in AddDestinations: a refused source must leave the destination's object at 2 references,
  // and Finish and cleanup release one each.
  const auto refused_over_object = [](VARTYPE vt) {
    return [vt](CopyCase& c) {
      c.src.vt = vt;
      c.src.byref = &c.number;
      c.dest.vt = VT_UNKNOWN;
      c.dest.punkVal = &c.object;
      c.object.AddRef();
      c.check = [](CopyCase& done) { EXPECT_EQ(done.object.refs(), 2u); };
      c.cleanup = [](CopyCase& done) { done.object.Release(); };
    };
  };
  s["VT_BYREF|15 over a VT_UNKNOWN destination"] = refused_over_object(VT_BYREF | 15);
  s["15 (not by reference) over a VT_UNKNOWN destination"] = refused_over_object(15);
  s["VT_BYREF|VT_I4 over a destination of type 15"] = [](CopyCase& c) {
    c.src.vt = VT_BYREF | VT_I4;
    c.src.plVal = &c.number;
    c.dest.vt = 15;
  };
  // In place: the destination is the source.
  s["VT_BYREF|VT_BSTR -> \"ip\", in place (dest = src)"] = [](CopyCase& c) {
    // The variant is turned from a reference into the owner of a copy, so the original string has
    // to stay intact and is freed separately by the cleanup.
    c.in_place = true;
    c.text = SysAllocString(u"ip");
    c.dest.vt = VT_BYREF | VT_BSTR;
    c.dest.pbstrVal = &c.text;
    c.check = [](CopyCase& done) {
      EXPECT_NE(done.dest.bstrVal, done.text);
      EXPECT_EQ(Utf8(done.text), "ip");
    };
    c.cleanup = [](CopyCase& done) { SysFreeString(done.text); };
  };
  s["VT_BYREF|VT_I4 -> 11, in place"] = [](CopyCase& c) {
    c.in_place = true;
    // Before the call the variant held the address of number, and the 4-byte value 11 replaces
    // only part of it.
    c.pointer_left_behind = true;
    c.number = 11;
    c.dest.vt = VT_BYREF | VT_I4;
    c.dest.plVal = &c.number;
  };
  s["VT_BYREF|VT_ARRAY|VT_I4, in place"] = [](CopyCase& c) {
    c.in_place = true;
    c.array = I4Vector({1}, 0);
    c.dest.vt = VT_BYREF | VT_ARRAY | VT_I4;
    c.dest.pparray = &c.array;
    // The destination must end up with an array of its own; otherwise Finish and cleanup would
    // destroy the same one.
    c.check = [](CopyCase& done) { EXPECT_NE(done.dest.parray, done.array); };
    c.cleanup = [](CopyCase& done) { SafeArrayDestroy(done.array); };
  };
  // Without VT_BYREF there is nothing to follow, so the call must leave the very same string in
  // place.
  s["VT_BSTR \"nb\" (not by reference), in place"] = [](CopyCase& c) {
    c.in_place = true;
    c.dest.vt = VT_BSTR;
    c.dest.bstrVal = SysAllocString(u"nb");
    c.text = c.dest.bstrVal;
    c.check = [](CopyCase& done) { EXPECT_EQ(done.dest.bstrVal, done.text); };
  };
  s["VT_BYREF|VT_VARIANT -> VT_BSTR \"vv\", in place"] = [](CopyCase& c) {
    c.in_place = true;
    c.inner.vt = VT_BSTR;
    c.inner.bstrVal = SysAllocString(u"vv");
    c.dest.vt = VT_BYREF | VT_VARIANT;
    c.dest.pvarVal = &c.inner;
    // The destination's reference to inner is replaced by a copy of its string, while inner keeps
    // the original, which cleanup clears.
    c.check = [](CopyCase& done) {
      EXPECT_NE(done.dest.bstrVal, done.inner.bstrVal);
      EXPECT_EQ(Utf8(done.inner.bstrVal), "vv");
    };
    c.cleanup = [](CopyCase& done) { VariantClear(&done.inner); };
  };
  return s;
}

TEST(VariantCopyInd, ReplaysTheReferenceTable) {
  const Setups setups = CopyIndSetups();
  for (const Row& row : OleAutTable("VariantCopyInd")) {
    const std::string& name = row["case"];
    SCOPED_TRACE(name);
    if (row["hresult"] == "access violation") {
      // A null reference: the reference faults, the layer refuses and
      // leaves the destination alone.
      VARIANT src = FilledVariant(0, static_cast<VARTYPE>(row.Number("src_vt")));
      VARIANT dest = FilledVariant(0, VT_I4);
      EXPECT_EQ(VariantCopyInd(&dest, &src), E_INVALIDARG);
      EXPECT_EQ(dest.vt, VT_I4);
      continue;
    }
    const auto setup = setups.find(name);
    ASSERT_NE(setup, setups.end()) << "no setup for this case";
    CopyCase c;
    setup->second(c);
    // In place the same variant is both input and output, so the reference must be read before it
    // is overwritten.
    const HRESULT hr = VariantCopyInd(&c.dest, c.in_place ? &c.dest : &c.src);
    if (name == "VT_BYREF|VT_ARRAY|15 -> an VT_I4 array") {
      // The reference accepts any element type behind a reference to an
      // array; the layer checks it as for an array, and refuses this one
      // before touching the destination.
      EXPECT_EQ(hr, E_INVALIDARG);
      EXPECT_EQ(c.dest.vt, VT_EMPTY);
      // Skipping Finish leaves nothing behind: the source only refers to the array, which the
      // case's cleanup destroys, and the destination is empty.
      continue;
    }
    ExpectRow(c, hr, row);
    Finish(c);
  }
}

TEST(VariantCopyInd, RefusesNullArguments) {
  VARIANT v = FilledVariant(0, VT_I4);
  EXPECT_EQ(VariantCopyInd(nullptr, &v), E_INVALIDARG);
  EXPECT_EQ(VariantCopyInd(&v, nullptr), E_INVALIDARG);
}

}  // namespace

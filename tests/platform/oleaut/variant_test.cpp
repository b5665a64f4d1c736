/*
 * Replays recorded answers of a reference implementation against the layer's VariantInit,
 * VariantClear, VariantCopy and VariantCopyInd. Two tables drive the work: one has a row per type
 * tag, run over zero-valued variants; the other has a row per VariantClear case, whose text picks
 * a setup out of a map. Results are turned into the tables' text form before they are compared,
 * and small functions returning an optional answer override a row where the layer differs. A
 * VariantClear case runs as setup, call, comparison with the row, then the case's own check, which
 * also frees what the call had to leave alone.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "oleaut_test_support.h"
#include "quvutils/platform/oleaut.h"

namespace {

using QuvTest::BytesMatch;
using QuvTest::CountedObject;
using QuvTest::FilledVariant;
using QuvTest::HexOf;
using QuvTest::LoggingRecordInfo;
using QuvTest::OleAutTable;
using QuvTest::VtHex;
using Row = QuvTest::ReferenceTable::Row;

// Where the reference departs from the documented behaviour (see the notes
// beside the tables); the layer gives these answers instead.
struct Answer {
  std::string hresult;
  // Text rather than a VARTYPE, because an untouched destination is written as "0x0003
  // (unchanged)", which no tag value can express.
  std::string vt;
};

// The reference accepts VT_CLSID in VariantClear alone, which VariantCopy
// refuses; the layer refuses it in both.
std::optional<Answer> LayerClear(VARTYPE vt) {
  // The mask drops the flag bits, so VT_BYREF or VT_ARRAY joined to VT_CLSID is refused as well.
  // The tag in the answer is the one passed in: a refused clear leaves the variant as it was.
  if ((vt & VT_TYPEMASK) == VT_CLSID) return Answer{HexOf(DISP_E_BADVARTYPE), VtHex(vt)};
  return std::nullopt;
}

// The reference's VariantCopyInd takes any element type by reference to an
// array; the layer checks it as for an array. A by-reference record without
// its description fails, and the destination is left empty rather than
// typed VT_RECORD.
std::optional<Answer> LayerCopyInd(VARTYPE vt) {
  // Both flags must be set. 0x6003 (VT_BYREF, VT_ARRAY and VT_I4) comes in here, while 0x4003 and
  // 0x2003 go on to the table's answer.
  if ((vt & (VT_BYREF | VT_ARRAY)) == (VT_BYREF | VT_ARRAY)) {
    const VARTYPE base = vt & VT_TYPEMASK;
    // Valid element tags are 2 to 14, 16 to 23 and 36, so the gap at 15 counts as invalid. For
    // 0x6001 the base is VT_NULL and the copy must fail with the destination untouched; for 0x6003
    // the base is 3 and the table decides.
    const bool valid_element = (base > VT_NULL && base <= VT_DECIMAL) || (base >= VT_I1 && base <= VT_UINT) || base == VT_RECORD;
    if (!valid_element) return Answer{HexOf(E_INVALIDARG), "0x0003 (unchanged)"};
  }
  // Compared whole, not masked: a by-reference array of records passed the element check above and
  // must keep the table's answer.
  if (vt == (VT_BYREF | VT_RECORD)) return Answer{HexOf(E_INVALIDARG), VtHex(VT_EMPTY)};
  return std::nullopt;
}

// Each variant of the table holds a zero value; by reference it points at
// zero bytes, so the referenced string, object, array or variant is null or
// VT_EMPTY.
TEST(VariantTypes, EveryTypeTagIsAcceptedOrRefusedAsOnThePlatform) {
  // Shared by all rows and large enough for the widest type a by-reference tag can name, so
  // reading through the pointer stays in bounds. It has to stay zero, since later rows read it
  // too.
  alignas(16) static unsigned char zeros[256] = {};
  for (const Row& row : OleAutTable("Variant-types")) {
    const auto vt = static_cast<VARTYPE>(row.Number("vt"));
    SCOPED_TRACE(row["vt_name"]);
    // Builds a fresh variant for each use, because VariantClear changes the one it is given. With
    // zero bytes the pointers are null, so no tag makes a call free something real.
    const auto make = [&] {
      VARIANT v = FilledVariant(0, vt);
      if ((vt & VT_BYREF) != 0) v.byref = zeros;
      return v;
    };
    // A VT_I4 owns nothing, so a copy that replaces it has nothing to free, and the odd number
    // shows whether the copy wrote at all.
    const auto destination = [] {
      VARIANT d = FilledVariant(0, VT_I4);
      d.lVal = 0x11111111;
      return d;
    };
    // The tag alone cannot tell a refused copy from a copied VT_I4, as both leave tag 3. The value
    // decides: 0x11111111 means untouched, while a copied zero gives the plain tag text.
    const auto type_after = [](const VARIANT& d) {
      return d.vt == VT_I4 && d.lVal == 0x11111111 ? std::string("0x0003 (unchanged)") : VtHex(d.vt);
    };

    VARIANT cleared = make();
    const HRESULT clear_hr = VariantClear(&cleared);
    const Answer clear = LayerClear(vt).value_or(Answer{row["VariantClear"], row["vt_after_clear"]});
    EXPECT_EQ(HexOf(clear_hr), clear.hresult);
    EXPECT_EQ(VtHex(cleared.vt), clear.vt);

    // One source serves both copies; neither call may change it, or the second result would not
    // belong to this row.
    VARIANT source = make();
    VARIANT copy = destination();
    EXPECT_EQ(HexOf(VariantCopy(&copy, &source)), row["VariantCopy"]);
    EXPECT_EQ(type_after(copy), row["dest_vt_after_copy"]);
    VariantClear(&copy);

    VARIANT indirect = destination();
    const HRESULT ind_hr = VariantCopyInd(&indirect, &source);
    const Answer ind = LayerCopyInd(vt).value_or(Answer{row["VariantCopyInd"], row["dest_vt_after_copyind"]});
    EXPECT_EQ(HexOf(ind_hr), ind.hresult);
    EXPECT_EQ(type_after(indirect), ind.vt);
    VariantClear(&indirect);
  }
}

TEST(VariantInit, SetsTheTypeToEmpty) {
  // The filler and the tag 0xAAAA stand for uninitialized memory. VariantInit must not read the
  // old tag, and the other bytes are not compared because their content is not promised.
  VARIANT v = FilledVariant(0xAA, 0xAAAA);
  VariantInit(&v);
  EXPECT_EQ(v.vt, VT_EMPTY);
  VariantInit(nullptr);
}

// The objects a case of the VariantClear table sets up, kept alive and
// checked after the call.
struct ClearCase {
  // The setups store addresses of the members below in this variant, so a ClearCase must stay
  // where it is from its setup until its check has run.
  VARIANT v = FilledVariant(0, VT_EMPTY);
  // Starts with one reference, held by the case itself. A setup that gives the variant a share
  // adds a second, and the check expects the count back at 1.
  CountedObject object;
  BSTR referenced = nullptr;
  VARIANT inner = FilledVariant(0, VT_EMPTY);
  // A second pointer to an array that must survive the call, so the check can still reach and
  // destroy it whatever became of the variant.
  SAFEARRAY* array = nullptr;
  LoggingRecordInfo record_info{8};
  void* record = nullptr;
  // Left empty when the row's columns tell the whole story. It receives the case as an argument,
  // so the stored functions need not capture it.
  std::function<void(ClearCase&)> check;
};

SAFEARRAY* Vector(VARTYPE vt, ULONG count) { return SafeArrayCreateVector(vt, 0, count); }

// The keys must match the table's case text to the letter: a row without a setup fails the replay,
// but a setup that no row names is silently never run.
std::map<std::string, std::function<void(ClearCase&)>> ClearSetups() {
  std::map<std::string, std::function<void(ClearCase&)>> setups;
  // The 0xAA filler makes visible which bytes the call leaves alone when the whole variant is
  // compared with the row.
  setups["VT_I4 0x12345678, other bytes aa"] = [](ClearCase& c) {
    c.v = FilledVariant(0xAA, VT_I4);
    c.v.lVal = 0x12345678;
  };
  setups["VT_EMPTY, other bytes aa"] = [](ClearCase& c) { c.v = FilledVariant(0xAA, VT_EMPTY); };
  setups["VT_NULL, other bytes aa"] = [](ClearCase& c) { c.v = FilledVariant(0xAA, VT_NULL); };
  setups["VT_R8 1.5, other bytes aa"] = [](ClearCase& c) {
    c.v = FilledVariant(0xAA, VT_R8);
    c.v.dblVal = 1.5;
  };
  setups["VT_BSTR \"abc\""] = [](ClearCase& c) {
    c.v.vt = VT_BSTR;
    c.v.bstrVal = SysAllocString(u"abc");  // freed by the call, or the sanitizer reports a leak
  };
  setups["VT_BSTR null"] = [](ClearCase& c) { c.v.vt = VT_BSTR; };
  for (VARTYPE vt : {VT_UNKNOWN, VT_DISPATCH}) {
    const std::string name = vt == VT_UNKNOWN ? "VT_UNKNOWN" : "VT_DISPATCH";
    // The tag is captured by value, because the function runs long after the loop variable is
    // gone.
    setups[name + " object"] = [vt](ClearCase& c) {
      c.v.vt = vt;
      // Interface pointers share one slot of the union, so this assignment serves VT_UNKNOWN too.
      c.v.pdispVal = &c.object;
      c.object.AddRef();
      c.check = [](ClearCase& done) { EXPECT_EQ(done.object.refs(), 1u); };
    };
    setups[name + " null"] = [vt](ClearCase& c) { c.v.vt = vt; };
  }
  setups["VT_BYREF|VT_BSTR"] = [](ClearCase& c) {
    c.referenced = SysAllocString(u"ref");
    c.v.vt = VT_BYREF | VT_BSTR;
    c.v.pbstrVal = &c.referenced;
    c.check = [](ClearCase& done) {
      // Three UTF-16 units of two bytes make 6. The string still belongs to the case, which frees
      // it here.
      EXPECT_EQ(SysStringByteLen(done.referenced), 6u);
      SysFreeString(done.referenced);
    };
  };
  setups["VT_BYREF|VT_UNKNOWN"] = [](ClearCase& c) {
    c.v.vt = VT_BYREF | VT_UNKNOWN;
    // Static because the variant keeps the address of this pointer after the setup returns. It is
    // assigned separately, as a static initializer would run just once. No AddRef: a by-reference
    // variant owns no share, and the count must stay 1.
    static IUnknown* target = nullptr;
    target = &c.object;
    c.v.ppunkVal = &target;
    c.check = [](ClearCase& done) { EXPECT_EQ(done.object.refs(), 1u); };
  };
  setups["VT_BYREF|VT_VARIANT -> VT_BSTR"] = [](ClearCase& c) {
    c.inner.vt = VT_BSTR;
    c.inner.bstrVal = SysAllocString(u"in");
    c.v.vt = VT_BYREF | VT_VARIANT;
    c.v.pvarVal = &c.inner;
    c.check = [](ClearCase& done) {
      EXPECT_EQ(done.inner.vt, VT_BSTR);
      EXPECT_EQ(SysStringLen(done.inner.bstrVal), 2u);
      VariantClear(&done.inner);
    };
  };
  setups["VT_BYREF|VT_ARRAY|VT_I4"] = [](ClearCase& c) {
    c.array = Vector(VT_I4, 2);
    c.v.vt = VT_BYREF | VT_ARRAY | VT_I4;
    c.v.pparray = &c.array;
    // Destroying it succeeds only if VariantClear left the array alone.
    c.check = [](ClearCase& done) { EXPECT_EQ(SafeArrayDestroy(done.array), S_OK); };
  };
  setups["VT_BYREF|VT_I4, other bytes aa"] = [](ClearCase& c) {
    static LONG target = 7;
    c.v = FilledVariant(0xAA, VT_BYREF | VT_I4);
    c.v.plVal = &target;
  };
  setups["VT_ARRAY|VT_I4"] = [](ClearCase& c) {
    c.v.vt = VT_ARRAY | VT_I4;
    c.v.parray = Vector(VT_I4, 2);
  };
  setups["VT_ARRAY|VT_BSTR, element 0 \"e0\", element 1 null"] = [](ClearCase& c) {
    c.v.vt = VT_ARRAY | VT_BSTR;
    c.v.parray = Vector(VT_BSTR, 2);
    LONG index = 0;
    BSTR e0 = SysAllocString(u"e0");
    // SafeArrayPutElement stores its own copy of the string, so the local one is freed at once and
    // the array's copy is left for VariantClear.
    SafeArrayPutElement(c.v.parray, &index, e0);
    SysFreeString(e0);
  };
  setups["VT_ARRAY|VT_UNKNOWN, element 1 an object"] = [](ClearCase& c) {
    c.v.vt = VT_ARRAY | VT_UNKNOWN;
    c.v.parray = Vector(VT_UNKNOWN, 2);
    LONG index = 1;
    // An interface is passed as the pointer itself, not its address. The array takes its own
    // reference, raising the count to 2.
    SafeArrayPutElement(c.v.parray, &index, static_cast<IUnknown*>(&c.object));
    c.check = [](ClearCase& done) { EXPECT_EQ(done.object.refs(), 1u); };
  };
  setups["VT_ARRAY|VT_VARIANT, VT_BSTR and VT_UNKNOWN elements"] = [](ClearCase& c) {
    c.v.vt = VT_ARRAY | VT_VARIANT;
    c.v.parray = Vector(VT_VARIANT, 2);
    // Writing straight into the data bypasses SafeArrayPutElement: the string is handed over
    // rather than copied, and the object's reference has to be added by hand.
    VARIANT* elements = static_cast<VARIANT*>(c.v.parray->pvData);
    elements[0].vt = VT_BSTR;
    elements[0].bstrVal = SysAllocString(u"s");
    elements[1].vt = VT_UNKNOWN;
    elements[1].punkVal = &c.object;
    c.object.AddRef();
    c.check = [](ClearCase& done) { EXPECT_EQ(done.object.refs(), 1u); };
  };
  setups["VT_ARRAY|VT_I4, array locked once"] = [](ClearCase& c) {
    c.array = Vector(VT_I4, 2);
    // A locked array cannot be destroyed, so VariantClear has to leave it whole. The check unlocks
    // it first, since its own destroy would be refused for the same reason.
    SafeArrayLock(c.array);
    c.v.vt = VT_ARRAY | VT_I4;
    c.v.parray = c.array;
    c.check = [](ClearCase& done) {
      EXPECT_EQ(done.array->cLocks, 1u);
      SafeArrayUnlock(done.array);
      EXPECT_EQ(SafeArrayDestroy(done.array), S_OK);
    };
  };
  setups["VT_ARRAY|VT_BSTR holding an VT_I4 array"] = [](ClearCase& c) {
    c.v.vt = VT_ARRAY | VT_BSTR;
    // Tag and array disagree on purpose: the elements must be released by what the array itself
    // holds, not by the variant's tag.
    c.v.parray = Vector(VT_I4, 2);
    static_cast<LONG*>(c.v.parray->pvData)[0] = 0x12345678;  // no string: freeing it would fault
  };
  setups["VT_ARRAY|VT_I4 null parray"] = [](ClearCase& c) { c.v.vt = VT_ARRAY | VT_I4; };
  setups["VT_RECORD with an IRecordInfo"] = [](ClearCase& c) {
    c.record = CoTaskMemAlloc(8);
    std::memset(c.record, 1, 8);
    c.v.vt = VT_RECORD;
    c.v.pvRecord = c.record;
    c.v.pRecInfo = &c.record_info;
    c.check = [](ClearCase& done) {
      // The variant owns the description's single initial reference, so after RecordClear the
      // Release brings the count to 0.
      EXPECT_EQ(done.record_info.TakeCalls(), "rec.RecordClear; rec.Release");
      EXPECT_EQ(done.record_info.refs(), 0u);
      CoTaskMemFree(done.record);  // the record's memory stays with its owner
    };
  };
  setups["VT_BYREF|VT_RECORD with an IRecordInfo"] = [](ClearCase& c) {
    c.record = CoTaskMemAlloc(8);
    c.v.vt = VT_BYREF | VT_RECORD;
    c.v.pvRecord = c.record;
    c.v.pRecInfo = &c.record_info;
    c.check = [](ClearCase& done) {
      // By reference neither the record nor its description is owned, so no method is called and
      // the reference remains.
      EXPECT_EQ(done.record_info.TakeCalls(), "");
      EXPECT_EQ(done.record_info.refs(), 1u);
      CoTaskMemFree(done.record);
    };
  };
  setups["VT_RECORD, null record and null IRecordInfo"] = [](ClearCase& c) { c.v.vt = VT_RECORD; };
  setups["VT_DECIMAL -12345.67-like value"] = [](ClearCase& c) {
    c.v.decVal.scale = 2;
    c.v.decVal.sign = DECIMAL_NEG;
    c.v.decVal.Hi32 = 0x01020304;
    c.v.decVal.Lo64 = 0x1122334455667788ull;
    // The decimal overlays the whole variant and its reserved first word is the tag, so the tag is
    // written once the number is in place.
    c.v.vt = VT_DECIMAL;
  };
  setups["VT_VARIANT alone, other bytes aa"] = [](ClearCase& c) { c.v = FilledVariant(0xAA, VT_VARIANT); };
  setups["15, other bytes aa"] = [](ClearCase& c) { c.v = FilledVariant(0xAA, 15); };
  setups["VT_VOID (24), other bytes aa"] = [](ClearCase& c) { c.v = FilledVariant(0xAA, VT_VOID); };
  setups["VT_LPWSTR (31), other bytes aa"] = [](ClearCase& c) { c.v = FilledVariant(0xAA, VT_LPWSTR); };
  setups["VT_CLSID (72), other bytes aa"] = [](ClearCase& c) { c.v = FilledVariant(0xAA, VT_CLSID); };
  setups["VT_VECTOR|VT_I4, other bytes aa"] = [](ClearCase& c) { c.v = FilledVariant(0xAA, VT_VECTOR | VT_I4); };
  setups["0xAAAA (uninitialized), other bytes aa"] = [](ClearCase& c) { c.v = FilledVariant(0xAA, 0xAAAA); };
  return setups;
}

TEST(VariantClear, ReplaysTheReferenceTable) {
  const auto setups = ClearSetups();
  for (const Row& row : OleAutTable("VariantClear")) {
    const std::string& name = row["case"];
    SCOPED_TRACE(name);
    if (name.rfind("VariantInit", 0) == 0) continue;  // only vt is promised: see VariantInit's test
    if (name == "VariantClear(NULL)") {
      // The reference faults; the layer refuses.
      EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
      continue;
    }
    const auto setup = setups.find(name);
    // An ASSERT ends the whole test here, so the rows after a missing setup are not run.
    ASSERT_NE(setup, setups.end()) << "no setup for this case";
    ClearCase c;
    setup->second(c);
    // Confirms that the setup built what the row describes before the result is judged.
    const VARTYPE before = c.v.vt;
    EXPECT_EQ(VtHex(before), row["vt_before"]);
    const HRESULT hr = VariantClear(&c.v);
    if (name.rfind("VT_CLSID", 0) == 0) {
      // Refused here as by VariantCopy (the reference accepts it).
      EXPECT_EQ(hr, DISP_E_BADVARTYPE);
      EXPECT_EQ(c.v.vt, VT_CLSID);
      continue;
    }
    EXPECT_EQ(HexOf(hr), row["hresult"]);
    EXPECT_EQ(VtHex(c.v.vt), row["vt_after"]);
    EXPECT_TRUE(BytesMatch(row["bytes_after"], &c.v, sizeof c.v)) << QuvTest::BytesHex(&c.v, sizeof c.v);
    // Comes last because the checks free or unlock what the case still holds.
    if (c.check) c.check(c);
  }
}

}  // namespace

/*
 * Checks the copying, destroying and resizing of SAFEARRAYs against recorded results, along with
 * some cases tested directly. For the copy table a setup found by case name fills a CopySource,
 * the source and the copy are compared as text from Describe, and an optional check then looks at
 * the elements. Who owns what runs through the tests: data belonging to the test is detached
 * before its array goes, and whatever a destroy call leaves allocated is freed by hand, so that a
 * sanitizer sees neither leaks nor double frees. Where the layer departs from the reference, the
 * expected values are adjusted beside the comparison.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "oleaut_test_support.h"
#include "quvutils/platform/oleaut.h"
#include "safearray_test_support.h"

namespace {

using QuvTest::ArrayPtr;
using QuvTest::BytesHex;
using QuvTest::CountedObject;
using QuvTest::HexOf;
using QuvTest::LoggingRecordInfo;
using QuvTest::OleAutTable;
using Row = QuvTest::ReferenceTable::Row;

// Prints the descriptor as the tables write it, with the bounds in stored order. That is the
// reverse of the order passed to SafeArrayCreate: {2,0},{3,10},{4,-1} is stored with {4,-1} as
// bound[0].
std::string Describe(SAFEARRAY* psa) {
  char features[8];
  std::snprintf(features, sizeof features, "0x%04X", psa->fFeatures);
  std::string text = "cDims ";
  text += std::to_string(psa->cDims);
  text += " fFeatures ";
  text += features;
  text += " cbElements ";
  text += std::to_string(psa->cbElements);
  text += " cLocks ";
  text += std::to_string(psa->cLocks);
  for (USHORT i = 0; i < psa->cDims; ++i) {
    text += " bound[";
    text += std::to_string(i);
    text += "]={";
    text += std::to_string(psa->rgsabound[i].cElements);
    text += ',';
    text += std::to_string(psa->rgsabound[i].lLbound);
    text += '}';
  }
  return text;
}

std::string VartypeName(SAFEARRAY* psa) {
  VARTYPE vt = 0;
  const HRESULT hr = SafeArrayGetVartype(psa, &vt);
  // An array whose features do not reveal its type makes the call fail, and the error then stands
  // in the text where the name would be.
  if (FAILED(hr)) return HexOf(hr);
  static const std::map<VARTYPE, std::string> names = {{VT_I4, "VT_I4"},         {VT_UI1, "VT_UI1"},     {VT_BSTR, "VT_BSTR"},
                                                       {VT_UNKNOWN, "VT_UNKNOWN"}, {VT_VARIANT, "VT_VARIANT"}, {VT_RECORD, "VT_RECORD"}};
  return names.at(vt);
}

// A source of the copy table, with what it points at and what the copy's
// elements must then be.
struct CopySource {
  // Declared before the array, which refers to them until it is destroyed.
  CountedObject object;
  // Records of 4 bytes, so the two records of the VT_RECORD case take 8.
  LoggingRecordInfo record_info{4};
  LONG static_data[2] = {1, 2};
  ArrayPtr array;
  std::function<void(CopySource&, SAFEARRAY*)> check_elements;
};

// Makes a one-dimensional descriptor and no data. The caller attaches a block to pvData or leaves
// the array without one, and owns the descriptor.
SAFEARRAY* Manual(USHORT features, ULONG element_size, ULONG count) {
  SAFEARRAY* psa = nullptr;
  SafeArrayAllocDescriptor(1, &psa);
  psa->fFeatures = features;
  psa->cbElements = element_size;
  psa->rgsabound[0] = {count, 0};
  return psa;
}

// The keys must equal the table's case names to the letter; a row with no key fails the test. The
// functions capture nothing and reach the source through their argument, so they can outlive this
// call.
std::map<std::string, std::function<void(CopySource&)>> CopySetups() {
  std::map<std::string, std::function<void(CopySource&)>> s;
  s["VT_I4 {10,20,30} lower bound 4"] = [](CopySource& c) {
    const SAFEARRAYBOUND bound{3, 4};
    c.array.reset(SafeArrayCreate(VT_I4, 1, &bound));
    // The data is written directly: the element with index 4 is data[0], since the lower bound has
    // no effect on the layout.
    LONG* data = static_cast<LONG*>(c.array->pvData);
    data[0] = 10, data[1] = 20, data[2] = 30;
    c.check_elements = [](CopySource&, SAFEARRAY* copy) {
      const LONG* data = static_cast<LONG*>(copy->pvData);
      EXPECT_EQ(std::to_string(data[0]) + " " + std::to_string(data[1]) + " " + std::to_string(data[2]), "10 20 30");
    };
  };
  s["VT_UI1 3 dims created as [{2,0},{3,10},{4,-1}], bytes 00..17"] = [](CopySource& c) {
    const SAFEARRAYBOUND bounds[3] = {{2, 0}, {3, 10}, {4, -1}};
    c.array.reset(SafeArrayCreate(VT_UI1, 3, bounds));
    // 2 * 3 * 4 = 24 elements of one byte, numbered 0 to 23, so a byte copied to another place
    // would show.
    for (int i = 0; i < 24; ++i) static_cast<unsigned char*>(c.array->pvData)[i] = static_cast<unsigned char>(i);
    c.check_elements = [](CopySource&, SAFEARRAY* copy) {
      EXPECT_EQ(BytesHex(copy->pvData, 24), "000102030405060708090a0b0c0d0e0f1011121314151617");
    };
  };
  s["VT_I4 with 0 elements"] = [](CopySource& c) {
    const SAFEARRAYBOUND bound{0, 3};
    // No element check is set, but the test still requires the copy to have a data pointer of its
    // own.
    c.array.reset(SafeArrayCreate(VT_I4, 1, &bound));
  };
  s["VT_BSTR {\"c0\", null}"] = [](CopySource& c) {
    const SAFEARRAYBOUND bound{2, 0};
    c.array.reset(SafeArrayCreate(VT_BSTR, 1, &bound));
    // Stored directly, so the array takes over this string and frees it. Element 1 keeps the null
    // that the new array's zeroed data gives it.
    static_cast<BSTR*>(c.array->pvData)[0] = SysAllocString(u"c0");
    c.check_elements = [](CopySource& source, SAFEARRAY* copy) {
      const BSTR* copied = static_cast<BSTR*>(copy->pvData);
      EXPECT_NE(copied[0], static_cast<BSTR*>(source.array->pvData)[0]);
      EXPECT_EQ(SysStringByteLen(copied[0]), 4u);
      EXPECT_EQ(copied[1], nullptr);
    };
  };
  s["VT_BSTR {3-byte BSTR}"] = [](CopySource& c) {
    const SAFEARRAYBOUND bound{1, 0};
    c.array.reset(SafeArrayCreate(VT_BSTR, 1, &bound));
    // An odd byte length shows that the copy goes by bytes: counting whole UTF-16 units would give
    // 3 / 2 = 1 unit, which is 2 bytes.
    static_cast<BSTR*>(c.array->pvData)[0] = SysAllocStringByteLen("abc", 3);
    c.check_elements = [](CopySource&, SAFEARRAY* copy) {
      EXPECT_EQ(SysStringByteLen(static_cast<BSTR*>(copy->pvData)[0]), 3u);
    };
  };
  s["VT_UNKNOWN {object, null}"] = [](CopySource& c) {
    const SAFEARRAYBOUND bound{2, 0};
    c.array.reset(SafeArrayCreate(VT_UNKNOWN, 1, &bound));
    const LONG first[1] = {0};
    SafeArrayPutElement(c.array.get(), first, static_cast<IUnknown*>(&c.object));
    c.check_elements = [](CopySource& source, SAFEARRAY* copy) {
      EXPECT_EQ(static_cast<IUnknown**>(copy->pvData)[0], &source.object);
      EXPECT_EQ(static_cast<IUnknown**>(copy->pvData)[1], nullptr);
      // One reference is the object's initial one, one belongs to the source and one to the copy.
      EXPECT_EQ(source.object.refs(), 3u);
    };
  };
  s["VT_VARIANT {VT_BSTR \"vb\", VT_DISPATCH object}"] = [](CopySource& c) {
    const SAFEARRAYBOUND bound{2, 0};
    c.array.reset(SafeArrayCreate(VT_VARIANT, 1, &bound));
    VARIANT* e = static_cast<VARIANT*>(c.array->pvData);
    e[0].vt = VT_BSTR;
    e[0].bstrVal = SysAllocString(u"vb");
    e[1].vt = VT_DISPATCH;
    e[1].pdispVal = &c.object;
    // The put function is bypassed here, so the reference that the array will release has to be
    // added by hand.
    c.object.AddRef();
    c.check_elements = [](CopySource& source, SAFEARRAY* copy) {
      const VARIANT* copied = static_cast<VARIANT*>(copy->pvData);
      EXPECT_EQ(copied[0].vt, VT_BSTR);
      EXPECT_NE(copied[0].bstrVal, static_cast<VARIANT*>(source.array->pvData)[0].bstrVal);
      EXPECT_EQ(SysStringByteLen(copied[0].bstrVal), 4u);
      EXPECT_EQ(copied[1].vt, VT_DISPATCH);
      EXPECT_EQ(source.object.refs(), 3u);
    };
  };
  s["VT_VARIANT {variant of type 15}"] = [](CopySource& c) {
    const SAFEARRAYBOUND bound{1, 0};
    c.array.reset(SafeArrayCreate(VT_VARIANT, 1, &bound));
    static_cast<VARIANT*>(c.array->pvData)[0].vt = 15;
  };
  s["VT_RECORD (SafeArrayCreateEx, 2 records of 4 bytes)"] = [](CopySource& c) {
    const SAFEARRAYBOUND bound{2, 0};
    c.array.reset(SafeArrayCreateEx(VT_RECORD, 1, &bound, &c.record_info));
    std::memset(c.array->pvData, 7, 8);
    // Drops the calls logged while the source was made, so the check sees those of the copy.
    c.record_info.TakeCalls();
    c.check_elements = [](CopySource& source, SAFEARRAY* copy) {
      // Each record copied through the description, which the copy keeps.
      const std::string calls = source.record_info.TakeCalls();
      EXPECT_NE(calls.find("rec.RecordCopy; rec.RecordCopy"), std::string::npos) << calls;
      // The initial reference, the source's and the copy's: both descriptors keep the record
      // description alive.
      EXPECT_EQ(source.record_info.refs(), 3u);
      EXPECT_EQ(BytesHex(copy->pvData, 8), "0707070707070707");
    };
  };
  s["SafeArrayCreateVector VT_I4"] = [](CopySource& c) { c.array.reset(SafeArrayCreateVector(VT_I4, 2, 2)); };
  s["SafeArrayCreateVectorEx VT_UNKNOWN IID_IStream"] = [](CopySource& c) {
    c.array.reset(SafeArrayCreateVectorEx(VT_UNKNOWN, 0, 1, const_cast<GUID*>(&IID_IStream)));
    c.check_elements = [](CopySource&, SAFEARRAY* copy) {
      GUID iid{};
      // The interface id is stored with the descriptor, so the copy has to carry it over as well
      // as the elements.
      EXPECT_EQ(SafeArrayGetIID(copy, &iid), S_OK);
      EXPECT_EQ(iid, IID_IStream);
    };
  };
  s["AllocDescriptor, FADF_STATIC|FADF_FIXEDSIZE, static data {1,2}"] = [](CopySource& c) {
    c.array.reset(Manual(FADF_STATIC | FADF_FIXEDSIZE, 4, 2));
    // The array borrows this member of the CopySource. The copy must have a block of its own
    // holding the same two values.
    c.array->pvData = c.static_data;
    c.check_elements = [](CopySource& source, SAFEARRAY* copy) {
      EXPECT_NE(copy->pvData, source.static_data);
      EXPECT_EQ(BytesHex(copy->pvData, 8), "0100000002000000");
    };
  };
  s["AllocDescriptor, FADF_AUTO|FADF_EMBEDDED"] = [](CopySource& c) {
    c.array.reset(Manual(FADF_AUTO | FADF_EMBEDDED, 4, 2));
    c.array->pvData = c.static_data;
  };
  s["AllocDescriptor, cbElements 4, no data (pvData null)"] = [](CopySource& c) {
    c.array.reset(Manual(0, 4, 2));
    // A source without data is copied as if its elements were zero: 2 * 4 = 8 zero bytes in a
    // newly made block.
    c.check_elements = [](CopySource&, SAFEARRAY* copy) { EXPECT_EQ(BytesHex(copy->pvData, 8), "0000000000000000"); };
  };
  return s;
}

TEST(SafeArrayCopy, ReplaysTheReferenceTable) {
  const auto setups = CopySetups();
  for (const Row& row : OleAutTable("SafeArrayCopy")) {
    const std::string& name = row["case"];
    SCOPED_TRACE(name);
    const auto setup = setups.find(name);
    ASSERT_NE(setup, setups.end()) << "no setup for this case";
    CopySource source;
    setup->second(source);
    // Vectors here also carry FADF_FIXEDSIZE, 0x0010, so 0x2080 is expected as 0x2090 and 0x2240
    // as 0x2250.
    std::string expected_source = row["source"];
    // The layer's vectors are fixed in size, as documented.
    for (const auto& [reference, layer] : {std::pair{"0x2080", "0x2090"}, std::pair{"0x2240", "0x2250"}})
      if (const size_t at = expected_source.find(reference); at != std::string::npos) expected_source.replace(at, 6, layer);
    EXPECT_EQ(Describe(source.array.get()), expected_source);
    SAFEARRAY* raw = nullptr;
    const HRESULT hr = SafeArrayCopy(source.array.get(), &raw);
    // Takes ownership before the assertions, one of which can leave the test early. If the copy
    // failed, this holds null.
    ArrayPtr copy(raw);
    if (name == "VT_VARIANT {variant of type 15}") {
      // The reference leaves the element VT_EMPTY and succeeds; here a
      // copy either has all the elements or fails, with nothing made.
      EXPECT_EQ(hr, DISP_E_BADVARTYPE);
      EXPECT_EQ(raw, nullptr);
      // Makes the element clearable again before the source is destroyed at the end of this pass.
      static_cast<VARIANT*>(source.array->pvData)[0].vt = VT_EMPTY;
      continue;
    }
    EXPECT_EQ(HexOf(hr), row["result"]);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(Describe(raw), row["copy_descriptor"]);
    EXPECT_NE(raw->pvData, nullptr);
    EXPECT_NE(raw->pvData, source.array->pvData);
    EXPECT_EQ(VartypeName(raw), row["copy_vartype"]);
    if (source.check_elements) source.check_elements(source, raw);
    // This data belongs to the CopySource, so the array lets go of it before being destroyed. That
    // has to come after the comparison of the two data pointers above.
    if ((source.array->fFeatures & (FADF_STATIC | FADF_AUTO | FADF_EMBEDDED)) != 0) source.array->pvData = nullptr;
  }
}

TEST(SafeArrayCopyData, ReplaysTheReferenceTable) {
  for (const Row& row : OleAutTable("SafeArrayCopyData")) {
    const std::string& name = row["case"];
    SCOPED_TRACE(name);
    const auto vector = [](VARTYPE vt, ULONG count, LONG lower = 0) { return ArrayPtr(SafeArrayCreateVector(vt, lower, count)); };
    // Writes three LONG values, so it needs an array with room for at least 12 bytes.
    const auto fill = [](SAFEARRAY* psa) {
      LONG* data = static_cast<LONG*>(psa->pvData);
      data[0] = 10, data[1] = 20, data[2] = 30;
    };
    HRESULT hr = S_OK;
    std::string target;
    if (name.find("VT_BSTR") != std::string::npos) {
      ArrayPtr source = vector(VT_BSTR, 1), into = vector(VT_BSTR, 1);
      static_cast<BSTR*>(source->pvData)[0] = SysAllocString(u"new");
      static_cast<BSTR*>(into->pvData)[0] = SysAllocString(u"old");  // freed, or the sanitizer reports a leak
      hr = SafeArrayCopyData(source.get(), into.get());
      const BSTR copied = static_cast<BSTR*>(into->pvData)[0];
      // Three UTF-16 units make a byte length of 6. The target must hold its own copy, since both
      // arrays free their strings.
      target = "\"new\" bytelen " + std::to_string(SysStringByteLen(copied)) +
               (copied != static_cast<BSTR*>(source->pvData)[0] ? " (new pointer); old string freed" : " (same pointer)");
    } else if (name == "SafeArrayCopyData(array, NULL)") {
      hr = SafeArrayCopyData(vector(VT_I4, 3).get(), nullptr);
    } else if (name == "SafeArrayCopyData(NULL, array)") {
      hr = SafeArrayCopyData(nullptr, vector(VT_I4, 3).get());
    } else if (name == "SafeArrayCopyData locked -> locked") {
      ArrayPtr source = vector(VT_I4, 3), into = vector(VT_I4, 3);
      SafeArrayLock(source.get());
      SafeArrayLock(into.get());
      hr = SafeArrayCopyData(source.get(), into.get());
    } else {
      // "SafeArrayCopyData VT_I4 3 -> VT_R4 3", "... lower bound 0 -> VT_I4 lower bound 1"
      ArrayPtr source = vector(VT_I4, 3);
      fill(source.get());
      const bool to_r4 = name.find("VT_R4") != std::string::npos, to_i2 = name.find("VT_I2") != std::string::npos;
      const ULONG count = name.find("-> VT_I4 2") != std::string::npos ? 2 : 3;
      // The name sets one difference from the source per case: the element type, the count or the
      // lower bound. VT_R4 has the same element size as VT_I4, while VT_I2 has half of it.
      ArrayPtr into = vector(to_r4 ? VT_R4 : to_i2 ? VT_I2 : VT_I4, count, name.find("lower bound 1") != std::string::npos ? 1 : 0);
      hr = SafeArrayCopyData(source.get(), into.get());
      if (to_r4 || to_i2) {
        // The raw bytes are shown, 12 for VT_R4 and 6 for VT_I2. Printed as numbers, they would
        // not make clear whether the bits were copied or converted.
        target = "bytes " + BytesHex(into->pvData, into->cbElements * 3);
      } else {
        const LONG* data = static_cast<LONG*>(into->pvData);
        for (ULONG i = 0; i < count; ++i) {
          if (i != 0) target += ' ';
          target += std::to_string(data[i]);
        }
      }
    }
    EXPECT_EQ(HexOf(hr), row["result"]);
    if (name == "SafeArrayCopyData VT_I4 3 -> VT_I4 2") {
      // Refused arrays are left as they were here (the reference shows
      // copied values in a target it refuses).
      EXPECT_EQ(target, "0 0");
    } else {
      EXPECT_EQ(target, row["target_elements"]);
    }
  }
}

TEST(SafeArrayCopyData, StringsGoOnlyWhereTheyAreClearedAgain) {
  ArrayPtr strings(SafeArrayCreateVector(VT_BSTR, 0, 1));
  // VT_I8 elements are as large as a 64-bit BSTR pointer, so comparing sizes would let this pair
  // through. In the number array a string would never be freed, and in the string array a number
  // would be freed as if it were a pointer.
  ArrayPtr numbers(SafeArrayCreateVector(VT_I8, 0, 1));
  static_cast<BSTR*>(strings->pvData)[0] = SysAllocString(u"s");
  EXPECT_EQ(SafeArrayCopyData(strings.get(), numbers.get()), E_INVALIDARG);
  EXPECT_EQ(SafeArrayCopyData(numbers.get(), strings.get()), E_INVALIDARG);
}

// What SafeArrayDestroy, SafeArrayDestroyData and SafeArrayDestroyDescriptor
// give back. Whatever the table says stays allocated the test frees itself:
// under the sanitizer a block freed twice or never shows.
TEST(SafeArrayDestroy, ReplaysTheReferenceTable) {
  for (const Row& row : OleAutTable("SafeArrayDestroy")) {
    const std::string& name = row["array"];
    const std::string& operation = row["operation"];
    SCOPED_TRACE(name + " / " + operation);
    CountedObject object;
    LoggingRecordInfo record_info(8);
    SAFEARRAY* psa = nullptr;
    const SAFEARRAYBOUND two{2, 0};
    if (name == "SafeArrayCreate VT_BSTR {\"e\", null}" || name.rfind("SafeArrayCreateVector VT_BSTR", 0) == 0) {
      psa = name.rfind("SafeArrayCreateVector", 0) == 0 ? SafeArrayCreateVector(VT_BSTR, 0, 2) : SafeArrayCreate(VT_BSTR, 1, &two);
      static_cast<BSTR*>(psa->pvData)[0] = SysAllocString(u"e");
    } else if (name.rfind("SafeArrayCreate VT_UNKNOWN", 0) == 0 || name.rfind("SafeArrayCreate VT_DISPATCH", 0) == 0) {
      psa = SafeArrayCreate(name.find("DISPATCH") != std::string::npos ? VT_DISPATCH : VT_UNKNOWN, 1, &two);
      const LONG first[1] = {0};
      // The put adds the array's reference, so the count is 2 when the operation under test
      // begins.
      SafeArrayPutElement(psa, first, static_cast<IUnknown*>(&object));
    } else if (name.rfind("SafeArrayCreate VT_VARIANT", 0) == 0) {
      psa = SafeArrayCreate(VT_VARIANT, 1, &two);
      VARIANT* e = static_cast<VARIANT*>(psa->pvData);
      e[0].vt = VT_BSTR;
      e[0].bstrVal = SysAllocString(u"e");
      e[1].vt = VT_UNKNOWN;
      e[1].punkVal = &object;
      // The variant was filled directly, so the reference it stands for is added here.
      object.AddRef();
    } else if (name.rfind("SafeArrayCreateEx VT_RECORD", 0) == 0) {
      psa = SafeArrayCreateEx(VT_RECORD, 1, &two, &record_info);
      // Leaves the log with the calls of the destroy operation alone.
      record_info.TakeCalls();
    } else if (name == "SafeArrayCreate VT_I4") {
      psa = SafeArrayCreate(VT_I4, 1, &two);
    } else if (name.rfind("AllocDescriptor, fFeatures ", 0) == 0) {
      // The text before the number is 27 characters long, so the six from there are the features,
      // such as 0x0000. Two elements of 8 bytes make the 16 bytes allocated next.
      psa = Manual(static_cast<USHORT>(std::stoul(name.substr(27, 6), nullptr, 16)), 8, 2);
      psa->pvData = CoTaskMemAlloc(16);
      std::memset(psa->pvData, 0, 16);
      // The second slot stays null, so an array that clears strings must cope with that too.
      static_cast<BSTR*>(psa->pvData)[0] = SysAllocString(u"e");
    } else {
      ADD_FAILURE() << "no setup for this array";
      continue;
    }
    // This pointer and the element pointers below are saved before the operation, because a
    // successful destroy leaves no descriptor to read them from.
    void* data = psa->pvData;
    // With features 0x0000 the block holds a string as well, but the array does not know it, so
    // the pointer is needed to free it afterwards.
    BSTR element = (psa->fFeatures & FADF_BSTR) != 0 || name.find("fFeatures 0x0000") != std::string::npos
                       ? static_cast<BSTR*>(data)[0] : nullptr;
    VARIANT* variants = (psa->fFeatures & FADF_VARIANT) != 0 ? static_cast<VARIANT*>(data) : nullptr;
    BSTR variant_string = variants != nullptr ? variants[0].bstrVal : nullptr;
    // A vector has its descriptor and data in one allocation, so its data must not be freed
    // separately below.
    const bool vector = name.rfind("SafeArrayCreateVector", 0) == 0;
    // The reference frees the data of FADF_AUTO and FADF_EMBEDDED arrays;
    // such data lies on the stack or inside a structure, which the array
    // does not own, so the layer keeps it as for FADF_STATIC.
    const bool foreign_data = (psa->fFeatures & (FADF_AUTO | FADF_EMBEDDED)) != 0;
    const std::string data_block = foreign_data ? "not freed" : row["data_block"];
    const std::string pvdata_after = foreign_data && operation == "SafeArrayDestroyData" ? "set" : row["pvData_after"];
    const std::string& elements = row["elements"];

    if (operation.rfind("then ", 0) == 0) {
      // Follow-ups of SafeArrayDestroyData on the same kind of array.
      ASSERT_EQ(SafeArrayDestroyData(psa), S_OK);
      if (operation == "then SafeArrayPutElement [0]") {
        // The reference writes through the null data pointer; the layer
        // refuses.
        const LONG first[1] = {0};
        LONG value = 1;
        EXPECT_EQ(SafeArrayPutElement(psa, first, &value), E_INVALIDARG);
      } else {
        // The descriptor keeps its bounds and element size after the data is gone, which is what
        // allows a new block to be allocated.
        EXPECT_EQ(HexOf(SafeArrayAllocData(psa)), row["result"]);
        EXPECT_EQ(psa->pvData != nullptr ? "set" : "null", row["pvData_after"]);
      }
      SafeArrayDestroy(psa);
      continue;
    }

    // An operation that matches none of the names keeps this failure, which then differs from a
    // recorded success.
    HRESULT hr = E_FAIL;
    if (operation == "SafeArrayDestroy") hr = SafeArrayDestroy(psa);
    if (operation == "SafeArrayDestroyData") hr = SafeArrayDestroyData(psa);
    if (operation == "SafeArrayDestroyDescriptor") hr = SafeArrayDestroyDescriptor(psa);
    EXPECT_EQ(HexOf(hr), row["result"]);

    if (elements.find("refs") != std::string::npos && elements.find("calls") == std::string::npos) {
      // The object is on the stack and outlives the array, so its count can be read afterwards: 1
      // if the array gave its reference back, 2 if it did not.
      const bool released = elements.find("2 -> 1") != std::string::npos;
      EXPECT_EQ(object.refs(), released ? 1u : 2u);
    }
    if (elements.rfind("calls:", 0) == 0) {
      const std::string calls = record_info.TakeCalls();
      // The reference takes and drops a reference of its own around the
      // clearing; the clears and the final release are what count.
      std::string expected = elements.substr(7);
      // Turns a recorded "rec.AddRef; X; rec.Release; rec.Release" into "X; rec.Release", where X
      // stands for the clearing calls.
      for (const std::string extra : {"rec.AddRef; ", "; rec.Release; rec.Release"}) {
        if (const size_t at = expected.find(extra); at != std::string::npos) expected.replace(at, extra.size(), extra == "rec.AddRef; " ? "" : "; rec.Release");
      }
      // Destroying the data leaves the descriptor, which still holds its reference to the record
      // description. The final release is therefore cut from the expected text, leaving X.
      if (operation == "SafeArrayDestroyData") {
        const size_t at = expected.find("; rec.Release");
        if (at != std::string::npos) expected.erase(at);
      }
      EXPECT_EQ(calls, expected);
    }
    // Give back what stayed allocated.
    const bool element_kept = elements.find("not freed") != std::string::npos;
    if (element_kept && element != nullptr) SysFreeString(element);
    if (element_kept && variant_string != nullptr) SysFreeString(variant_string);
    // Returns the reference added for the variant, which the array did not release.
    if (element_kept && variants != nullptr) object.Release();
    // Comes after the elements, whose pointers were read earlier, and matches the CoTaskMemAlloc
    // used for the hand-made arrays.
    if (data_block == "not freed" && !vector) CoTaskMemFree(data);
    if (operation == "SafeArrayDestroyData") {
      EXPECT_EQ(psa->pvData == nullptr ? "null" : "set", pvdata_after);
      // For borrowed data the pointer is still set, although the block was freed just above. It is
      // cleared so that removing the descriptor cannot reach that block.
      psa->pvData = nullptr;
      SafeArrayDestroyDescriptor(psa);
    }
  }
}

// Resizing changes the descriptor's first entry (the last bound the caller
// passed, the slowest in memory): whole slices come or go at the end.
TEST(SafeArrayRedim, AddsAndRemovesSlicesOfTheSlowestDimension) {
  const SAFEARRAYBOUND bounds[2] = {{2, 0}, {3, 1}};  // rgIndices[0] in 0..1, rgIndices[1] in 1..3
  ArrayPtr psa(SafeArrayCreate(VT_BSTR, 2, bounds));
  for (LONG j = 1; j <= 3; ++j)
    for (LONG i = 0; i <= 1; ++i) {
      const LONG at[2] = {i, j};
      // The text encodes the indices: i = 1 and j = 2 give "b2", so a misplaced element can be
      // recognised.
      const std::u16string text = {char16_t(u'a' + i), char16_t(u'0' + j)};
      BSTR value = SysAllocString(text.c_str());
      ASSERT_EQ(SafeArrayPutElement(psa.get(), at, value), S_OK);
      SysFreeString(value);
    }
  const SAFEARRAYBOUND fewer{2, 1};
  ASSERT_EQ(SafeArrayRedim(psa.get(), &fewer), S_OK);  // the strings of slice 3 are freed
  // Dimensions are numbered from 1 in the order passed to SafeArrayCreate, so 2 is the resized
  // one. Its upper bound is 1 + 2 - 1 = 2.
  LONG upper = 0;
  EXPECT_EQ(SafeArrayGetUBound(psa.get(), 2, &upper), S_OK);
  EXPECT_EQ(upper, 2);
  const LONG gone[2] = {0, 3};
  BSTR out = nullptr;
  EXPECT_EQ(SafeArrayGetElement(psa.get(), gone, &out), DISP_E_BADINDEX);
  // Indices 1 to 4 again include 3, whose strings went with the smaller size. The new slices must
  // hold null and not the old pointers.
  const SAFEARRAYBOUND more{4, 1};
  ASSERT_EQ(SafeArrayRedim(psa.get(), &more), S_OK);
  // The first index varies fastest, so {1, 2} is element (2 - 1) * 2 + 1 = 3 in memory at either
  // size. Resizing the slowest dimension therefore moves no kept element relative to the start.
  const LONG kept[2] = {1, 2}, fresh[2] = {1, 4};
  ASSERT_EQ(SafeArrayGetElement(psa.get(), kept, &out), S_OK);
  EXPECT_EQ(std::u16string(out), u"b2");
  SysFreeString(out);
  ASSERT_EQ(SafeArrayGetElement(psa.get(), fresh, &out), S_OK);
  EXPECT_EQ(out, nullptr);
}

TEST(SafeArrayRedim, RefusesWhatCannotBeResized) {
  const SAFEARRAYBOUND bound{2, 0};
  // Vectors are fixed in size, so even a resize to the same bound is refused.
  ArrayPtr fixed(SafeArrayCreateVector(VT_I4, 0, 2));
  EXPECT_EQ(SafeArrayRedim(fixed.get(), &bound), E_INVALIDARG);
  ArrayPtr locked(SafeArrayCreate(VT_I4, 1, &bound));
  SafeArrayLock(locked.get());
  // Resizing may move the data, and a lock promises that pointers to it stay valid.
  EXPECT_EQ(SafeArrayRedim(locked.get(), &bound), DISP_E_ARRAYISLOCKED);
  // The lock has to go before the next call, which would otherwise report the lock and not the
  // size.
  SafeArrayUnlock(locked.get());
  // 4294967295 elements of 4 bytes are 17179869180 bytes, more than 32 bits can count. The size
  // must not wrap round to a small block.
  const SAFEARRAYBOUND huge{0xFFFFFFFFu, 0};
  EXPECT_EQ(SafeArrayRedim(locked.get(), &huge), E_OUTOFMEMORY);
  EXPECT_EQ(locked->rgsabound[0].cElements, 2u);  // unchanged by the failure
  EXPECT_EQ(SafeArrayRedim(nullptr, &bound), E_INVALIDARG);
  EXPECT_EQ(SafeArrayRedim(locked.get(), nullptr), E_INVALIDARG);
}

// A copy has all the elements or none: a variant element that cannot be
// copied fails the whole copy, and a variant holding the array stays empty.
TEST(SafeArrayCopy, AnElementThatCannotBeCopiedFailsTheCopy) {
  ArrayPtr psa(SafeArrayCreateVector(VT_VARIANT, 0, 3));
  VARIANT* e = static_cast<VARIANT*>(psa->pvData);
  e[0].vt = VT_BSTR;
  e[0].bstrVal = SysAllocString(u"kept");  // copied, then freed again: the sanitizer checks
  e[1].vt = VT_BSTR;
  e[1].bstrVal = SysAllocString(u"also");
  // The bad element comes last, so two strings have already been copied when the failure occurs
  // and must be given back.
  e[2].vt = 15;
  VARIANT holder{};
  holder.vt = VT_ARRAY | VT_VARIANT;
  // The variant borrows the array and is never cleared; psa remains the owner.
  holder.parray = psa.get();
  VARIANT copy{};
  EXPECT_EQ(VariantCopy(&copy, &holder), DISP_E_BADVARTYPE);
  EXPECT_EQ(copy.vt, VT_EMPTY);
  // Gives the array an element it can clear when psa destroys it.
  e[2].vt = VT_EMPTY;
}

}  // namespace

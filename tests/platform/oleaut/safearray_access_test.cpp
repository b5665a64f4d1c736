/*
 * Replays recorded results for the bounds, indexing, locking and element access of SAFEARRAYs. The
 * bounds and index tests build an array for each row, while the lock and put tests carry one array
 * from row to row, so there the order of the table matters. ArrayPtr owns the array, and a step
 * that destroys it successfully must also release the pointer, or the array would be destroyed
 * twice. Text in a row selects the step to run, and a step with no matching branch in the lock,
 * put and get tests is reported as a failure. Where the reference would fault, the row is skipped
 * or E_INVALIDARG is expected instead.
 */
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "oleaut_test_support.h"
#include "quvutils/platform/oleaut.h"
#include "safearray_test_support.h"

namespace {

using QuvTest::ArrayNamed;
using QuvTest::ArrayPtr;
using QuvTest::BytesHex;
using QuvTest::CountedObject;
using QuvTest::FilledVariant;
using QuvTest::HexOf;
using QuvTest::IndicesNamed;
using QuvTest::OleAutTable;
using Row = QuvTest::ReferenceTable::Row;

// Marks an output that a call did not write. A bound or element that really had this value would
// be reported as "(unchanged)", so the tables must not use it.
constexpr LONG kUntouched = 0x5A5A5A5A;

std::string Untouched(LONG value, const std::string& text) { return value == kUntouched ? "(unchanged)" : text; }

TEST(SafeArrayBounds, ReplayTheReferenceTable) {
  for (const Row& row : OleAutTable("SafeArray-bounds")) {
    const std::string& name = row["array"];
    SCOPED_TRACE(name + " nDim " + row["nDim"]);
    const UINT dim = row.Number("nDim");
    // These rows pass a null output pointer. The name describes the call and not an array, so a
    // one-element vector serves as the argument.
    if (name.find("NULL)") != std::string::npos) {
      ArrayPtr psa(SafeArrayCreateVector(VT_I4, 0, 1));
      EXPECT_EQ(std::to_string(SafeArrayGetDim(psa.get())), row["SafeArrayGetDim"]);
      if (name.rfind("SafeArrayGetLBound", 0) == 0) {
        EXPECT_EQ(HexOf(SafeArrayGetLBound(psa.get(), dim, nullptr)), row["GetLBound"]);
      } else {
        EXPECT_EQ(HexOf(SafeArrayGetUBound(psa.get(), dim, nullptr)), row["GetUBound"]);
      }
      continue;
    }
    ArrayPtr psa(ArrayNamed(name));
    EXPECT_EQ(std::to_string(SafeArrayGetDim(psa.get())), row["SafeArrayGetDim"]);
    LONG lower = kUntouched, upper = kUntouched;
    EXPECT_EQ(HexOf(SafeArrayGetLBound(psa.get(), dim, &lower)), row["GetLBound"]);
    EXPECT_EQ(HexOf(SafeArrayGetUBound(psa.get(), dim, &upper)), row["GetUBound"]);
    // For a null array the results and the dimension count are compared, but not the bounds.
    if (psa) {
      EXPECT_EQ(Untouched(lower, std::to_string(lower)), row["lLbound"]);
      EXPECT_EQ(Untouched(upper, std::to_string(upper)), row["lUbound"]);
    }
  }
}

TEST(SafeArrayIndex, ReplaysTheReferenceTable) {
  for (const Row& row : OleAutTable("SafeArray-index")) {
    SCOPED_TRACE(row["array"] + " " + row["rgIndices"]);
    ArrayPtr psa(ArrayNamed(row["array"]));
    ASSERT_TRUE(psa);
    const std::vector<LONG> indices = IndicesNamed(row["rgIndices"]);
    // The functions read cDims indices through a bare pointer, so a list of another length must
    // stop the test before the calls.
    ASSERT_EQ(indices.size(), psa->cDims);
    LONG value = std::stol(row["value"]);
    // The put comes before the get, so value_read shows a round trip when the index is valid and
    // the marker when the get is refused without writing.
    EXPECT_EQ(HexOf(SafeArrayPutElement(psa.get(), indices.data(), &value)), row["PutElement"]);
    LONG read = kUntouched;
    EXPECT_EQ(HexOf(SafeArrayGetElement(psa.get(), indices.data(), &read)), row["GetElement"]);
    EXPECT_EQ(Untouched(read, std::to_string(read)), row["value_read"]);
    // Stays null unless the call supplies an address, and null becomes an empty element number
    // below.
    void* element = nullptr;
    EXPECT_EQ(HexOf(SafeArrayPtrOfIndex(psa.get(), indices.data(), &element)), row["PtrOfIndex"]);
    // The byte distance from the start of the data, divided by the 4 bytes of a LONG, is the
    // element's place in memory: an address 20 bytes in is element 5.
    const std::string number =
        element == nullptr ? "" : std::to_string((static_cast<char*>(element) - static_cast<char*>(psa->pvData)) / 4);
    EXPECT_EQ(number, row["element_number_in_memory"]);
  }
}

// Steps of one scenario run on one array, in order.
TEST(SafeArrayLocks, ReplayTheReferenceTable) {
  // Lives across rows: a create step replaces the array, and the following steps act on whatever
  // state the earlier ones left.
  ArrayPtr psa;
  VARIANT holder = FilledVariant(0, VT_EMPTY);
  for (const Row& row : OleAutTable("SafeArray-locks")) {
    const std::string& call = row["call"];
    SCOPED_TRACE(row["scenario"] + " / " + call);
    HRESULT hr = S_OK;
    std::string result;
    const LONG first[1] = {0};
    // A non-null marker, so that the access steps can tell an output set to null from one not
    // written.
    void* data = reinterpret_cast<void*>(0x1);
    if (call == "SafeArrayCreate") {
      // Replacing the pointer ends the previous scenario's array. The result text stays empty and
      // is still compared with the row.
      psa.reset(SafeArrayCreateVector(VT_I4, 0, 2));
    } else if (call == "SafeArrayLock x 65534") {
      psa.reset(SafeArrayCreateVector(VT_I4, 0, 2));
      // The assertion ends the test at the first refused lock, so the following rows can count on
      // exactly 65534 locks being held.
      for (int i = 0; i < 65534; ++i) ASSERT_EQ(SafeArrayLock(psa.get()), S_OK);
    } else if (call == "SafeArrayLock") {
      result = HexOf(SafeArrayLock(psa.get()));
    } else if (call == "SafeArrayUnlock") {
      result = HexOf(SafeArrayUnlock(psa.get()));
    } else if (call == "SafeArrayAccessData") {
      hr = SafeArrayAccessData(psa.get(), &data);
      result = HexOf(hr);
      // A refused access on a real array must set the pointer to null. With a null array, further
      // down, it must be left alone.
      EXPECT_EQ(data, SUCCEEDED(hr) ? psa->pvData : nullptr);
    } else if (call == "SafeArrayUnaccessData") {
      result = HexOf(SafeArrayUnaccessData(psa.get()));
    } else if (call == "SafeArrayPutElement [0]") {
      LONG value = 5;
      result = HexOf(SafeArrayPutElement(psa.get(), first, &value));
    } else if (call == "SafeArrayGetElement [0]") {
      LONG value = 0;
      result = HexOf(SafeArrayGetElement(psa.get(), first, &value));
      // The 5 comes from an earlier put step in the same scenario; the local starts at 0, so a get
      // that wrote nothing would be noticed.
      EXPECT_EQ(value, 5);
    } else if (call == "SafeArrayDestroy") {
      hr = SafeArrayDestroy(psa.get());
      result = HexOf(hr);
      // Ownership is given up only on success. After a refusal, for instance because of a lock,
      // the array still exists and later rows go on using it.
      if (SUCCEEDED(hr)) psa.release();
    } else if (call == "SafeArrayDestroyData") {
      result = HexOf(SafeArrayDestroyData(psa.get()));
    } else if (call == "SafeArrayDestroyDescriptor") {
      result = HexOf(SafeArrayDestroyDescriptor(psa.get()));
    } else if (call == "SafeArrayRedim to 4") {
      // The element count comes first in a SAFEARRAYBOUND and the lower bound second: four
      // elements, indices 0 to 3.
      const SAFEARRAYBOUND bound{4, 0};
      result = HexOf(SafeArrayRedim(psa.get(), &bound));
    } else if (call == "SafeArrayCopy") {
      SAFEARRAY* copy = nullptr;
      result = HexOf(SafeArrayCopy(psa.get(), &copy));
      // Locks belong to one descriptor, so the copy starts with none even if the source is locked.
      EXPECT_EQ(copy->cLocks, 0u);
      SafeArrayDestroy(copy);
    } else if (call.rfind("VariantClear", 0) == 0) {
      holder.vt = VT_ARRAY | VT_I4;
      // The variant borrows the array that psa still owns. Its type must read VT_EMPTY afterwards,
      // whatever result the row records.
      holder.parray = psa.get();
      result = HexOf(VariantClear(&holder));
      EXPECT_EQ(holder.vt, VT_EMPTY);
    } else if (call == "SafeArrayLock(NULL)") {
      result = HexOf(SafeArrayLock(nullptr));
    } else if (call == "SafeArrayUnlock(NULL)") {
      result = HexOf(SafeArrayUnlock(nullptr));
    } else if (call == "SafeArrayAccessData(NULL, &p)") {
      result = HexOf(SafeArrayAccessData(nullptr, &data));
      // Without an array the call returns before touching the output, so the marker survives.
      EXPECT_EQ(data, reinterpret_cast<void*>(0x1));
    } else if (call == "SafeArrayAccessData(array, NULL)") {
      psa.reset(SafeArrayCreateVector(VT_I4, 0, 2));
      result = HexOf(SafeArrayAccessData(psa.get(), nullptr));
    } else if (call == "SafeArrayUnaccessData(NULL)") {
      result = HexOf(SafeArrayUnaccessData(nullptr));
    } else if (call == "SafeArrayDestroy(NULL)") {
      result = HexOf(SafeArrayDestroy(nullptr));
    } else if (call == "SafeArrayDestroyData(NULL)") {
      result = HexOf(SafeArrayDestroyData(nullptr));
    } else if (call == "SafeArrayDestroyDescriptor(NULL)") {
      result = HexOf(SafeArrayDestroyDescriptor(nullptr));
    } else if (call == "SafeArrayCopy(NULL, &out)") {
      SAFEARRAY* out = reinterpret_cast<SAFEARRAY*>(0x1);
      result = HexOf(SafeArrayCopy(nullptr, &out));
      // Unlike the access call above, a copy without a source does clear its output.
      EXPECT_EQ(out, nullptr);
    } else if (call == "SafeArrayAllocData(NULL)") {
      result = HexOf(SafeArrayAllocData(nullptr));
    } else if (call == "SafeArrayAllocDescriptor(1, NULL)") {
      result = HexOf(SafeArrayAllocDescriptor(1, nullptr));
    } else if (call == "SafeArrayCreate(VT_I4, 0 dims)") {
      const SAFEARRAYBOUND bound{1, 0};
      // SafeArrayCreate returns a pointer and no HRESULT, so the outcome is turned into the words
      // the table uses.
      result = SafeArrayCreate(VT_I4, 0, &bound) == nullptr ? "NULL" : "array";
    } else if (call == "SafeArrayCreate(VT_I4, 1, NULL)") {
      result = SafeArrayCreate(VT_I4, 1, nullptr) == nullptr ? "NULL" : "array";
    } else {
      ADD_FAILURE() << "no way to run this step";
      continue;
    }
    EXPECT_EQ(result, row["result"]);
    // An empty column means that no lock count was recorded, for example after a step that leaves
    // no array.
    if (!row["cLocks_after"].empty()) {
      ASSERT_TRUE(psa);
      EXPECT_EQ(std::to_string(psa->cLocks), row["cLocks_after"]);
    }
  }
}

TEST(SafeArrayLocks, CountCorrectlyFromManyThreads) {
  // Eight threads make 1000 lock and unlock pairs each, 8000 of either kind. If the counter were
  // changed without atomic steps, lost updates could leave it at a value other than 0.
  ArrayPtr psa(SafeArrayCreateVector(VT_I4, 0, 1));
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        // An assertion inside the lambda returns from the lambda, so a failure ends that one
        // thread and the joins below still complete.
        ASSERT_EQ(SafeArrayLock(psa.get()), S_OK);
        ASSERT_EQ(SafeArrayUnlock(psa.get()), S_OK);
      }
    });
  // The count is read directly from the descriptor, which needs the threads to have finished.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(psa->cLocks, 0u);
}

// Arrays named in the element tables: a vector of two elements of the type,
// made by SafeArrayCreate or by hand with the given features and size.
ArrayPtr ElementArray(const std::string& name) {
  // The groups are the way of creation, the type, the features and the element size.
  // "SafeArrayCreate VT_I4 fFeatures 0x0080, cbElements 4" gives VT_I4, 128 and 4. A name that
  // does not fit yields a null pointer, which the caller's assertion reports.
  static const std::regex spec(R"((SafeArrayCreate|manual(?: without features)?) (VT_\w+) .*fFeatures (0x[0-9A-F]+), cbElements (\d+))");
  std::smatch m;
  if (!std::regex_search(name, m, spec)) return nullptr;
  static const std::map<std::string, VARTYPE> types = {{"VT_BSTR", VT_BSTR}, {"VT_VARIANT", VT_VARIANT}, {"VT_UNKNOWN", VT_UNKNOWN},
                                                       {"VT_I4", VT_I4},     {"VT_BOOL", VT_BOOL},       {"VT_I1", VT_I1},
                                                       {"VT_R8", VT_R8},     {"VT_DECIMAL", VT_DECIMAL}};
  // at() throws for a type that is not listed, so a new type in the table needs an entry here.
  const VARTYPE vt = types.at(m[2]);
  if (m[1] == "SafeArrayCreate") {
    const SAFEARRAYBOUND bound{2, 0};
    ArrayPtr psa(SafeArrayCreate(vt, 1, &bound));
    // Here the features and size are the layer's own choice and are compared with the name; in the
    // manual case below they are taken from it.
    EXPECT_EQ(psa->fFeatures, std::stoul(m[3], nullptr, 16));
    EXPECT_EQ(psa->cbElements, std::stoul(m[4]));
    return psa;
  }
  SAFEARRAY* psa = nullptr;
  SafeArrayAllocDescriptor(1, &psa);
  // Bound, features and element size must be in place before SafeArrayAllocData, which works out
  // the size of the data from the descriptor.
  psa->rgsabound[0] = {2, 0};
  psa->fFeatures = static_cast<USHORT>(std::stoul(m[3], nullptr, 16));
  psa->cbElements = static_cast<ULONG>(std::stoul(m[4]));
  SafeArrayAllocData(psa);
  return ArrayPtr(psa);
}

// Each array's rows run in order on the same array; "SafeArrayDestroy"
// ends it.
TEST(SafeArrayPutElement, ReplaysTheReferenceTable) {
  ArrayPtr psa;
  std::string current;
  CountedObject object;
  // Remembers the string of the last VT_BSTR variant. An array without ownership features stores
  // just the pointer to it, so the test has to free the string itself once the slot is
  // overwritten.
  BSTR stored_bstr = nullptr;
  for (const Row& row : OleAutTable("SafeArrayPutElement")) {
    const std::string& element = row["element"];
    SCOPED_TRACE(row["array"] + " / " + element);
    if (row["array"] != current) {
      current = row["array"];
      psa = ElementArray(current);
      ASSERT_TRUE(psa);
    }
    if (row["result"] == "not run") continue;  // the reference would read through a null pointer
    // Without one of these features the array treats its elements as mere bytes: it copies no
    // strings, adds no references and clears nothing.
    const bool plain = (psa->fFeatures & (FADF_BSTR | FADF_VARIANT | FADF_UNKNOWN)) == 0;
    // The arrays have indices 0 and 1, so index 2 is the first one out of range. The other rows
    // use index 1.
    const LONG index[1] = {element.find("index 2") != std::string::npos ? 2 : 1};
    // The address of element 1, one element size past the start, computed without the functions
    // under test.
    void* slot = static_cast<char*>(psa->pvData) + psa->cbElements;
    HRESULT hr = S_OK;
    std::string stored;
    if (element == "SafeArrayDestroy") {
      if (plain && current.find("VT_BSTR") != std::string::npos) std::memset(slot, 0, psa->cbElements);
      // An array without FADF_VARIANT does not clear its elements when destroyed, so the test
      // clears the slot's variant itself.
      if (plain && current.find("VT_VARIANT") != std::string::npos) VariantClear(static_cast<VARIANT*>(slot));
      hr = SafeArrayDestroy(psa.release());
    } else if (element.rfind("BSTR", 0) == 0 || element == "null BSTR") {
      BSTR text = element == "null BSTR" ? nullptr : SysAllocString(u"abc");
      // The BSTR itself is passed, not its address. A BSTR array copies the string; a plain one
      // reads cbElements bytes from where the pointer leads, so with 8 bytes "abc" is stored as
      // its three UTF-16 units and the terminator, 6100620063000000.
      hr = SafeArrayPutElement(psa.get(), index, text);
      if (SUCCEEDED(hr) && !plain) {
        const BSTR in_slot = *static_cast<BSTR*>(slot);
        // This holds for the null BSTR as well: the slot receives a string of length 0, not a null
        // pointer.
        EXPECT_NE(in_slot, nullptr);
        EXPECT_NE(in_slot, text);
        stored = "copy, length " + std::to_string(SysStringLen(in_slot));
      } else if (SUCCEEDED(hr)) {
        stored = "slot bytes " + BytesHex(slot, psa->cbElements);
      }
      SysFreeString(text);
    } else if (element.rfind("VARIANT ", 0) == 0) {
      VARIANT v = FilledVariant(0, VT_EMPTY);
      LONG target = 0;
      if (element == "VARIANT VT_BSTR xy") {
        v.vt = VT_BSTR;
        v.bstrVal = stored_bstr = SysAllocString(u"xy");
      } else if (element == "VARIANT VT_I4 7") {
        v.vt = VT_I4;
        v.lVal = 7;
      } else {
        v.vt = VT_BYREF | VT_I4;
        v.plVal = &target;
      }
      hr = SafeArrayPutElement(psa.get(), index, &v);
      const VARIANT& in_slot = *static_cast<VARIANT*>(slot);
      if (in_slot.vt == VT_BSTR) {
        // Equal pointers mean that the variant was copied as bytes; a VARIANT array must hold a
        // string of its own.
        const bool same = in_slot.bstrVal == v.bstrVal;
        stored = std::string(plain ? "slot " : "") + "vt 8, bstr " + (same ? "same pointer" : "copy");
      } else if (in_slot.vt == VT_I4) {
        stored = "vt 3, value " + std::to_string(in_slot.lVal);
      } else {
        // "0x" with four digits and the terminator takes 7 characters. VT_BYREF | VT_I4 gives
        // 0x4003.
        char vt[8];
        std::snprintf(vt, sizeof vt, "0x%04X", in_slot.vt);
        stored = std::string("vt ") + vt;
      }
      // If a plain slot now shares the string, clearing v would leave the slot with a freed
      // pointer, so v is left alone. In the other cases v is the test's to clear.
      if (in_slot.vt != VT_BSTR || !plain) VariantClear(&v);
      if (plain && in_slot.vt != VT_BSTR) {
        // The plain copy that shared the string has just been overwritten.
        SysFreeString(stored_bstr);
        stored_bstr = nullptr;
      }
    } else if (element == "IUnknown (refs 1 before)") {
      // An array with FADF_UNKNOWN stores this pointer and adds a reference. A plain array takes
      // the same argument as the address of its source bytes, so it stores the start of the object
      // and the count does not change.
      hr = SafeArrayPutElement(psa.get(), index, static_cast<IUnknown*>(&object));
      if (plain) {
        stored = "the object's first 8 bytes (its vtable pointer), refs " + std::to_string(object.refs()) + " after";
        EXPECT_EQ(std::memcmp(slot, static_cast<const void*>(&object), 8), 0);  // its vtable pointer
        // Removes the copied vtable pointer, so that no later row finds it in the slot.
        std::memset(slot, 0, 8);
      } else {
        EXPECT_EQ(*static_cast<IUnknown**>(slot), &object);
        stored = "same pointer, refs " + std::to_string(object.refs()) + " after";
      }
    } else if (element == "null IUnknown over it") {
      // Storing null over an object must also drop the array's reference, which shows in the
      // count.
      hr = SafeArrayPutElement(psa.get(), index, nullptr);
      stored = std::string("slot ") + (*static_cast<IUnknown**>(slot) == nullptr ? "null" : "set") + ", object refs " +
               std::to_string(object.refs());
    } else {
      // Plain values, stored from their address.
      alignas(16) unsigned char value[16] = {};
      if (element == "LONG 0x11223344") {
        const LONG v = 0x11223344;
        std::memcpy(value, &v, 4);
      } else if (element == "VARIANT_BOOL stored 1") {
        // 1 is neither VARIANT_TRUE, which is -1, nor VARIANT_FALSE, so the slot's bytes show
        // whether the value is stored as given.
        value[0] = 1;
      } else if (element == "CHAR -2") {
        // -2 in one byte of two's complement: 256 - 2 = 254 = 0xFE.
        value[0] = 0xFE;
      } else if (element == "double 1.5") {
        const double v = 1.5;
        std::memcpy(value, &v, 8);
      } else if (element == "DECIMAL 1.5") {
        DECIMAL d{};
        // A DECIMAL is its integer divided by ten to the power of its scale: 15 / 10 = 1.5.
        d.scale = 1;
        d.Lo64 = 15;
        std::memcpy(value, &d, sizeof d);
      } else {
        ADD_FAILURE() << "no way to store this element";
      }
      hr = SafeArrayPutElement(psa.get(), index, value);
      stored = "slot bytes " + BytesHex(slot, psa->cbElements);
    }
    EXPECT_EQ(HexOf(hr), row["result"]);
    EXPECT_EQ(stored, row["stored"]);
  }
}

TEST(SafeArrayGetElement, ReplaysTheReferenceTable) {
  // Shared by the rows, so a row that uses it must bring its count back to where it was.
  CountedObject object;
  for (const Row& row : OleAutTable("SafeArrayGetElement")) {
    const std::string& call = row["call"];
    SCOPED_TRACE(call);
    const LONG first[1] = {0};
    VARIANT v = FilledVariant(0, VT_EMPTY);
    HRESULT hr = S_OK;
    std::string detail;
    // The array returned here lives to the end of the full expression, so passing
    // vector(...).get() straight to a call keeps it valid while the call runs.
    const auto vector = [](VARTYPE vt) { return ArrayPtr(SafeArrayCreateVector(vt, 0, 1)); };
    if (call == "SafeArrayPutElement(NULL, [0], &v)") {
      hr = SafeArrayPutElement(nullptr, first, &v);
    } else if (call == "SafeArrayGetElement(NULL, [0], &v)") {
      hr = SafeArrayGetElement(nullptr, first, &v);
    } else if (call == "SafeArrayPutElement(VT_I4 array, NULL, &v)") {
      hr = SafeArrayPutElement(vector(VT_I4).get(), nullptr, &v);
    } else if (call == "SafeArrayGetElement(VT_I4 array, NULL, &v)") {
      hr = SafeArrayGetElement(vector(VT_I4).get(), nullptr, &v);
    } else if (call == "SafeArrayPutElement(VT_I4 array, [0], NULL)" ||
               call == "SafeArrayPutElement(VT_VARIANT array, [0], NULL)") {
      // The reference reads through the null pointer; the layer refuses.
      const VARTYPE vt = call.find("VT_I4") != std::string::npos ? VT_I4 : VT_VARIANT;
      EXPECT_EQ(SafeArrayPutElement(vector(vt).get(), first, nullptr), E_INVALIDARG);
      continue;
    } else if (call == "SafeArrayGetElement(VT_I4 array, [0], NULL)") {
      hr = SafeArrayGetElement(vector(VT_I4).get(), first, nullptr);
    } else if (call == "SafeArrayPtrOfIndex(VT_I4 array, NULL, &p)") {
      void* p = nullptr;
      hr = SafeArrayPtrOfIndex(vector(VT_I4).get(), nullptr, &p);
    } else if (call == "SafeArrayPutElement(VT_BSTR array, [0], NULL)") {
      ArrayPtr psa = vector(VT_BSTR);
      hr = SafeArrayPutElement(psa.get(), first, nullptr);
      const BSTR slot = *static_cast<BSTR*>(psa->pvData);
      // As in the put table, a null BSTR becomes an empty string in the slot.
      detail = slot != nullptr && SysStringLen(slot) == 0 ? "slot: empty non-null BSTR" : "slot: other";
    } else if (call == "SafeArrayPutElement(VT_UNKNOWN array, [0], NULL)") {
      ArrayPtr psa = vector(VT_UNKNOWN);
      hr = SafeArrayPutElement(psa.get(), first, nullptr);
      detail = *static_cast<IUnknown**>(psa->pvData) == nullptr ? "slot: null" : "slot: set";
    } else if (call.find("without data") != std::string::npos) {
      // The reference faults; the layer refuses.
      SAFEARRAY* raw = nullptr;
      SafeArrayAllocDescriptorEx(VT_I4, 1, &raw);
      // The descriptor has a type and one element in its bound but no data block, so index 0 is in
      // range and the refusal must come from the null data pointer.
      raw->rgsabound[0] = {1, 0};
      ArrayPtr psa(raw);
      LONG value = 1;
      EXPECT_EQ(call.rfind("SafeArrayPut", 0) == 0 ? SafeArrayPutElement(raw, first, &value)
                                                   : SafeArrayGetElement(raw, first, &value),
                E_INVALIDARG);
      continue;
    } else if (call == "SafeArrayPutElement(VT_VARIANT array, [0], variant of type 15)") {
      ArrayPtr psa = vector(VT_VARIANT);
      // 15 is not a variant type, so this shows what the slot holds after the put meets a variant
      // it cannot copy.
      v.vt = 15;
      hr = SafeArrayPutElement(psa.get(), first, &v);
      detail = "slot vt " + std::to_string(static_cast<VARIANT*>(psa->pvData)->vt);
    } else if (call == "SafeArrayPutElement(VT_VARIANT array, [0], VT_I4 3) over a slot of type 15") {
      ArrayPtr psa = vector(VT_VARIANT);
      static_cast<VARIANT*>(psa->pvData)->vt = 15;
      v.vt = VT_I4;
      v.lVal = 3;
      hr = SafeArrayPutElement(psa.get(), first, &v);
      detail = "slot vt " + std::to_string(static_cast<VARIANT*>(psa->pvData)->vt);
      // The array clears its variants when it is destroyed, so the invalid type is replaced first.
      static_cast<VARIANT*>(psa->pvData)->vt = VT_EMPTY;
    } else if (call == "SafeArrayGetElement(VT_VARIANT array, [0]) of a slot of type 15") {
      ArrayPtr psa = vector(VT_VARIANT);
      static_cast<VARIANT*>(psa->pvData)->vt = 15;
      // Starts from a recognisable pattern instead of VT_EMPTY, so the type reported shows whether
      // the failing get wrote to its output.
      v = FilledVariant(0xAA, 0xAAAA);
      hr = SafeArrayGetElement(psa.get(), first, &v);
      detail = "out vt " + std::to_string(v.vt);
      static_cast<VARIANT*>(psa->pvData)->vt = VT_EMPTY;
    } else if (call == "SafeArrayGetElement(VT_BSTR array, [0]) of a null slot") {
      ArrayPtr psa = vector(VT_BSTR);
      // The marker distinguishes a null written by the get from an output it never touched.
      BSTR out = reinterpret_cast<BSTR>(0x1);
      hr = SafeArrayGetElement(psa.get(), first, &out);
      detail = out == nullptr ? "out null" : "out set";
    } else if (call == "SafeArrayGetElement(VT_VARIANT array, [0]) of VT_BSTR \"g\"") {
      ArrayPtr psa = vector(VT_VARIANT);
      VARIANT* slot = static_cast<VARIANT*>(psa->pvData);
      slot->vt = VT_BSTR;
      slot->bstrVal = SysAllocString(u"g");
      hr = SafeArrayGetElement(psa.get(), first, &v);
      // One UTF-16 unit makes a byte length of 2. The pointers must differ, since v and the array
      // each free their own string.
      detail = "out vt " + std::to_string(v.vt) + ", \"g\" bytelen " + std::to_string(SysStringByteLen(v.bstrVal)) +
               (v.bstrVal != slot->bstrVal ? ", new pointer" : ", same pointer");
      VariantClear(&v);
    } else if (call == "SafeArrayGetElement(VT_BSTR array, [0]) of \"h\"") {
      ArrayPtr psa = vector(VT_BSTR);
      BSTR h = SysAllocString(u"h");
      SafeArrayPutElement(psa.get(), first, h);
      // The put made its own copy, so this string can go before the get.
      SysFreeString(h);
      BSTR out = nullptr;
      hr = SafeArrayGetElement(psa.get(), first, &out);
      detail = "out \"h\" bytelen " + std::to_string(SysStringByteLen(out)) +
               (out != *static_cast<BSTR*>(psa->pvData) ? ", new pointer" : ", same pointer");
      SysFreeString(out);
    } else if (call == "SafeArrayGetElement(VT_UNKNOWN array, [0]) of an object (refs 2)") {
      ArrayPtr psa = vector(VT_UNKNOWN);
      SafeArrayPutElement(psa.get(), first, static_cast<IUnknown*>(&object));
      IUnknown* out = nullptr;
      hr = SafeArrayGetElement(psa.get(), first, &out);
      // The count goes from 1 to 2 with the put and to 3 with the get. Releasing the output and
      // destroying the array at the end of the branch bring it back to 1.
      detail = std::string("out ") + (out == &object ? "same pointer" : "other pointer") + ", refs " +
               std::to_string(object.refs());
      out->Release();
    } else {
      ADD_FAILURE() << "no way to run this call";
      continue;
    }
    EXPECT_EQ(HexOf(hr), row["result"]);
    EXPECT_EQ(detail, row["detail"]);
  }
}

}  // namespace

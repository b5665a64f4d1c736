/*
 * Checks how SAFEARRAYs are created, described and given data by replaying rows of recorded
 * reference tables against the platform layer. The text of a row chooses the call and its
 * arguments; the outcome is then turned into the same text form as the table cell and compared.
 * Further tests with literal shapes cover vector storage, element counts past 32 bits and
 * dimensions without elements. Arrays are held in ArrayPtr, and a test that checks the result of
 * SafeArrayDestroy first takes the pointer out with release(), so that the array is not destroyed
 * twice. In a few places the layer differs from the reference on purpose, and there the expected
 * value is adjusted or replaced in the test.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "oleaut_test_support.h"
#include "quvutils/platform/oleaut.h"
#include "safearray_test_support.h"

namespace {

using QuvTest::ArrayPtr;
using QuvTest::BytesHex;
using QuvTest::BytesMatch;
using QuvTest::HexOf;
using QuvTest::LoggingRecordInfo;
using QuvTest::OleAutTable;
using Row = QuvTest::ReferenceTable::Row;

// The platform documents FADF_FIXEDSIZE on every vector; the reference
// leaves it out. The layer sets it.
constexpr USHORT kVectorFixedSize = FADF_FIXEDSIZE;

// Turns the type name of a table cell into its VARTYPE. The lookup uses at(), so a name that is
// not listed throws instead of silently testing type 0; a table row with a new type needs an entry
// here.
VARTYPE TypeNamed(const std::string& name) {
  static const std::map<std::string, VARTYPE> names = {
      {"VT_EMPTY", VT_EMPTY},     {"VT_NULL", VT_NULL},       {"VT_I2", VT_I2},         {"VT_I4", VT_I4},
      {"VT_R4", VT_R4},           {"VT_R8", VT_R8},           {"VT_CY", VT_CY},         {"VT_DATE", VT_DATE},
      {"VT_BSTR", VT_BSTR},       {"VT_DISPATCH", VT_DISPATCH}, {"VT_ERROR", VT_ERROR}, {"VT_BOOL", VT_BOOL},
      {"VT_VARIANT", VT_VARIANT}, {"VT_UNKNOWN", VT_UNKNOWN}, {"VT_DECIMAL", VT_DECIMAL}, {"15", 15},
      {"VT_I1", VT_I1},           {"VT_UI1", VT_UI1},         {"VT_UI2", VT_UI2},       {"VT_UI4", VT_UI4},
      {"VT_I8", VT_I8},           {"VT_UI8", VT_UI8},         {"VT_INT", VT_INT},       {"VT_UINT", VT_UINT},
      {"VT_VOID", VT_VOID},       {"VT_HRESULT", VT_HRESULT}, {"VT_PTR", VT_PTR},       {"VT_SAFEARRAY", VT_SAFEARRAY},
      {"VT_CARRAY", VT_CARRAY},   {"VT_USERDEFINED", VT_USERDEFINED}, {"VT_LPSTR", VT_LPSTR}, {"VT_LPWSTR", VT_LPWSTR},
      {"VT_RECORD", VT_RECORD},   {"VT_INT_PTR", VT_INT_PTR}, {"VT_UINT_PTR", VT_UINT_PTR}, {"VT_FILETIME", VT_FILETIME},
      {"VT_BLOB", VT_BLOB},       {"VT_CLSID", VT_CLSID}};
  return names.at(name);
}

// "0x", four digits and the terminator take 7 bytes, and a USHORT never needs more than four hex
// digits, so the buffer of 8 is enough. 0x80 becomes "0x0080", the padded form that the string
// comparisons rely on.
std::string Features(USHORT features) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", features);
  return text;
}

// "{count,lower}", built piece by piece (GCC 12 warns falsely about a
// chain of string additions here).
std::string BoundText(const SAFEARRAYBOUND& bound) {
  std::string text = "{";
  text += std::to_string(bound.cElements);
  text += ',';
  text += std::to_string(bound.lLbound);
  text += '}';
  return text;
}

TEST(SafeArrayCreate, ReplaysTheReferenceTable) {
  for (const Row& row : OleAutTable("SafeArrayCreate")) {
    const std::string& name = row["vt"];
    SCOPED_TRACE(name);
    // The cell may carry a note after the type, such as "0 elements" or "2 dims". Only the text
    // before the first space is looked up; without a space, find gives npos and the whole cell is
    // used.
    const VARTYPE vt = TypeNamed(name.substr(0, name.find(' ')));
    SAFEARRAYBOUND bounds[2] = {{3, 0}, {0, 0}};
    UINT dims = 1;
    if (name.find("0 elements") != std::string::npos) bounds[0].cElements = 0;
    if (name.find("2 dims") != std::string::npos) {
      // The two dimensions differ in both count and lower bound, so the bounds text compared below
      // shows in which order rgsabound stores them.
      bounds[0] = {2, 0};
      bounds[1] = {3, 5};
      dims = 2;
    }
    ArrayPtr psa(SafeArrayCreate(vt, dims, bounds));
    EXPECT_EQ(psa ? "array" : "NULL", row["result"]);
    // A refused type has no descriptor, so the remaining columns cannot be compared.
    if (!psa) continue;
    EXPECT_EQ(std::to_string(psa->cDims), row["cDims"]);
    EXPECT_EQ(Features(psa->fFeatures), row["fFeatures"]);
    EXPECT_EQ(std::to_string(psa->cbElements), row["cbElements"]);
    EXPECT_EQ(std::to_string(psa->cLocks), row["cLocks"]);
    EXPECT_EQ(psa->pvData != nullptr ? "set" : "null", row["pvData"]);
    VARTYPE got = 0;
    // The first 10 characters are "0x" and the eight digits of the HRESULT. The type itself is
    // checked on the next line against the one requested.
    EXPECT_EQ(HexOf(SafeArrayGetVartype(psa.get(), &got)), row["SafeArrayGetVartype"].substr(0, 10));
    EXPECT_EQ(got, vt);
    std::string size = std::to_string(SafeArrayGetElemsize(psa.get()));
    // For two dimensions the size column also holds the stored bounds, in the form "size
    // bounds[0]={count,lower} bounds[1]={count,lower}", so the text is extended before the
    // comparison.
    if (dims == 2) {
      size += " bounds[0]=";
      size += BoundText(psa->rgsabound[0]);
      size += " bounds[1]=";
      size += BoundText(psa->rgsabound[1]);
    }
    EXPECT_EQ(size, row["SafeArrayGetElemsize"]);
  }
}

TEST(SafeArrayCreateVector, ReplaysTheReferenceTable) {
  for (const Row& row : OleAutTable("SafeArrayCreateVector")) {
    const std::string& call = row["call"];
    const std::string& args = row["args"];
    SCOPED_TRACE(call + " " + row["vt"] + " " + args);
    const VARTYPE vt = TypeNamed(row["vt"]);
    // A new object for each row starts with an empty call log. It is declared before psa and
    // therefore destroyed after it, so an array that still refers to it at the end of the row can
    // release it.
    LoggingRecordInfo record_info(12);
    const GUID* iid = args.find("IID_IStream") != std::string::npos ? &IID_IStream : nullptr;
    // "no IRecordInfo" contains "IRecordInfo" as well, so the second search is needed to keep
    // those rows from passing one.
    const bool with_record_info = args.find("IRecordInfo") != std::string::npos && args.find("no IRecordInfo") == std::string::npos;
    // The last argument of the Ex functions means an IRecordInfo for records and an IID for
    // interfaces. It stays null when the row names neither.
    void* extra = with_record_info ? static_cast<void*>(&record_info)
                                                               : const_cast<GUID*>(iid);
    ArrayPtr psa;
    if (call == "SafeArrayCreateEx") {
      const SAFEARRAYBOUND bound{2, 0};
      psa.reset(SafeArrayCreateEx(vt, 1, &bound, extra));
    } else {
      LONG lower = 0;
      ULONG count = 0;
      // "lLbound -5, 2 elements": the lower bound, then the count.
      std::sscanf(args.c_str(), "lLbound %i, %i", &lower, reinterpret_cast<int*>(&count));
      // sscanf leaves count at 0 where the text departs from the pattern, so this large count is
      // set by name. At 4 bytes an element it would come to exactly 2^32 bytes, which 32 bits
      // cannot hold.
      if (args.find("0x40000000") != std::string::npos) count = 0x40000000;
      psa.reset(call == "SafeArrayCreateVector" ? SafeArrayCreateVector(vt, lower, count)
                                                : SafeArrayCreateVectorEx(vt, lower, count, extra));
    }
    EXPECT_EQ(psa ? "array" : "NULL", row["result"]);
    if (!psa) continue;
    const bool vector = call != "SafeArrayCreateEx";
    EXPECT_EQ(std::to_string(psa->cDims), row["cDims"]);
    // The flag is added to the expected value rather than masked out of the actual one, so a
    // vector without it fails. Arrays from SafeArrayCreateEx are compared with the table value as
    // it is.
    EXPECT_EQ(Features(psa->fFeatures),
              Features(static_cast<USHORT>(std::stoul(row["fFeatures"], nullptr, 16) | (vector ? kVectorFixedSize : 0))));
    EXPECT_EQ(std::to_string(psa->cbElements), row["cbElements"]);
    EXPECT_EQ(std::to_string(psa->cLocks), row["cLocks"]);
    // A vector keeps its data in the same block as its descriptor, and sizeof(SAFEARRAY) with one
    // bound is 32 on a 64-bit target. Any other data pointer counts as "separate".
    EXPECT_EQ(psa->pvData == reinterpret_cast<char*>(psa.get()) + sizeof(SAFEARRAY) ? "descriptor+32" : "separate",
              row["pvData"]);
    EXPECT_EQ(BoundText(psa->rgsabound[0]), row["bound0_{cElements,lLbound}"]);
    VARTYPE got = 0;
    EXPECT_EQ(HexOf(SafeArrayGetVartype(psa.get(), &got)) + " " + row["vt"], row["SafeArrayGetVartype"]);
    EXPECT_EQ(got, vt);
    EXPECT_EQ(std::to_string(SafeArrayGetElemsize(psa.get())), row["SafeArrayGetElemsize"]);
    if (vt == VT_RECORD) {
      // Creation asks for the record size once and takes one reference. The exact string also
      // fixes the order of the two calls.
      EXPECT_EQ(record_info.TakeCalls(), "rec.GetSize; rec.AddRef");
      IRecordInfo* kept = nullptr;
      EXPECT_EQ(SafeArrayGetRecordInfo(psa.get(), &kept), S_OK);
      EXPECT_EQ(kept, &record_info);
      // SafeArrayGetRecordInfo hands out a reference of its own, which has to be given back for
      // the final count to come out at 1.
      kept->Release();
      // Empties the log of the calls made by the lookup and the release above, so that the next
      // check sees just what SafeArrayDestroy does.
      record_info.TakeCalls();
      ASSERT_EQ(SafeArrayDestroy(psa.release()), S_OK);
      // Each record cleared, the description released.
      EXPECT_EQ(record_info.TakeCalls(), "rec.RecordClear; rec.RecordClear; rec.Release");
      // Back to the single reference the object started with: the array's AddRef at creation has
      // been matched by its Release.
      EXPECT_EQ(record_info.refs(), 1u);
    } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
      GUID kept;
      ASSERT_EQ(SafeArrayGetIID(psa.get(), &kept), S_OK);
      // Without an IID from the row, the array reports the default one for its type: IID_IDispatch
      // for VT_DISPATCH and IID_IUnknown for VT_UNKNOWN.
      EXPECT_EQ(kept, iid != nullptr ? *iid : vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown);
    }
  }
}

TEST(SafeArrayCreateVector, DataOfEveryElementIsWithinTheBlock) {
  ArrayPtr psa(SafeArrayCreateVector(VT_VARIANT, -3, 5));
  // The sanitizer checks that all five slots belong to the block.
  std::memset(psa->pvData, 0, 5 * sizeof(VARIANT));
  // With lower bound -3 and 5 elements the valid indices run from -3 to 1, so index 1 addresses
  // the fifth and last slot. The zeroed slots read as VT_EMPTY, so the put finds no old value to
  // free.
  const LONG last[1] = {1};
  VARIANT v{};
  v.vt = VT_I4;
  EXPECT_EQ(SafeArrayPutElement(psa.get(), last, &v), S_OK);
  const SAFEARRAYBOUND bigger{6, 0};
  EXPECT_EQ(SafeArrayRedim(psa.get(), &bigger), E_INVALIDARG);  // a vector is fixed in size
}

TEST(SafeArrayElementSize, ReplaysTheReferenceTable) {
  for (const Row& row : OleAutTable("ElementSize")) {
    SCOPED_TRACE(row["vt"]);
    // The type is taken as a number here, so rows can also try values that TypeNamed has no name
    // for.
    const VARTYPE vt = static_cast<VARTYPE>(row.Number("vt_number"));
    const SAFEARRAYBOUND bound{1, 0};
    ArrayPtr created(SafeArrayCreate(vt, 1, &bound));
    ArrayPtr vector(SafeArrayCreateVector(vt, 0, 1));
    EXPECT_EQ(created ? std::to_string(created->cbElements) : "NULL", row["SafeArrayCreate_cbElements"]);
    EXPECT_EQ(vector ? std::to_string(vector->cbElements) : "NULL", row["SafeArrayCreateVector_cbElements"]);
    SAFEARRAY* raw = nullptr;
    EXPECT_EQ(HexOf(SafeArrayAllocDescriptorEx(vt, 1, &raw)), row["SafeArrayAllocDescriptorEx_result"]);
    // Rows are expected to yield a descriptor here even where the two create functions give NULL,
    // since raw is read on the next line without a check. The owner frees a descriptor that never
    // got any data.
    ArrayPtr described(raw);
    EXPECT_EQ(std::to_string(raw->cbElements), row["SafeArrayAllocDescriptorEx_cbElements"]);
  }
}

// The 16 bytes in front of the descriptor belong to the same allocation and hold the IID, the
// record description pointer or the type, depending on the features. The pointer must therefore
// come from one of the SafeArray allocation functions.
std::string HiddenHex(SAFEARRAY* psa) { return BytesHex(reinterpret_cast<char*>(psa) - 16, 16); }

TEST(SafeArrayLayout, ReplaysTheReferenceTable) {
  for (const Row& row : OleAutTable("SafeArray-layout")) {
    const std::string& name = row["case"];
    SCOPED_TRACE(name);
    LoggingRecordInfo record_info(12);
    ArrayPtr psa;
    std::string hidden = row["hidden_16_bytes_before_hex"];
    // The longer names are tested first because "SafeArrayCreate" is a prefix of them all. With
    // the order changed, a vector row would end up in the plain SafeArrayCreate branch.
    if (name.rfind("SafeArrayCreateEx", 0) == 0) {
      const SAFEARRAYBOUND bound{2, 0};
      psa.reset(SafeArrayCreateEx(VT_RECORD, 1, &bound, &record_info));
      IRecordInfo* info = &record_info;
      const std::string pointer = BytesHex(&info, sizeof info);
      // The address differs from run to run, so the table holds a 21-character placeholder, which
      // is replaced by the bytes of this run's pointer. If the placeholder is absent, replace
      // throws.
      hidden.replace(hidden.find("<IRecordInfo pointer>"), 21, pointer);
    } else if (name.rfind("SafeArrayCreateVectorEx", 0) == 0) {
      psa.reset(SafeArrayCreateVectorEx(VT_UNKNOWN, 0, 1, const_cast<GUID*>(&IID_IStream)));
    } else if (name.rfind("SafeArrayCreateVector", 0) == 0) {
      psa.reset(SafeArrayCreateVector(VT_I4, 7, 3));
    } else if (name.rfind("SafeArrayCreate", 0) == 0) {
      const std::vector<SAFEARRAYBOUND> bounds = QuvTest::BoundsNamed(name);
      // 16 is the length of "SafeArrayCreate(", so the text from there to the comma is the type:
      // "SafeArrayCreate(VT_I4, ..." gives "VT_I4". The 27 and 25 in the branches below skip their
      // own prefixes in the same way.
      const std::string type = name.substr(16, name.find(',') - 16);
      psa.reset(SafeArrayCreate(TypeNamed(type), static_cast<UINT>(bounds.size()), bounds.data()));
    } else if (name.rfind("SafeArrayAllocDescriptorEx", 0) == 0) {
      const std::string type = name.substr(27, name.find(',') - 27);
      SAFEARRAY* raw = nullptr;
      ASSERT_EQ(SafeArrayAllocDescriptorEx(TypeNamed(type), 1, &raw), S_OK);
      psa.reset(raw);
    } else {
      SAFEARRAY* raw = nullptr;
      ASSERT_EQ(SafeArrayAllocDescriptor(static_cast<UINT>(std::stoul(name.substr(25))), &raw), S_OK);
      psa.reset(raw);
    }
    ASSERT_TRUE(psa);
    EXPECT_EQ(HiddenHex(psa.get()), hidden);
    EXPECT_EQ(BytesHex(&psa->cDims, 2), row["cDims_hex"]);
    USHORT features = psa->fFeatures;
    // The prefix matches SafeArrayCreateVectorEx too. The flag is checked first and then removed
    // from a local copy, so the remaining bits can be compared with the table byte for byte.
    if (name.rfind("SafeArrayCreateVector", 0) == 0) {
      EXPECT_NE(features & kVectorFixedSize, 0);
      features &= ~kVectorFixedSize;
    }
    EXPECT_EQ(BytesHex(&features, 2), row["fFeatures_hex"]);
    EXPECT_EQ(BytesHex(&psa->cbElements, 4), row["cbElements_hex"]);
    EXPECT_EQ(BytesHex(&psa->cLocks, 4), row["cLocks_hex"]);
    // cLocks ends at offset 12 and the 8-byte pvData starts at 16, so these four bytes are
    // padding. They have no field name and are reached by offset.
    EXPECT_EQ(BytesHex(reinterpret_cast<char*>(psa.get()) + 12, 4), row["bytes_12_15_hex"]);
    // sizeof(SAFEARRAY) covers one bound, so this is the first byte behind a one-dimensional
    // descriptor, where a vector's data begins.
    const char* after = reinterpret_cast<char*>(psa.get()) + sizeof(SAFEARRAY);
    EXPECT_EQ(psa->pvData == nullptr ? "null" : psa->pvData == after ? "right after the descriptor" : "separate block",
              row["pvData"]);
    std::string entries;
    for (USHORT i = 0; i < psa->cDims; ++i) {
      if (i != 0) entries += ' ';
      entries += BoundText(psa->rgsabound[i]);
    }
    EXPECT_EQ(entries, row["rgsabound_{cElements,lLbound}"]);
  }
}

TEST(SafeArrayAllocDescriptor, ReplaysTheReferenceTable) {
  for (const Row& row : OleAutTable("SafeArrayAllocDescriptor")) {
    const std::string& name = row["case"];
    SCOPED_TRACE(name);
    SAFEARRAY* raw = nullptr;
    if (name == "AllocDescriptor(0 dims)") {
      EXPECT_EQ(HexOf(SafeArrayAllocDescriptor(0, &raw)), row["AllocData"]);
      continue;
    }
    if (name.rfind("AllocDescriptorEx(", 0) == 0) {
      // Skips the 18 characters of "AllocDescriptorEx(" and drops the closing parenthesis:
      // "AllocDescriptorEx(VT_I4)" has 24 characters, so 24 - 19 = 5 of them are kept, "VT_I4".
      const std::string type = name.substr(18, name.size() - 19);
      EXPECT_EQ(HexOf(SafeArrayAllocDescriptorEx(TypeNamed(type), 1, &raw)), row["AllocData"]);
      ArrayPtr psa(raw);
      EXPECT_EQ(Features(raw->fFeatures), row["descriptor_fFeatures"]);
      EXPECT_EQ(std::to_string(raw->cbElements), row["descriptor_cbElements"]);
      continue;
    }
    ASSERT_EQ(SafeArrayAllocDescriptor(1, &raw), S_OK);
    ArrayPtr psa(raw);
    EXPECT_EQ(Features(raw->fFeatures), row["descriptor_fFeatures"]);
    EXPECT_EQ(std::to_string(raw->cbElements), row["descriptor_cbElements"]);
    // The new descriptor has been checked above. Now its features and element size are set by
    // hand, as a caller of SafeArrayAllocData must do, including pairs that do not fit together.
    raw->fFeatures = static_cast<USHORT>(std::stoul(row["fFeatures_set"], nullptr, 16));
    raw->cbElements = static_cast<ULONG>(std::stoul(row["cbElements_set"]));
    raw->rgsabound[0] = {2, 0};
    EXPECT_EQ(HexOf(SafeArrayAllocData(raw)), row["AllocData"]);
    EXPECT_EQ(std::to_string(raw->cDims), row["cDims"]);
    EXPECT_EQ(Features(raw->fFeatures), row["fFeatures"]);
    EXPECT_EQ(std::to_string(raw->cbElements), row["cbElements"]);
    EXPECT_EQ(std::to_string(raw->cLocks), row["cLocks"]);
    EXPECT_EQ(raw->pvData != nullptr ? "set" : "null", row["pvData"]);
    VARTYPE vt = 0;
    // The type written to vt is not compared; these rows record just the result code.
    EXPECT_EQ(HexOf(SafeArrayGetVartype(raw, &vt)), row["SafeArrayGetVartype"]);
    EXPECT_EQ(std::to_string(SafeArrayGetElemsize(raw)), row["SafeArrayGetElemsize"]);
    SAFEARRAY* copy = nullptr;
    const HRESULT copied = SafeArrayCopy(raw, &copy);
    if (row["SafeArrayCopy"] == "not run") {
      // Slots too small for the strings or variants the features announce:
      // the reference would read past them; the layer refuses to copy.
      EXPECT_EQ(copied, E_INVALIDARG);
      EXPECT_EQ(copy, nullptr);
    } else {
      EXPECT_EQ(HexOf(copied), row["SafeArrayCopy"]);
      if (copy != nullptr) {
        EXPECT_EQ(Features(copy->fFeatures), row["copy_fFeatures"]);
        EXPECT_EQ(HexOf(SafeArrayGetVartype(copy, &vt)), row["copy_vartype"]);
        // The copy has no ArrayPtr, so it is destroyed here, while the original stays owned by psa
        // until the last check.
        SafeArrayDestroy(copy);
      }
    }
    // Destroying never interprets slots that are too small: S_OK here too.
    EXPECT_EQ(HexOf(SafeArrayDestroy(psa.release())), row["SafeArrayDestroy"] == "not run" ? "0x00000000" : row["SafeArrayDestroy"]);
  }
}

TEST(SafeArrayAllocData, ReplaysTheReferenceTable) {
  for (const Row& row : OleAutTable("SafeArrayAllocData")) {
    const std::string& name = row["case"];
    SCOPED_TRACE(name);
    if (name.rfind("data bytes zeroed after SafeArrayCreate", 0) == 0) {
      const SAFEARRAYBOUND bound{3, 0};
      ArrayPtr psa(SafeArrayCreate(VT_I4, 1, &bound));
      // Three elements of 4 bytes give the 12 bytes compared.
      EXPECT_EQ(BytesHex(psa->pvData, 12), row["pvData"]);
      continue;
    }
    if (name.rfind("data bytes zeroed after AllocData", 0) == 0) {
      SAFEARRAY* raw = nullptr;
      SafeArrayAllocDescriptor(1, &raw);
      ArrayPtr psa(raw);
      raw->cbElements = 4;
      raw->rgsabound[0] = {3, 0};
      ASSERT_EQ(SafeArrayAllocData(raw), S_OK);
      EXPECT_EQ(BytesHex(raw->pvData, 12), row["pvData"]);
      continue;
    }
    // Filled counts mean that data is allocated for that shape. If they stay empty, dims is set
    // instead and just the descriptor is tested.
    std::vector<ULONG> counts;
    UINT dims = 0;
    if (name.find("65536 elements") != std::string::npos) {
      // 65536 * 65536 is 2^32, one more than a 32-bit element count can hold.
      counts = {65536, 65536};
    } else if (name.find("called twice") != std::string::npos || name.find("FADF_BSTR") != std::string::npos) {
      counts = {2};
    } else if (name.find(" dims, 3 elements each") != std::string::npos) {
      // stoul stops at the first character that is not a digit, so the number at the start of the
      // name is the number of dimensions, each with 3 elements.
      counts.assign(std::stoul(name), 3);
    } else if (name.find("65535 dims") != std::string::npos || name.find("65536 dims") != std::string::npos) {
      // cDims is a USHORT: 65535 is the largest number of dimensions it can hold, and 65536 no
      // longer fits.
      dims = static_cast<UINT>(std::stoul(name));
    } else {
      // "1 dim of 0 elements", "2 dims: 3 and 0 elements", "3 dims: 2, 0, 2 elements"
      const size_t colon = name.find(':');
      if (colon == std::string::npos) {
        counts = {0};
      } else {
        // The list starts at the colon so that the number of dimensions is not taken for a count,
        // and ends before ", cbElements" so that the size is not either. "2 dims: 3 and 0
        // elements" yields 3 and 0.
        const std::string list = name.substr(colon, name.find(", cbElements") - colon);
        for (const LONG n : QuvTest::IndicesNamed(list)) counts.push_back(static_cast<ULONG>(n));
      }
    }
    if (dims == 0) dims = static_cast<UINT>(counts.size());
    SAFEARRAY* raw = nullptr;
    const HRESULT described = SafeArrayAllocDescriptor(dims, &raw);
    EXPECT_EQ(HexOf(described), row["AllocDescriptor"]);
    if (FAILED(described)) {
      EXPECT_EQ(raw, nullptr);
      continue;
    }
    ArrayPtr psa(raw);
    EXPECT_EQ(std::to_string(raw->cDims), row["cDims"]);
    if (counts.empty()) {
      EXPECT_EQ(HexOf(SafeArrayDestroy(psa.release())), row["Destroy"]);
      continue;
    }
    // SafeArrayAllocData works out the block from cbElements and the bounds, so all of them have
    // to be set before the call.
    raw->cbElements = 4;
    if (name.find("FADF_BSTR") != std::string::npos) raw->fFeatures = FADF_BSTR;
    for (size_t i = 0; i < counts.size(); ++i) raw->rgsabound[i] = {counts[i], 0};
    const HRESULT allocated = SafeArrayAllocData(raw);
    if (name.find("2^32 elements") != std::string::npos) {
      // The reference's product wraps to a 0-byte block; the layer refuses.
      EXPECT_EQ(allocated, E_OUTOFMEMORY);
      EXPECT_EQ(raw->pvData, nullptr);
      continue;
    }
    EXPECT_EQ(HexOf(allocated), row["AllocData"]);
    ASSERT_NE(raw->pvData, nullptr);
    // Some rows give no size; there is then no recorded length to fill.
    if (!row["data_bytes_requested"].empty()) {
      // Every byte of the block is there (the sanitizer checks the writes).
      std::memset(raw->pvData, 0xAB, std::stoul(row["data_bytes_requested"]));
    }
    EXPECT_EQ(std::to_string(SafeArrayGetDim(raw)), row["SafeArrayGetDim"]);
    if (name.find("called twice") != std::string::npos) {
      void* first = raw->pvData;
      ASSERT_EQ(SafeArrayAllocData(raw), S_OK);
      EXPECT_NE(raw->pvData, first);
      // A second SafeArrayAllocData replaces pvData and forgets the old block. Destroying the
      // array frees just the newer one, so the first must be freed here, with the allocator the
      // data came from.
      CoTaskMemFree(first);  // not freed by the second call
    }
    EXPECT_EQ(SafeArrayDestroy(psa.release()), S_OK);
  }
}

TEST(SafeArrayAllocData, ElementCountsThatOverflowAreRefusedWithoutWrapping) {
  struct Case {
    std::vector<ULONG> counts;
    ULONG element_size;
  };
  // Each shape would look acceptable after wrapping to 32 bits: 0xFFFFFFFF * 2 becomes 0xFFFFFFFE,
  // and 0x80000000 * 2 becomes 0, so a block far too small for the stated bounds would be handed
  // out.
  const Case cases[] = {
      {{0xFFFFFFFFu, 2}, 1},          // the count itself passes 32 bits
      {{0x80000000u}, 2},             // the size passes 32 bits
      {{0x10000u, 0x10000u, 0x10000u}, 1},  // the count passes 32 bits on the way
      {{0xFFFFFFFFu, 0xFFFFFFFFu}, 24},     // would wrap 64 bits too
  };
  for (const Case& c : cases) {
    SAFEARRAY* raw = nullptr;
    ASSERT_EQ(SafeArrayAllocDescriptor(static_cast<UINT>(c.counts.size()), &raw), S_OK);
    ArrayPtr psa(raw);
    raw->cbElements = c.element_size;
    for (size_t i = 0; i < c.counts.size(); ++i) raw->rgsabound[i] = {c.counts[i], 0};
    EXPECT_EQ(SafeArrayAllocData(raw), E_OUTOFMEMORY);
    // A refused allocation leaves the descriptor without data, so psa can still destroy it
    // normally.
    EXPECT_EQ(raw->pvData, nullptr);
  }
  const SAFEARRAYBOUND huge[2] = {{0x10000, 0}, {0x10000, 0}};
  // The create functions report the same overflow by returning NULL, since they have no result
  // code.
  EXPECT_EQ(SafeArrayCreate(VT_I4, 2, huge), nullptr);
  EXPECT_EQ(SafeArrayCreateVector(VT_VARIANT, 0, 0xFFFFFFFFu), nullptr);
}

TEST(SafeArrayAllocData, ADimensionWithoutElementsEmptiesTheArrayWhereverItStands) {
  // The counts before the 0 would pass 32 bits if multiplied first.
  const std::vector<ULONG> shapes[] = {
      {0x10000u, 0x10000u, 0},
      {0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0xFFFFFFFFu},
      {0x10000u, 0, 0x10000u},
      {0, 0x10000u, 0x10000u},
  };
  // In {0x10000, 0x10000, 0} the first two counts already make 2^32, yet the array has no
  // elements. The overflow check must not refuse it before the 0 has been taken into account.
  for (const std::vector<ULONG>& counts : shapes) {
    SCOPED_TRACE(counts.size());
    SAFEARRAY* raw = nullptr;
    ASSERT_EQ(SafeArrayAllocDescriptor(static_cast<UINT>(counts.size()), &raw), S_OK);
    ArrayPtr described(raw);
    raw->cbElements = sizeof(VARIANT);
    // With FADF_VARIANT set, destroying the array has to go through its elements, so a wrong count
    // here would lead to reads outside the empty block.
    raw->fFeatures = FADF_VARIANT;
    for (size_t i = 0; i < counts.size(); ++i) raw->rgsabound[i] = {counts[i], 0};
    EXPECT_EQ(SafeArrayAllocData(raw), S_OK);
    // An array without elements still gets a data pointer; null would mean that no data was
    // allocated.
    EXPECT_NE(raw->pvData, nullptr);

    std::vector<SAFEARRAYBOUND> bounds;
    for (const ULONG count : counts) bounds.push_back({count, 0});
    // The same shape goes through SafeArrayCreate and then SafeArrayCopy, so the element count has
    // to come out as 0 on those paths too.
    ArrayPtr created(SafeArrayCreate(VT_VARIANT, static_cast<UINT>(bounds.size()), bounds.data()));
    ASSERT_NE(created.get(), nullptr);
    SAFEARRAY* copy = nullptr;
    EXPECT_EQ(SafeArrayCopy(created.get(), &copy), S_OK);
    ArrayPtr copied(copy);
    // The copy keeps its dimensions, although there is nothing in them.
    EXPECT_EQ(SafeArrayGetDim(copy), counts.size());
  }
}

TEST(SafeArrayGetVartype, ReplaysTheReferenceTable) {
  // Holds the array of an "AllocDescriptor" row for the "same" rows that follow. Those rows build
  // on the state left by earlier ones, so the table has to be replayed in order.
  ArrayPtr same;
  LoggingRecordInfo record_info(4);
  for (const Row& row : OleAutTable("SafeArrayGetVartype")) {
    const std::string& name = row["array"];
    const std::string& call = row["call"];
    SCOPED_TRACE(name + " / " + call);
    // Stays null for a row that matches none of the prefixes below, which passes a null array to
    // the call.
    SAFEARRAY* psa = nullptr;
    ArrayPtr own;
    if (name.rfind("SafeArrayCreate(", 0) == 0) {
      const SAFEARRAYBOUND bound{1, 0};
      own.reset(SafeArrayCreate(TypeNamed(name.substr(16, name.find(')') - 16)), 1, &bound));
      psa = own.get();
    } else if (name.rfind("AllocDescriptor", 0) == 0) {
      SAFEARRAY* raw = nullptr;
      SafeArrayAllocDescriptor(1, &raw);
      same.reset(raw);
      const DWORD r8 = VT_R8;
      // The last 4 of the 16 hidden bytes are where the type is kept. A plain descriptor is given
      // none, so VT_R8 is written by hand, and the features of each row then decide whether it is
      // used.
      std::memcpy(reinterpret_cast<char*>(raw) - 4, &r8, 4);
      psa = raw;
    } else if (name.rfind("same", 0) == 0) {
      psa = same.get();
    }
    // The features are forced before the IID is set, because SafeArraySetIID accepts just arrays
    // whose features announce an IID.
    if (psa != nullptr) psa->fFeatures = static_cast<USHORT>(std::stoul(row["fFeatures"], nullptr, 16));
    if (name.find("IID bytes zero") != std::string::npos) std::memset(reinterpret_cast<char*>(psa) - 16, 0, 16);
    if (name.find("IID_IStream") != std::string::npos) SafeArraySetIID(psa, IID_IStream);
    if (name.find("IID_IUnknown") != std::string::npos) SafeArraySetIID(psa, IID_IUnknown);
    // The hidden bytes hold the IID of the rows before; a record array
    // without its description has none there.
    if (name.find("no record info") != std::string::npos) std::memset(reinterpret_cast<char*>(psa) - 16, 0, 16);
    HRESULT hr = S_OK;
    std::string value;
    if (call == "SafeArrayGetVartype") {
      // 0xEEEE marks an output that the call did not touch; the map shows it as "(unchanged)". Any
      // type missing from the map makes at() throw.
      VARTYPE vt = 0xEEEE;
      hr = SafeArrayGetVartype(psa, name.find("null output") != std::string::npos ? nullptr : &vt);
      static const std::map<VARTYPE, std::string> names = {{VT_I4, "VT_I4"}, {VT_R8, "VT_R8"}, {VT_UNKNOWN, "VT_UNKNOWN"},
                                                           {VT_DISPATCH, "VT_DISPATCH"}, {VT_RECORD, "VT_RECORD"},
                                                           {0xEEEE, "(unchanged)"}};
      if (psa != nullptr && name.find("null output") == std::string::npos) value = names.at(vt);
    } else if (call == "SafeArraySetIID(IID_IDispatch)") {
      hr = SafeArraySetIID(psa, IID_IDispatch);
    } else if (call == "SafeArrayGetIID") {
      GUID iid;
      // Filled with a pattern so that a call that fails without writing shows up as a row of EE
      // bytes in the hex text.
      std::memset(&iid, 0xEE, sizeof iid);
      hr = SafeArrayGetIID(psa, &iid);
      value = iid == IID_IUnknown ? "IID_IUnknown" : iid == IID_IDispatch ? "IID_IDispatch" : BytesHex(&iid, sizeof iid);
    } else if (call == "SafeArraySetRecordInfo") {
      hr = SafeArraySetRecordInfo(psa, &record_info);
    } else if (call == "SafeArrayGetRecordInfo") {
      IRecordInfo* info = nullptr;
      hr = SafeArrayGetRecordInfo(psa, &info);
    }
    EXPECT_EQ(HexOf(hr), row["hresult"]);
    EXPECT_EQ(value, row["result_value"]);
  }
  // record_info is declared after same and so is destroyed before it. The description is taken out
  // and the features are cleared while the object still exists, so the later destruction of the
  // array does not reach for it.
  if (same) {
    SafeArraySetRecordInfo(same.get(), nullptr);
    same->fFeatures = 0;
  }
}

}  // namespace

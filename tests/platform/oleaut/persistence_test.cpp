/*
 * Checks that class ids and persistent objects go to and come from streams as a recorded reference
 * does, by replaying tables of its results. The row's case name picks the setup through text
 * matches, and the result, bytes, stream position or call log is then compared with the row's
 * columns. Where an object or factory works with a stream, both write into one shared log, so the
 * order of calls between them is compared too. The load test relies on row order: a registration
 * row has to come before the rows that create objects through it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "logging_stream.h"
#include "oleaut_test_support.h"
#include "persistable_object.h"
#include "quvutils/platform/oleaut.h"

namespace {

using QuvTest::BytesHex;
using QuvTest::HexBytes;
using QuvTest::HexOf;
using QuvTest::kTestClsid;
using QuvTest::LoggingStream;
using QuvTest::ObjectBehaviour;
using QuvTest::OleAutTable;
using QuvTest::Persistence;
using QuvTest::PersistableFactory;
using QuvTest::PersistableObject;
using Row = QuvTest::ReferenceTable::Row;

TEST(ClassStreams, ReplayTheReferenceTable) {
  for (const Row& row : OleAutTable("WriteClassStm-ReadClassStm")) {
    const std::string& name = row["case"];
    SCOPED_TRACE(name);
    if (name.rfind("WriteClassStm", 0) == 0) {
      if (name == "WriteClassStm(stream, NULL)") continue;  // a reference here: cannot be null
      if (name == "WriteClassStm(NULL stream)") {
        EXPECT_EQ(HexOf(WriteClassStm(nullptr, kTestClsid)), row["result"]);
        continue;
      }
      LoggingStream stream;
      const CLSID clsid = name.find("CLSID_NULL") != std::string::npos ? CLSID_NULL : kTestClsid;
      EXPECT_EQ(HexOf(WriteClassStm(&stream, clsid)), row["result"]);
      EXPECT_EQ(BytesHex(stream.bytes().data(), stream.bytes().size()), row["bytes_hex"]);
      EXPECT_EQ(stream.TakeCalls(), row["stream_calls"]);
      continue;
    }
    CLSID out;
    // A fill other than zero lets bytes_hex show whether a failed read left the output alone,
    // cleared it or wrote part of it.
    std::memset(&out, 0xEE, sizeof out);
    if (name == "ReadClassStm(NULL stream)") {
      EXPECT_EQ(HexOf(ReadClassStm(nullptr, &out)), row["result"]);
      continue;
    }
    // Sixteen bytes, the size of one CLSID. The name may turn this into 20 bytes, 10 bytes or
    // none, to cover a stream with data left over, a short one and an empty one.
    std::vector<unsigned char> input = HexBytes("443322116655887799aabbccddeeff00");
    if (name.find("+ 4 more") != std::string::npos) input.insert(input.end(), 4, 0x55);
    if (name.find("10-byte") != std::string::npos) input.resize(10);
    if (name.find("empty stream") != std::string::npos) input.clear();
    LoggingStream stream(input);
    if (name == "ReadClassStm(stream, NULL)") {
      EXPECT_EQ(HexOf(ReadClassStm(&stream, nullptr)), row["result"]);
      continue;
    }
    EXPECT_EQ(HexOf(ReadClassStm(&stream, &out)), row["result"]);
    EXPECT_EQ(BytesHex(&out, sizeof out), row["bytes_hex"]);
    EXPECT_EQ(stream.TakeCalls(), row["stream_calls"]);
    EXPECT_EQ(std::to_string(stream.position()), row["position_after"]);
  }
}

TEST(ClassStreams, AShortWriteIsAFailure) {
  LoggingStream stream;
  stream.FailWrites();
  EXPECT_EQ(WriteClassStm(&stream, kTestClsid), STG_E_MEDIUMFULL);
}

TEST(OleSaveToStream, ReplaysTheReferenceTable) {
  for (const Row& row : OleAutTable("OleSaveToStream")) {
    const std::string& name = row["case"];
    SCOPED_TRACE(name);
    std::string log;
    if (name == "OleSaveToStream(NULL object)") {
      // The reference faults; documented: OLE_E_BLANK, and nothing written.
      LoggingStream stream;
      // The cast gives the null pointer an interface type, which the call needs because
      // OleSaveToStream accepts both IPersistStream and IPersistStreamInit.
      EXPECT_EQ(OleSaveToStream(static_cast<IPersistStream*>(nullptr), &stream), OLE_E_BLANK);
      EXPECT_TRUE(stream.bytes().empty());
      continue;
    }
    ObjectBehaviour behaviour;
    if (name.find("GetClassID fails") != std::string::npos) behaviour.get_class_id = E_FAIL;
    if (name.find("Save fails") != std::string::npos) behaviour.save = STG_E_MEDIUMFULL;
    if (name.find("IPersistStreamInit") != std::string::npos) behaviour.persistence = Persistence::kStreamInitOnly;
    PersistableObject object(behaviour, &log);
    LoggingStream stream;
    stream.LogInto(&log);
    object.ExpectStream(&stream);
    // "not dirty" contains "dirty", so the second search has to rule it out.
    if (name.find("dirty") != std::string::npos && name.find("not dirty") == std::string::npos) object.MarkDirty();
    // Two bytes written beforehand make the save begin at offset 2 instead of 0. The log is
    // cleared because this write belongs to the setup and would otherwise precede the recorded
    // calls.
    if (name.find("positioned at 2") != std::string::npos) {
      stream.Write("xy", 2, nullptr);
      log.clear();
    }
    IStream* target = name == "null stream" ? nullptr : &stream;
    // The object implements both interfaces, so the cast decides which form of OleSaveToStream
    // runs.
    const HRESULT hr = behaviour.persistence == Persistence::kStreamInitOnly
                           ? OleSaveToStream(static_cast<IPersistStreamInit*>(&object), target)
                           : OleSaveToStream(static_cast<IPersistStream*>(&object), target);
    EXPECT_EQ(HexOf(hr), row["result"]);
    EXPECT_EQ(BytesHex(stream.bytes().data(), stream.bytes().size()), row["stream_bytes"]);
    EXPECT_EQ(log, row["calls"]);
    // The dirty flag must be cleared once GetClassID and Save have succeeded on a real stream. For
    // the other rows the flag is not checked.
    if (SUCCEEDED(behaviour.save) && target != nullptr && SUCCEEDED(behaviour.get_class_id)) {
      EXPECT_FALSE(object.dirty());
    }
  }
}

// Revokes a registration when the test ends, whatever happens.
class Registration {
 public:
  Registration(REFCLSID clsid, IUnknown* factory, DWORD context = CLSCTX_INPROC_SERVER, DWORD flags = REGCLS_MULTIPLEUSE) {
    m_result = CoRegisterClassObject(clsid, factory, context, flags, &m_cookie);
  }
  ~Registration() {
    // The cookie identifies a registration only if the call succeeded, so a failed one is not
    // revoked.
    if (SUCCEEDED(m_result)) CoRevokeClassObject(m_cookie);
  }
  HRESULT result() const { return m_result; }
  DWORD cookie() const { return m_cookie; }

 private:
  HRESULT m_result;
  DWORD m_cookie = 0;
};

TEST(OleLoadFromStream, ReplaysTheReferenceTable) {
  std::string log;
  PersistableFactory factory(&log);
  // Declared after the factory and therefore destroyed before it, so the class is revoked while
  // the factory still exists.
  std::unique_ptr<Registration> registration;
  for (const Row& row : OleAutTable("OleLoadFromStream")) {
    const std::string& name = row["case"];
    SCOPED_TRACE(name);
    if (name.rfind("CoRegisterClassObject", 0) == 0) {
      registration = std::make_unique<Registration>(kTestClsid, &factory);
      EXPECT_EQ(HexOf(registration->result()), row["result"]);
      continue;
    }
    // The factory and the log outlive a row, so settings such as a failing Load must be reset or
    // they would leak into the next case.
    log.clear();
    factory.behaviour = {};
    factory.create_result = S_OK;
    if (name.find("IPersistStreamInit only") != std::string::npos) factory.behaviour.persistence = Persistence::kStreamInitOnly;
    if (name.find("no persistence interface") != std::string::npos) factory.behaviour.persistence = Persistence::kNone;
    if (name.find("Load fails") != std::string::npos) factory.behaviour.load = STG_E_READFAULT;
    if (name.find("CreateInstance fails") != std::string::npos) factory.create_result = E_OUTOFMEMORY;
    IID iid = IID_IUnknown;
    if (name.find("IID_IPersistStream") != std::string::npos) iid = IID_IPersistStream;
    if (name.find("IID_IDispatch") != std::string::npos) iid = IID_IDispatch;

    LoggingStream stream(HexBytes(row["stream_input_hex"]));
    // For such a row the recorded input must also be what this OleSaveToStream writes, which ties
    // the two directions to one byte format.
    if (name.find("written by OleSaveToStream") != std::string::npos) {
      PersistableObject saved({}, nullptr);
      LoggingStream written;
      ASSERT_EQ(OleSaveToStream(static_cast<IPersistStream*>(&saved), &written), S_OK);
      ASSERT_EQ(BytesHex(written.bytes().data(), written.bytes().size()), row["stream_input_hex"]);
    }
    stream.LogInto(&log);
    factory.expected_stream = &stream;
    // A non-null marker tells a pointer left untouched from one set to null; both outcomes occur
    // below.
    void* out = reinterpret_cast<void*>(0x1);
    const HRESULT hr = OleLoadFromStream(&stream, iid, &out);
    EXPECT_EQ(HexOf(hr), row["result"]);
    EXPECT_EQ(std::to_string(stream.position()), row["bytes_consumed"]);
    const std::string& expected_out = row["out"];
    std::string expected_calls = row["calls"];
    if (expected_out == "(unchanged)") {
      EXPECT_EQ(out, reinterpret_cast<void*>(0x1));
    } else if (SUCCEEDED(hr)) {
      EXPECT_EQ(expected_out, "the created object");
      ASSERT_NE(factory.last(), nullptr);
      // The object has more than one interface base, and casts to different bases can give
      // different addresses. The pointer handed out must be that of the IPersistStream base.
      EXPECT_EQ(out, static_cast<void*>(static_cast<IPersistStream*>(factory.last())));
      // A count of 1 means the caller holds the sole reference: what the load took for itself has
      // been given back.
      EXPECT_EQ(factory.last()->refs(), 1u);
      EXPECT_EQ(factory.last()->data(), "abc");
    } else {
      // A failure hands out no object. The reference leaves the object in
      // *ppvObj when it lacks IPersistStream or its Load fails; here it is
      // released and the pointer is null.
      EXPECT_EQ(out, nullptr);
      if (expected_out == "the created object") {
        // The additional release shows in the log after the recorded calls, so it is appended for
        // rows that reached Load. The count is read after the last release, so the factory has to
        // keep the object readable beyond that point.
        if (expected_calls.find("obj.Load") != std::string::npos) expected_calls += "; obj.Release";
        EXPECT_EQ(factory.last()->refs(), 0u);
      }
    }
    if (row["object_after"].find("refs 0") != std::string::npos) {
      EXPECT_EQ(factory.last()->refs(), 0u);
    }
    EXPECT_EQ(log, expected_calls);
  }
}

TEST(OleLoadFromStream, RefusesNullArguments) {
  LoggingStream stream;
  void* out = nullptr;
  EXPECT_EQ(OleLoadFromStream(nullptr, IID_IUnknown, &out), E_INVALIDARG);
  EXPECT_EQ(OleLoadFromStream(&stream, IID_IUnknown, nullptr), E_INVALIDARG);
}

}  // namespace

/*
 * Tests the class registry by registering a factory under a CLSID, creating objects through it and
 * revoking it, while comparing result codes, the factory's log or counter and its reference count.
 * The factories are local objects whose Release does not delete them, so a registration has to be
 * revoked before its factory goes out of scope. A count back at 1 shows that the registry has let
 * go. The registry is shared by the whole process, so the tests use separate class numbers: 1 to
 * 3, 10 upward, 100, and 200 upward.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "oleaut_test_support.h"
#include "persistable_object.h"
#include "quvutils/platform/oleaut.h"

namespace {

using QuvTest::PersistableFactory;

// Class identifiers of this file's own, so that no other test's
// registration interferes.
constexpr CLSID ClassNumber(uint32_t n) { return {0xC1A55000u + n, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}}; }

TEST(ClassRegistry, CreatesThroughTheRegisteredFactoryUntilRevoked) {
  std::string log;
  PersistableFactory factory(&log);
  const CLSID clsid = ClassNumber(1);
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(clsid, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  EXPECT_NE(cookie, 0u);
  EXPECT_EQ(factory.refs(), 2u);  // the registry holds one reference

  IPersistStream* object = nullptr;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistStream, reinterpret_cast<void**>(&object)), S_OK);
  // The object has two interface bases with different addresses, so the cast picks the one that
  // was asked for.
  ASSERT_EQ(object, static_cast<IPersistStream*>(factory.last()));
  // The object logs queries once its creation is over, so the exact text also shows that the
  // interface is passed on without a second query.
  EXPECT_EQ(log, "factory.CreateInstance(outer null, IPersistStream); (object created, interface given)");
  // This only lowers the count; the factory still owns the object and deletes it later.
  object->Release();
  EXPECT_EQ(factory.refs(), 2u);  // the factory reference taken for the call is given back

  IClassFactory* class_object = nullptr;
  ASSERT_EQ(CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&class_object)), S_OK);
  EXPECT_EQ(class_object, &factory);
  class_object->Release();

  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  EXPECT_EQ(factory.refs(), 1u);
  // Starting from a non-null value proves that the failing call itself writes null.
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &out), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(out, nullptr);
  // A cookie is good for one revocation; the second attempt is refused like an unknown cookie.
  EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
}

TEST(ClassRegistry, FailuresOfTheCallsThemselves) {
  std::string log;
  PersistableFactory factory(&log);
  const CLSID clsid = ClassNumber(2);
  DWORD cookie = 0;
  EXPECT_EQ(CoRegisterClassObject(clsid, nullptr, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), E_INVALIDARG);
  EXPECT_EQ(CoRegisterClassObject(clsid, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, nullptr), E_INVALIDARG);
  // Neither refused registration may have kept a reference.
  EXPECT_EQ(factory.refs(), 1u);
  EXPECT_EQ(CoRevokeClassObject(0), E_INVALIDARG);
  // The class is not registered at this point, so E_POINTER shows that the missing out pointer is
  // reported ahead of the missing class.
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr), E_POINTER);
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &out), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(out, nullptr);

  ASSERT_EQ(CoRegisterClassObject(clsid, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  // A context the class was not registered for finds nothing.
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &out), REGDB_E_CLASSNOTREG);
  // The factory's own failures come through, with no object.
  factory.create_result = E_OUTOFMEMORY;
  out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &out), E_OUTOFMEMORY);
  EXPECT_EQ(out, nullptr);
  // Has to be restored before the aggregation check, because the factory tests create_result
  // before it looks at the outer object.
  factory.create_result = S_OK;
  // Aggregation is the factory's to refuse.
  QuvTest::CountedObject outer;
  EXPECT_EQ(CoCreateInstance(clsid, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
}

TEST(ClassRegistry, RegistrationsOfOneClassAreIndependent) {
  std::string first_log, second_log;
  PersistableFactory first(&first_log), second(&second_log);
  const CLSID clsid = ClassNumber(3);
  DWORD first_cookie = 0, second_cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(clsid, &first, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &first_cookie), S_OK);
  // A second registration of the same class is accepted beside the first and gets a cookie of its
  // own.
  ASSERT_EQ(CoRegisterClassObject(clsid, &second, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &second_cookie), S_OK);
  EXPECT_NE(first_cookie, second_cookie);
  void* out = nullptr;
  // The earliest registration answers; once revoked, the next one does.
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &out), S_OK);
  static_cast<IUnknown*>(out)->Release();
  // The logs tell which factory answered, since both hand out the same kind of object.
  EXPECT_FALSE(first_log.empty());
  EXPECT_TRUE(second_log.empty());
  ASSERT_EQ(CoRevokeClassObject(first_cookie), S_OK);
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &out), S_OK);
  static_cast<IUnknown*>(out)->Release();
  EXPECT_FALSE(second_log.empty());
  EXPECT_EQ(CoRevokeClassObject(second_cookie), S_OK);
  // Each factory is back to its own single reference, so revoking one registration did not release
  // the other's factory.
  EXPECT_EQ(first.refs(), 1u);
  EXPECT_EQ(second.refs(), 1u);
}

TEST(ClassRegistry, RegistrationFlagsDecideWhoIsServed) {
  // A case registers with context and flags, then makes one creation per entry of results using
  // the asked context.
  struct Case {
    const char* name;
    DWORD context;
    DWORD flags;
    DWORD asked;
    bool resume_first;
    std::vector<HRESULT> results;  // of successive creations
  };
  const Case cases[] = {
      {"single use serves one connection", CLSCTX_INPROC_SERVER, REGCLS_SINGLEUSE, CLSCTX_INPROC_SERVER, false, {S_OK, REGDB_E_CLASSNOTREG}},
      {"multiple use serves every connection", CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, CLSCTX_INPROC_SERVER, false, {S_OK, S_OK}},
      {"a multiple-use local server serves its own process", CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, CLSCTX_INPROC_SERVER, false, {S_OK}},
      {"a separate local server does not", CLSCTX_LOCAL_SERVER, REGCLS_MULTI_SEPARATE, CLSCTX_INPROC_SERVER, false, {REGDB_E_CLASSNOTREG}},
      {"a suspended class waits", CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED, CLSCTX_INPROC_SERVER, false, {REGDB_E_CLASSNOTREG}},
      {"until resumed", CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED, CLSCTX_INPROC_SERVER, true, {S_OK}},
      {"CLSCTX_ALL finds an in-process class", CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, CLSCTX_ALL, false, {S_OK}},
  };
  uint32_t number = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string log;
    PersistableFactory factory(&log);
    // A fresh class for each case, 10 to 16, keeps an earlier registration from answering a later
    // one.
    const CLSID clsid = ClassNumber(number++);
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(clsid, &factory, c.context, c.flags, &cookie), S_OK);
    if (c.resume_first) {
      // The call names no class, so it resumes whatever is suspended in the process; the suspended
      // case before this one has already been revoked.
      EXPECT_EQ(CoResumeClassObjects(), S_OK);
    }
    for (const HRESULT expected : c.results) {
      void* out = nullptr;
      EXPECT_EQ(CoCreateInstance(clsid, nullptr, c.asked, IID_IUnknown, &out), expected);
      if (out != nullptr) static_cast<IUnknown*>(out)->Release();
    }
    // Expected to succeed even after a single-use registration has served its connection: the
    // class is no longer found, yet the cookie stays valid until it is revoked.
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    EXPECT_EQ(factory.refs(), 1u);
  }
}

// A factory that counts its creations from many threads at once.
class CountingFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++m_refs; }
  // Never deletes, because the factories are local variables; the returned value comes from the
  // atomic decrement itself.
  ULONG Release() override { return --m_refs; }
  HRESULT CreateInstance(IUnknown*, REFIID, void** ppv) override {
    // Counted before failing, so a refused creation still proves that the registry reached this
    // factory.
    ++m_created;
    *ppv = nullptr;
    return E_NOINTERFACE;  // nothing to hand out; the count is what matters
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
  ULONG refs() const { return m_refs; }
  int created() const { return m_created; }

 private:
  // Starts at 1 for the variable's owner, so a registration raises it to 2 and a complete
  // revocation brings it back to 1.
  std::atomic<ULONG> m_refs{1};
  std::atomic<int> m_created{0};
};

TEST(ClassRegistry, IsSafeFromManyThreads) {
  CountingFactory shared;
  const CLSID shared_clsid = ClassNumber(100);
  DWORD shared_cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(shared_clsid, &shared, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &shared_cookie), S_OK);
  constexpr int kThreads = 8, kRounds = 200;
  std::vector<std::thread> threads;
  // The threads only count what went wrong, and a single check after the joins reports it.
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while threads are starting; the rest is
    // shared by reference and stays alive until the joins.
    threads.emplace_back([&, t] {
      CountingFactory own;
      // Classes 200 to 207, one per thread, so nobody else creates through this registration.
      const CLSID own_clsid = ClassNumber(200 + static_cast<uint32_t>(t));
      for (int i = 0; i < kRounds; ++i) {
        DWORD cookie = 0;
        if (CoRegisterClassObject(own_clsid, &own, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie) != S_OK) ++failures;
        void* out = nullptr;
        // E_NOINTERFACE is the factory's own answer; a registration that was not found would give
        // REGDB_E_CLASSNOTREG instead.
        if (CoCreateInstance(shared_clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &out) != E_NOINTERFACE) ++failures;
        if (CoCreateInstance(own_clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &out) != E_NOINTERFACE) ++failures;
        if (CoRevokeClassObject(cookie) != S_OK) ++failures;
      }
      // Each round registers, creates once and revokes, so 200 rounds must leave 200 creations and
      // one reference.
      if (own.refs() != 1 || own.created() != kRounds) ++failures;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  // 8 threads with 200 rounds make 1600 calls, none of which may be lost.
  EXPECT_EQ(shared.created(), kThreads * kRounds);
  EXPECT_EQ(CoRevokeClassObject(shared_cookie), S_OK);
  EXPECT_EQ(shared.refs(), 1u);
}

}  // namespace

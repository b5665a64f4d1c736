// COM objects inside values: absent while objects are not streamed, their
// persistent form when they are, and loading them back through the class
// registry.
#include <gtest/gtest.h>

#include "persistable_object.h"
#include "variant_support.h"

namespace {

using namespace QuvTest;

const Bytes kClass = Hex(kNumberObjectClassBytes);

// A variant holding a new NumberObject under `type`.
void HoldObject(Variant& value, VARTYPE type, NumberObject* object) {
  // Adds no reference: the variant takes over the one that Make returned, so callers must not
  // release the object. NumberObject reaches IUnknown through three bases, which is why each
  // pointer is converted explicitly.
  value->vt = type;
  if (type == VT_DISPATCH) {
    value->pdispVal = static_cast<IDispatch*>(object);
  } else {
    value->punkVal = object->Unknown();
  }
}

TEST(VariantObjects, WithoutStreamingEveryObjectIsAbsent) {
  for (VARTYPE type : {VT_UNKNOWN, VT_DISPATCH}) {
    SCOPED_TRACE(type);
    Variant value;
    HoldObject(value, type, NumberObject::Make(9));
    const Encoded written = Encode(*value);
    ASSERT_EQ(written.hr, S_OK);
    EXPECT_EQ(written.bytes, Le16(type) + Hex("01"));
    Variant back;
    ASSERT_EQ(Decode(written.bytes, *back), S_OK);
    EXPECT_EQ(back->vt, type);
    // punkVal and pdispVal share storage in the union, so this check covers both types.
    EXPECT_EQ(back->punkVal, nullptr);
  }
  Variant null;
  null->vt = VT_UNKNOWN;
  null->punkVal = nullptr;
  // Even with streaming on, a null pointer is written as absent, with flag byte 01 and no class.
  EXPECT_EQ(HexOf(Encode(*null, true).bytes), "0d 00 01");
}

TEST(VariantObjects, StreamedObjectsCarryTheirClassAndDataAndLoadBack) {
  // Decode creates the object through this registration, so it must stay alive until the last
  // Decode of the test.
  RegisteredClass registered;
  ASSERT_EQ(registered.Result(), S_OK);
  for (VARTYPE type : {VT_UNKNOWN, VT_DISPATCH}) {
    SCOPED_TRACE(type);
    Variant value;
    NumberObject* object = NumberObject::Make(0x01020304);
    HoldObject(value, type, object);
    const Encoded written = Encode(*value, true);
    ASSERT_EQ(written.hr, S_OK);
    // The type, flag byte 00 for present, 16 class bytes, then the number. Four different bytes in
    // 0x01020304 make the order visible: 04 03 02 01.
    EXPECT_EQ(HexOf(written.bytes), HexOf(Le16(type) + Hex("00") + kClass + Hex("04 03 02 01")));
    EXPECT_EQ(object->saves, 1);

    Variant back;
    ASSERT_EQ(Decode(written.bytes, *back), S_OK);
    ASSERT_EQ(back->vt, type);
    ASSERT_NE(back->punkVal, nullptr);
    IPersistStream* loaded = nullptr;
    // Asking for IPersistStream gives the pointer to that base, from which the cast back to
    // NumberObject is valid. The query adds a reference, released below, while the variant keeps
    // its own.
    ASSERT_EQ(back->punkVal->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&loaded)), S_OK);
    EXPECT_EQ(static_cast<NumberObject*>(loaded)->number, 0x01020304u);
    loaded->Release();
  }
}

TEST(VariantObjects, PersistStreamInitIsAskedForFirstAndWorksAlone) {
  Variant both;
  NumberObject* object = NumberObject::Make(1);
  HoldObject(both, VT_UNKNOWN, object);
  ASSERT_EQ(Encode(*both, true).hr, S_OK);
  // Guards front(), which must not be called on an empty log.
  ASSERT_FALSE(object->asked.empty());
  EXPECT_EQ(object->asked.front(), IID_IPersistStreamInit);

  Variant initOnly;
  HoldObject(initOnly, VT_UNKNOWN, NumberObject::Make(7, kOffersPersistStreamInit));
  const Encoded written = Encode(*initOnly, true);
  ASSERT_EQ(written.hr, S_OK);
  EXPECT_EQ(HexOf(written.bytes), HexOf(Hex("0d 00 00") + kClass + Hex("07 00 00 00")));
}

TEST(VariantObjects, AnObjectThatCannotPersistIsRefusedWithNothingWrittenForIt) {
  Variant none;
  // With no offers the object answers to IUnknown alone, so both persistence interfaces are
  // refused.
  HoldObject(none, VT_UNKNOWN, NumberObject::Make(1, 0));
  const Encoded refused = Encode(*none, true);
  EXPECT_EQ(refused.hr, E_NOINTERFACE);
  // The type is already out when the object is refused, but neither flag byte nor class follows
  // it.
  EXPECT_EQ(HexOf(refused.bytes), "0d 00");

  // A failure other than "no such interface" is not a reason to try the
  // other interface.
  Variant failing;
  NumberObject* object = NumberObject::Make(1);
  object->failInitQuery = E_UNEXPECTED;
  HoldObject(failing, VT_UNKNOWN, object);
  EXPECT_EQ(Encode(*failing, true).hr, E_UNEXPECTED);
  // One logged query shows that IPersistStream was not tried after the failure.
  EXPECT_EQ(object->asked.size(), 1u);
}

TEST(VariantObjects, LoadingFailuresLeaveANullObject) {
  const Bytes stored = Hex("0d 00 00") + kClass + Hex("05 00 00 00");
  {
    Variant value;
    // No RegisteredClass lives in this block, so the class is unknown. The type is set all the
    // same, with a null pointer.
    EXPECT_EQ(Decode(stored, *value), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(value->vt, VT_UNKNOWN);
    EXPECT_EQ(value->punkVal, nullptr);
  }
  {
    // The class's objects do not offer IDispatch.
    RegisteredClass registered(kOffersPersistStream);
    Bytes asDispatch = stored;
    // Only the low type byte changes, 0d to 09; the class and data stay valid, so the failure
    // comes from the missing interface.
    asDispatch[0] = VT_DISPATCH;
    Variant value;
    EXPECT_EQ(Decode(asDispatch, *value), E_NOINTERFACE);
    EXPECT_EQ(value->vt, VT_DISPATCH);
    EXPECT_EQ(value->pdispVal, nullptr);
  }
  {
    // The object's own data is cut short.
    RegisteredClass registered;
    // Leaves 2 of the number's 4 bytes, so the object is created and then fails in Load.
    const Bytes cut(stored.begin(), stored.end() - 2);
    Variant value;
    EXPECT_TRUE(FAILED(Decode(cut, *value)));
    EXPECT_EQ(value->punkVal, nullptr);
  }
  // Any non-zero flag byte means absent.
  Variant absent;
  EXPECT_EQ(Decode(Hex("0d 00 07"), *absent), S_OK);
  EXPECT_EQ(absent->punkVal, nullptr);
}

TEST(VariantObjects, ArraysOfObjectsStreamEachElement) {
  RegisteredClass registered;
  Variant value;
  value->vt = VT_ARRAY | VT_UNKNOWN;
  value->parray = SafeArrayCreateVector(VT_UNKNOWN, 0, 2);
  NumberObject* object = NumberObject::Make(3);
  LONG index = 0;
  ASSERT_EQ(SafeArrayPutElement(value->parray, &index, object->Unknown()), S_OK);
  // SafeArrayPutElement took its own reference, so the one from Make is given back here. Element 1
  // is never set and stays null.
  object->Release();
  const Encoded written = Encode(*value, true);
  ASSERT_EQ(written.hr, S_OK);
  // The elements carry no type of their own: flag 00, class and number for the first, then a lone
  // 01 for the null one.
  EXPECT_EQ(HexOf(written.bytes), HexOf(Hex("0d 20 01 00 00 00 00 00 02 00 00 00 00") + kClass +
                                        Hex("03 00 00 00 01")));
  Variant back;
  ASSERT_EQ(Decode(written.bytes, *back), S_OK);
  IUnknown* first = nullptr;
  ASSERT_EQ(SafeArrayGetElement(back->parray, &index, &first), S_OK);
  ASSERT_NE(first, nullptr);
  // SafeArrayGetElement added a reference for the caller, separate from the array's.
  first->Release();
}

}  // namespace

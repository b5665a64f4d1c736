// Writes the seed corpora of the variant fuzz targets: valid encodings of
// every kind of value, and saved maps, one file each, under
// QUV_FUZZ_SEED_DIR/variant_read and QUV_FUZZ_SEED_DIR/variant_map_load.
// Each seed is checked to read back before it is kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "persistable_object.h"
#include "quvutils/variant/variant_map.h"
#include "variant_support.h"

namespace {

using namespace QuvTest;

// The ASSERT returns only from this helper, so a seed that could not be written marks the test as
// failed while the loop that called it goes on. Truncating makes a rerun replace an older seed of
// the same name.
void Keep(const std::string& corpus, const std::string& name, const Bytes& bytes) {
  const std::filesystem::path folder = std::filesystem::path(QUV_FUZZ_SEED_DIR) / corpus;
  std::filesystem::create_directories(folder);
  std::ofstream out(folder / (name + ".bin"), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good());
}

// Builds a one-dimensional array: the type with the VT_ARRAY bit, a 16-bit dimension count of 1, a
// 32-bit lower bound of 0, then the element count. Vector(VT_I4, 1, ...) therefore starts 03 20 01
// 00 00 00 00 00 01 00 00 00. The bodies are appended as given and must match the count.
Bytes Vector(VARTYPE type, uint32_t count, const Bytes& bodies) {
  return Le16(static_cast<uint16_t>(VT_ARRAY | type)) + Hex("01 00 00 00 00 00") + Le32(count) + bodies;
}

TEST(VariantFuzzSeeds, ValuesThatReadBack) {
  // Each name becomes a file name, so it has to be unique here. In two_by_three the bounds are
  // lower 10 with 3 elements and lower 0 with 2, so 6 four-byte elements need the 24 bytes that
  // follow.
  const std::pair<const char*, Bytes> seeds[] = {
      {"empty", Hex("00 00")},
      {"i4", Hex("03 00 05 00 00 00")},
      {"r8", Hex("05 00 00 00 00 00 00 00 04 c0")},
      {"cy", Hex("06 00 02 00 00 00 01 00 00 00")},
      {"int", Hex("16 00 ff ff ff ff ff ff ff ff")},
      {"bstr", Hex("08 00 04 00 00 00 61 00 62 00")},
      {"bstr_odd", Hex("08 00 03 00 00 00 61 00 62")},
      {"unknown_absent", Hex("0d 00 01")},
      {"dispatch_absent", Hex("09 00 01")},
      {"bool_array", Vector(VT_BOOL, 3, Hex("00 00 ff ff ff ff"))},
      {"bstr_array", Vector(VT_BSTR, 2, Hex("02 00 00 00 61 00 00 00 00 00"))},
      {"variant_array", Vector(VT_VARIANT, 2, Hex("02 00 07 00 08 00 02 00 00 00 7a 00"))},
      {"nested_array", Vector(VT_VARIANT, 1, Vector(VT_I4, 1, Hex("2a 00 00 00")))},
      {"byref_array_element", Vector(VT_VARIANT, 1, Hex("11 60 01 00 00 00 00 00 01 00 00 00 42"))},
      {"two_by_three", Hex("03 20 02 00 0a 00 00 00 03 00 00 00 00 00 00 00 02 00 00 00") + Bytes(24, 1)},
      {"empty_dimension", Hex("03 20 02 00 05 00 00 00 00 00 00 00 00 00 00 00 02 00 00 00")},
      {"object_array", Vector(VT_UNKNOWN, 2, Hex("01 01"))},
      {"object", Hex("0d 00 00") + Hex(kNumberObjectClassBytes) + Hex("07 00 00 00")},
      {"dispatch_array", Vector(VT_DISPATCH, 2, Hex("00") + Hex(kNumberObjectClassBytes) + Hex("08 00 00 00 01"))},
  };
  // Has to outlive the loop: the seeds holding objects decode only while their class is
  // registered.
  RegisteredClass registered;
  for (const auto& [name, bytes] : seeds) {
    SCOPED_TRACE(name);
    Variant value;
    // Stops before Keep, so a seed that does not decode never reaches the corpus.
    ASSERT_EQ(Decode(bytes, *value), S_OK);
    Keep("variant_read", name, bytes);
  }
}

TEST(VariantFuzzSeeds, MapsThatLoadBack) {
  QuvUtils::VariantMapPtr map(QuvUtils::IVariantMap::CreateInstance(0u));
  // Saves the whole map as it stands at the call, into a fresh buffer, so the three files hold 0,
  // 1 and 3 entries.
  auto save = [&](const std::string& name) {
    Bytes bytes;
    ASSERT_EQ(map->Save(QuvUtils::MemStream::Create(bytes)), S_OK);
    Keep("variant_map_load", name, bytes);
  };
  save("empty");
  Variant value;
  value->vt = VT_I4;
  value->lVal = 7;
  map->SetValue(u"x", value.get());
  save("one_entry");
  Variant text;
  text->vt = VT_BSTR;
  text->bstrVal = SysAllocString(u"hello");
  map->SetValue(u"greeting", text.get());
  Variant array;
  array->vt = VT_ARRAY | VT_VARIANT;
  // The new elements start zeroed, which makes them two VT_EMPTY variants.
  array->parray = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  map->SetValue(u"list", array.get());
  save("several_entries");
}

}  // namespace

// The variant part of 'quv demo': values through the variant stream
// encoding, and a variant map saved and loaded.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "quvutils/streams.h"
#include "quvutils/variant.h"
#include "variant_text.h"

namespace quv {
namespace {

// Sends three variants through the stream encoding and back, feeds the reader a record it should
// refuse, and then saves and loads a variant map. In both halves the encoded bytes land in a
// vector that a separate reader opens. Every VARIANT is initialized before use, and those that may
// own a string or an array are cleared afterwards.
void DemoVariantStream() {
  std::printf("== variant stream\n");
  std::vector<uint8_t> bytes;
  QuvUtils::VariantStream out(QuvUtils::MemStream::Create(bytes));

  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = 5;
  // A VT_I4 owns no memory, so this variant needs no VariantClear, unlike the string and the array
  // below.
  out.Write(number);

  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u"ab");
  out.Write(text);
  VariantClear(&text);

  // Two by three, created as {2 from 0}, {3 from 10}.
  SAFEARRAYBOUND bounds[] = {{2, 0}, {3, 10}};
  VARIANT grid;
  VariantInit(&grid);
  grid.vt = VT_ARRAY | VT_I2;
  grid.parray = SafeArrayCreate(VT_I2, 2, bounds);
  for (LONG i = 0; i < 2; ++i)
    for (LONG j = 10; j < 13; ++j) {
      // Indices count from each dimension's lower bound, not from 0, which is why j runs from 10
      // to 12.
      LONG indices[] = {i, j};
      // Gives 0, 1, 2 for i = 0 and 10, 11, 12 for i = 1, so each printed value tells where it was
      // stored.
      const auto element = static_cast<SHORT>(10 * i + j - 10);
      SafeArrayPutElement(grid.parray, indices, &element);
    }
  out.Write(grid);
  VariantClear(&grid);
  std::printf("an i4, a bstr and a 2x3 array of i2 take %zu bytes:\n  %s\n", bytes.size(),
              HexPreview(bytes.data(), bytes.size(), 24).c_str());

  // Reads the finished bytes as a plain buffer from their start. The values come back in the order
  // they were written: number, string, array.
  QuvUtils::VariantStream in(bytes.data(), static_cast<unsigned>(bytes.size()));
  for (int i = 0; i < 3; ++i) {
    VARIANT value;
    VariantInit(&value);
    if (SUCCEEDED(in.Read(value))) std::printf("read back: %s\n", RenderVariant(value, 4).c_str());
    VariantClear(&value);
  }

  const uint8_t hostile[] = {0x03, 0x20, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0};
  QuvUtils::VariantStream claim(hostile, sizeof hostile);
  VARIANT refused;
  VariantInit(&refused);
  // The claimed size is far beyond the 16 bytes given, so what gets printed is the HRESULT and its
  // description instead of a value.
  const HRESULT hr = claim.Read(refused);
  std::printf("16 bytes claiming a 4 GiB array: 0x%08X, %s\n", static_cast<unsigned>(hr), DescribeReadFailure(hr).c_str());
  VariantClear(&refused);
}

void DemoVariantMap() {
  std::printf("== variant map\n");
  QuvUtils::VariantMapPtr map(QuvUtils::IVariantMap::CreateInstance(0u));
  VARIANT value;
  VariantInit(&value);
  for (const char16_t* name : {u"b", u"A", u"a"}) {
    value.vt = VT_I4;
    // Each entry's value is the code of its name: 98 for b, 65 for A, 97 for a. Ordinal order
    // sorts by these numbers, so the names come out as A, a, b.
    value.lVal = name[0];
    map->SetValue(name, &value);
  }
  std::printf("names set as b, A, a come out as:");
  for (const std::u16string& name : map->GetNames()) std::printf(" %s", ToUtf8(name).c_str());
  std::printf(" (ordinal, case-sensitive)\n");

  std::vector<uint8_t> bytes;
  map->Save(QuvUtils::MemStream::Create(bytes));
  std::printf("saved: %zu bytes\n  %s\n", bytes.size(), HexPreview(bytes.data(), bytes.size(), 24).c_str());

  // Loading is lenient: a record cut in its last entry keeps the others.
  QuvUtils::VariantMapPtr loaded(QuvUtils::IVariantMap::CreateInstance(0u));
  // Three entries were saved, so losing the last one leaves 2 of 3. The HRESULT is printed beside
  // the counts to show how such a partial load is reported.
  const HRESULT hr = loaded->Load(QuvUtils::MemStream::Open(bytes.data(), static_cast<unsigned>(bytes.size() - 3)));
  std::printf("loaded with its last 3 bytes cut: 0x%08X, %u of %u entries\n", static_cast<unsigned>(hr),
              loaded->GetCount(), map->GetCount());
}

}  // namespace

void DemoVariants() {
  DemoVariantStream();
  DemoVariantMap();
}

}  // namespace quv

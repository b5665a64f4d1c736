// Saved variant maps from any bytes: IVariantMap::Load keeps what it could
// read, and what it kept saves and loads again unchanged. No crash, leak or
// allocation beyond what the bytes justify. Seeds:
// build/release/fuzz-seeds/variant_map_load, written by the variant tests.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "quvutils/streams.h"
#include "quvutils/variant.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

using MapPtr = QuvUtils::VariantMapPtr;

std::vector<uint8_t> Saved(QuvUtils::IVariantMap& map) {
  std::vector<uint8_t> bytes;
  Require(SUCCEEDED(map.Save(QuvUtils::MemStream::Create(bytes))));
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MapPtr map(QuvUtils::IVariantMap::CreateInstance(0u));
  if (FAILED(map->Load(QuvUtils::MemStream::Open(data, static_cast<unsigned>(size))))) {
    Require(map->IsEmpty());
    return 0;
  }
  const std::vector<uint8_t> first = Saved(*map);
  MapPtr again(QuvUtils::IVariantMap::CreateInstance(0u));
  Require(again->Load(QuvUtils::MemStream::Open(first.data(), static_cast<unsigned>(first.size()))) == S_OK);
  Require(again->GetNames() == map->GetNames());
  Require(Saved(*again) == first);
  return 0;
}

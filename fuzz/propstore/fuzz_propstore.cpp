// Property stores from any bytes: reading never fails for a store, never
// reads past a record, and what it stored writes back as records that read
// into the same store again, byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "quvutils/propstore/memory_property_store.h"
#include "quvutils/propstore/property_store_ptr.h"
#include "quvutils/propstore/property_store_serialization.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// A store for one input, released with it.
class Store : public QuvUtils::PropertyStorePtr {
 public:
  Store() { Require(static_cast<bool>(*this)); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input, so that the address sanitizer sees any
  // read beyond it.
  const std::vector<uint8_t> input(data, data + size);
  Store first;
  Require(QuvUtils::DeserializePropertyStore(first.get(), input));

  std::vector<uint8_t> written;
  Require(QuvUtils::SerializePropertyStore(first.get(), written));
  Store second;
  Require(QuvUtils::DeserializePropertyStore(second.get(), written));
  std::vector<uint8_t> again;
  Require(QuvUtils::SerializePropertyStore(second.get(), again));
  Require(again == written);
  return 0;
}

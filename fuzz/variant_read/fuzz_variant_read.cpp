// Variant values from any bytes: VariantStream::Read either fails or gives
// values that write back and read again to the same bytes, and it never
// reads past its buffer, leaks, or allocates more than the bytes justify
// (run with -malloc_limit_mb). Objects of the tests' persistable class load
// and save in their persistent form. Seeds:
// build/release/fuzz-seeds/variant_read, written by the variant tests.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "quvutils/streams.h"
#include "quvutils/variant.h"
#include "tests/variant/persistable_object.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

std::vector<uint8_t> Encoded(const VARIANT& value) {
  std::vector<uint8_t> bytes;
  QuvUtils::VariantStream out(QuvUtils::MemStream::Create(bytes));
  out.SetStreamObjects(true);
  Require(SUCCEEDED(out.Write(value)));
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const QuvTest::RegisteredClass registered;
  Require(SUCCEEDED(registered.Result()));
  QuvUtils::VariantStream in(data, static_cast<unsigned>(size));
  for (;;) {
    QuvUtils::ScopedVariant value;
    if (FAILED(in.Read(value.Get()))) return 0;
    const std::vector<uint8_t> first = Encoded(value.Get());
    QuvUtils::ScopedVariant again;
    QuvUtils::VariantStream reread(first.data(), static_cast<unsigned>(first.size()));
    Require(SUCCEEDED(reread.Read(again.Get())));
    Require(Encoded(again.Get()) == first);
  }
}

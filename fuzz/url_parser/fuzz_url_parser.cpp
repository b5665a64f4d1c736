// The library's URL parser and composer on any text: a parsed record keeps
// every component within its limit, a composed URL fits its buffer, and
// what the composer writes parses again without fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "quvutils/systemio/url.h"
#include "systemio/url_components.h"

namespace {

namespace Components = SystemIO::URL::Components;

void Require(bool condition) {
  if (!condition) std::abort();
}

void CheckRecord(const Components::Record& record) {
  Require(record.scheme.size() <= Components::kMaxScheme || record.kind.has_value());
  Require(record.host.size() <= Components::kMaxHost);
  Require(record.user.size() <= Components::kMaxUser);
  Require(record.password.size() <= Components::kMaxPassword);
  Require(record.path.size() <= Components::kMaxPath);
  Require(record.extra.size() <= Components::kMaxExtra);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte splits the input into a URL and a new scheme.
  if (size == 0) return 0;
  const size_t units = (size - 1) / 2;
  std::u16string text(units, u'\0');
  for (size_t i = 0; i < units; ++i) text[i] = static_cast<char16_t>(data[1 + 2 * i] | (data[2 + 2 * i] << 8));
  const size_t split = units == 0 ? 0 : data[0] % (units + 1);
  const std::u16string url = text.substr(0, split);
  const std::u16string scheme = text.substr(split);

  Components::Record record;
  if (Components::Parse(url, record)) {
    CheckRecord(record);
    if (const auto composed = Components::Compose(record)) {
      Require(composed->size() < Components::kMaxComposed);
      Components::Record again;
      if (Components::Parse(*composed, again)) CheckRecord(again);
    }
  } else {
    Require(record.scheme.empty() && record.host.empty() && record.path.empty() && record.extra.empty() &&
            record.port == 0 && !record.kind);
  }

  // The public operations over the same texts, as null-terminated ones.
  const std::u16string terminated_url(url.c_str());
  const std::u16string terminated_scheme(scheme.c_str());
  Require(SystemIO::URL::GetPath(terminated_url.c_str()).size() <= Components::kMaxPath);
  Require(SystemIO::URL::ReplaceProtocol(terminated_url.c_str(), terminated_scheme.c_str()).size() <
          Components::kMaxComposed);
  return 0;
}

// The URL helpers that stand on the library's own parser and composer.
#include "quvutils/com_error.h"
#include "quvutils/systemio/url.h"
#include "systemio/url_components.h"

namespace SystemIO::URL {

std::u16string GetPath(LPCWSTR url) {
  if (!url) throw QuvUtils::ComError(E_FAIL);
  Components::Record record;
  if (!Components::Parse(url, record)) return {};
  return record.path;
}

std::u16string ReplaceProtocol(LPCWSTR url, LPCWSTR scheme) {
  if (!url || !scheme) throw QuvUtils::ComError(E_FAIL);
  // A text that does not parse would come back as the bare scheme
  // ('https://'), which is no URL: it gives the empty string instead.
  Components::Record record;
  if (!Components::Parse(url, record) || !Components::SetScheme(record, scheme)) return {};
  return Components::Compose(record).value_or(std::u16string());
}

}  // namespace SystemIO::URL

// Property-value triples from any bytes: the first byte picks the type name
// (one of the table's, or one that is not) and the vector flag, the rest is
// the value text as UTF-16 units. DeserializePropVariant either refuses the
// triple or gives a value that writes to a triple which reads back to the
// same text again (less the one empty element a ';' at the very end stood
// for, which reading drops), and the value clears without a leak.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "quvutils/propstore.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

constexpr const char16_t* kNames[] = {u"char",  u"byte",   u"short", u"ushort", u"int",    u"uint",
                                      u"int64", u"uint64", u"bool",  u"float",  u"double", u"bstr",
                                      u"cstr",  u"string", u"binary", u"Int"};

struct Triple {
  std::u16string name;
  bool vector = false;
  std::u16string text;
};

Triple Write(const PROPVARIANT& value) {
  Triple t;
  Require(QuvUtils::SerializePropVariant(value, t.name, t.vector, t.text));
  return t;
}

// A vector text whose last element is empty ends with a ';' that no '\'
// escapes; reading it gives one element fewer.
bool EndsWithEmptyElement(const std::u16string& text) {
  if (text.empty() || text.back() != u';') return false;
  size_t backslashes = 0;
  for (size_t i = text.size() - 1; i > 0 && text[i - 1] == u'\\'; --i) ++backslashes;
  return backslashes % 2 == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::u16string name = kNames[data[0] % std::size(kNames)];
  const bool vector = (data[0] & 0x80) != 0;
  std::u16string text((size - 1) / 2, u'\0');
  if (!text.empty()) std::memcpy(text.data(), data + 1, text.size() * sizeof(char16_t));

  PROPVARIANT value;
  PropVariantInit(&value);
  if (!QuvUtils::DeserializePropVariant(name, vector, text, value)) return 0;
  // Whatever was read is a value the writer can write, and what it writes
  // reads back to a value that writes the same text.
  const Triple first = Write(value);
  PROPVARIANT again;
  PropVariantInit(&again);
  Require(QuvUtils::DeserializePropVariant(first.name, first.vector, first.text, again));
  const Triple second = Write(again);
  std::u16string expected = first.text;
  if (first.vector && EndsWithEmptyElement(expected)) expected.pop_back();
  Require(second.name == first.name && second.vector == first.vector && second.text == expected);
  Require(PropVariantClear(&again) == S_OK);
  Require(PropVariantClear(&value) == S_OK);
  return 0;
}

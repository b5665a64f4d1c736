/*
 * Carries a PROPVARIANT through text by serializing it and writing the bytes as base64, then
 * undoing both steps. Each direction first asks the converter for a size and then fills a buffer
 * of that size. The caller's output is set only after the last conversion has worked.
 */
#include "propstore/binary_text.h"

#include <vector>

#include "platform/propvariant/internal.h"
#include "quvutils/platform/crypt.h"

namespace QuvUtils::PropText {

bool WriteBinaryText(const PROPVARIANT& value, std::u16string& text) {
  ULONG size = 0;
  StgConvertVariantToProperty(&value, CP_WINUNICODE, nullptr, &size, PID_ILLEGAL, FALSE, nullptr);
  if (size == 0) return false;
  std::vector<BYTE> bytes(size);
  auto* serialized = reinterpret_cast<SERIALIZEDPROPERTYVALUE*>(bytes.data());
  if (StgConvertVariantToProperty(&value, CP_WINUNICODE, serialized, &size, PID_ILLEGAL, FALSE, nullptr) == nullptr)
    return false;
  DWORD length = 0;
  if (!CryptBinaryToStringW(bytes.data(), size, CRYPT_STRING_BASE64, nullptr, &length) || length == 0) return false;
  std::u16string encoded(length, u'\0');
  if (!CryptBinaryToStringW(bytes.data(), size, CRYPT_STRING_BASE64, encoded.data(), &length)) return false;
  // The sizing call counted the terminating zero and the filling call does not, so this cuts the
  // last character.
  encoded.resize(length);
  text = std::move(encoded);
  return true;
}

bool ReadBinaryText(const std::u16string& text, PROPVARIANT& value) {
  DWORD size = 0;
  DWORD skipped = 0;
  DWORD format = 0;
  if (!CryptStringToBinaryW(text.c_str(), 0, CRYPT_STRING_BASE64, nullptr, &size, &skipped, &format) ||
      skipped != 0 || format != CRYPT_STRING_BASE64 || size == 0)
    return false;
  std::vector<BYTE> bytes(size, 0);
  if (!CryptStringToBinaryW(text.c_str(), 0, CRYPT_STRING_BASE64, bytes.data(), &size, nullptr, nullptr))
    return false;
  // The decoded bytes bound the reading: a value that does not fit in them
  // is refused.
  QuvUtils::PropVariant::TaskMemoryAllocator allocator;
  PROPVARIANT read;
  if (!StgConvertPropertyToVariantBounded(reinterpret_cast<const SERIALIZEDPROPERTYVALUE*>(bytes.data()), size,
                                          CP_WINUNICODE, &read, &allocator, nullptr))
    return false;
  // A shallow copy: the caller now owns what read points to, and whatever value held before is not
  // cleared.
  value = read;
  return true;
}

}  // namespace QuvUtils::PropText

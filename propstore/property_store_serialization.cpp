/*
 * Writes a property store as a run of records and reads it back. A record is a 4-byte
 * little-endian length, a 20-byte key and the serialized value; the length counts key and value
 * but not itself. SerializePropertyStore appends to its output, while DeserializePropertyStore
 * lets WalkPropertyStoreRecords find the records and ReadSerializedPropertyValue rebuild the
 * values. The walk checks only the framing, so a value that cannot be read costs that property and
 * not the ones after it.
 */
#include "quvutils/propstore/property_store_serialization.h"

#include <cstring>

#include "platform/propvariant/internal.h"
#include "quvutils/propstore/property_store_records.h"

namespace QuvUtils {
namespace {

constexpr size_t kLengthSize = 4;
constexpr size_t kKeySize = 20;

void AppendLittleEndian32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

uint32_t ReadLittleEndian32(const uint8_t* bytes) noexcept {
  // Widened before shifting, as a byte of 0x80 or more shifted by 24 would not fit in an int.
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

// Goes field by field, so the bytes do not depend on the machine's byte order. They add up to 4 +
// 2 + 2 + 8 + 4 = 20, at the offsets ReadKey uses.
void AppendKey(std::vector<uint8_t>& out, const PROPERTYKEY& key) {
  const GUID& id = key.fmtid;
  AppendLittleEndian32(out, id.Data1);
  for (uint16_t half : {id.Data2, id.Data3}) {
    out.push_back(static_cast<uint8_t>(half));
    out.push_back(static_cast<uint8_t>(half >> 8));
  }
  out.insert(out.end(), id.Data4, id.Data4 + sizeof id.Data4);
  AppendLittleEndian32(out, key.pid);
}

PROPERTYKEY ReadKey(const uint8_t* bytes) noexcept {
  PROPERTYKEY key{};
  key.fmtid.Data1 = ReadLittleEndian32(bytes);
  key.fmtid.Data2 = static_cast<uint16_t>(bytes[4] | bytes[5] << 8);
  key.fmtid.Data3 = static_cast<uint16_t>(bytes[6] | bytes[7] << 8);
  std::memcpy(key.fmtid.Data4, bytes + 8, sizeof key.fmtid.Data4);
  key.pid = ReadLittleEndian32(bytes + 16);
  return key;
}

// The serialized form of one value, or false when the format cannot hold it.
bool SerializeValue(const PROPVARIANT& value, std::vector<uint8_t>& scratch) {
  ULONG size = 0;
  StgConvertVariantToProperty(&value, CP_WINUNICODE, nullptr, &size, PID_ILLEGAL, FALSE, nullptr);
  if (size == 0) return false;
  // The writer wants a buffer aligned for its DWORD type field.
  std::vector<DWORD> aligned((size + sizeof(DWORD) - 1) / sizeof(DWORD));
  auto* buffer = reinterpret_cast<SERIALIZEDPROPERTYVALUE*>(aligned.data());
  ULONG written = size;
  if (StgConvertVariantToProperty(&value, CP_WINUNICODE, buffer, &written, PID_ILLEGAL, FALSE, nullptr) == nullptr ||
      written == 0)
    return false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(aligned.data());
  // Takes only the bytes written: a size of 10 needs 3 DWORDs, and the 2 bytes of rounding stay
  // behind.
  scratch.assign(bytes, bytes + written);
  return true;
}

}  // namespace

bool SerializePropertyStore(IPropertyStore* store, std::vector<uint8_t>& out) {
  if (store == nullptr) return false;
  DWORD count = 0;
  if (FAILED(store->GetCount(&count))) count = 0;
  std::vector<uint8_t> scratch;
  for (DWORD index = 0; index < count; ++index) {
    PROPERTYKEY key{};
    store->GetAt(index, &key);
    PROPVARIANT value;
    PropVariantInit(&value);
    store->GetValue(key, &value);
    const bool converted = SerializeValue(value, scratch);
    PropVariantClear(&value);
    // Records appended for earlier properties stay in out.
    if (!converted) return false;
    // A value of 8 bytes gives a length of 28 and a record of 32 bytes.
    AppendLittleEndian32(out, static_cast<uint32_t>(scratch.size() + kKeySize));
    AppendKey(out, key);
    out.insert(out.end(), scratch.begin(), scratch.end());
  }
  return true;
}

bool DeserializePropertyStore(IPropertyStore* store, const std::vector<uint8_t>& in) {
  if (store == nullptr) return false;
  // Values are stored as their records are met, so those ahead of a broken record remain in the
  // store.
  WalkPropertyStoreRecords(in, [store](const PropertyStoreRecord& record) {
    PROPVARIANT value;
    if (!ReadSerializedPropertyValue(record.value, value)) return;
    store->SetValue(record.key, value);
    PropVariantClear(&value);
  });
  return true;
}

PropertyStoreWalk WalkPropertyStoreRecords(std::span<const uint8_t> bytes,
                                           const std::function<void(const PropertyStoreRecord&)>& visit) {
  size_t position = 0;
  while (position < bytes.size()) {
    const size_t rest = bytes.size() - position;
    if (rest < kLengthSize) return {PropertyStoreStop::kCutLength, position};
    const uint32_t length = ReadLittleEndian32(bytes.data() + position);
    // Guards the key read and the subtraction of kKeySize below, which would wrap for a length
    // under 20.
    if (length < kKeySize) return {PropertyStoreStop::kShortLength, position};
    // Subtracts from rest, known to be at least 4, since adding 4 to a length near 0xFFFFFFFF
    // could wrap where size_t has 32 bits.
    if (length > rest - kLengthSize) return {PropertyStoreStop::kPastEnd, position};
    const uint8_t* record = bytes.data() + position + kLengthSize;
    // The value is a view into bytes, so a visitor that keeps it must keep the bytes alive too.
    visit(PropertyStoreRecord{position, ReadKey(record), bytes.subspan(position + kLengthSize + kKeySize, length - kKeySize)});
    position += kLengthSize + length;
  }
  return {PropertyStoreStop::kEnd, position};
}

bool ReadSerializedPropertyValue(std::span<const uint8_t> bytes, PROPVARIANT& value, ULONG* consumed) {
  // Set before the size test, so input that is refused there still leaves an empty value and a
  // count of 0.
  PropVariantInit(&value);
  if (consumed != nullptr) *consumed = 0;
  // Fewer bytes than a type field hold no value; the reader is not asked.
  if (bytes.size() < sizeof(DWORD) || bytes.size() > ULONG{0xFFFFFFFF}) return false;
  // The reader wants its input aligned for the DWORD type field.
  std::vector<DWORD> aligned((bytes.size() + sizeof(DWORD) - 1) / sizeof(DWORD));
  std::memcpy(aligned.data(), bytes.data(), bytes.size());
  PropVariant::TaskMemoryAllocator allocator;
  return StgConvertPropertyToVariantBounded(reinterpret_cast<const SERIALIZEDPROPERTYVALUE*>(aligned.data()),
                                            static_cast<ULONG>(bytes.size()), CP_WINUNICODE, &value, &allocator,
                                            consumed) != FALSE;
}

}  // namespace QuvUtils

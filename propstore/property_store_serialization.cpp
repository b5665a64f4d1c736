#include "quvutils/propstore/property_store_serialization.h"

#include <cstring>

namespace QuvUtils {
namespace {

constexpr size_t kLengthSize = 4;
constexpr size_t kKeySize = 20;

// Hands the reader's blocks to the task allocator, which PropVariantClear
// frees them through.
class TaskMemoryAllocator final : public PMemoryAllocator {
 public:
  void* Allocate(ULONG size) override { return CoTaskMemAlloc(size); }
  void Free(void* block) override { CoTaskMemFree(block); }
};

void AppendLittleEndian32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

uint32_t ReadLittleEndian32(const uint8_t* bytes) noexcept {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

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
    if (!converted) return false;
    AppendLittleEndian32(out, static_cast<uint32_t>(scratch.size() + kKeySize));
    AppendKey(out, key);
    out.insert(out.end(), scratch.begin(), scratch.end());
  }
  return true;
}

bool DeserializePropertyStore(IPropertyStore* store, const std::vector<uint8_t>& in) {
  if (store == nullptr) return false;
  TaskMemoryAllocator allocator;
  // The reader wants its input aligned for the DWORD type field; one
  // record's value at a time is copied into this buffer.
  std::vector<DWORD> aligned;
  size_t position = 0;
  while (in.size() - position >= kLengthSize) {
    const uint32_t length = ReadLittleEndian32(in.data() + position);
    const size_t rest = in.size() - position - kLengthSize;
    if (length > rest || length < kKeySize) break;
    const uint8_t* record = in.data() + position + kLengthSize;
    const PROPERTYKEY key = ReadKey(record);
    const size_t value_size = length - kKeySize;
    position += kLengthSize + length;
    // Fewer bytes than a type field: no value to read, the record is skipped.
    if (value_size < sizeof(DWORD)) continue;
    aligned.assign((value_size + sizeof(DWORD) - 1) / sizeof(DWORD), 0);
    std::memcpy(aligned.data(), record + kKeySize, value_size);
    PROPVARIANT value;
    PropVariantInit(&value);
    if (StgConvertPropertyToVariantBounded(reinterpret_cast<const SERIALIZEDPROPERTYVALUE*>(aligned.data()),
                                           static_cast<ULONG>(value_size), CP_WINUNICODE, &value, &allocator,
                                           nullptr)) {
      store->SetValue(key, value);
      PropVariantClear(&value);
    }
  }
  return true;
}

}  // namespace QuvUtils

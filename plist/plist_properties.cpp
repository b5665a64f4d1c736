/*
 * Looks up, copies and changes a property list's entries by key, where a missing key and an empty
 * entry both give length 0 and only ExistProp tells them apart.
 */
#include <algorithm>
#include <cstring>

#include "quvutils/plist.h"

namespace PList {

bool ExistProp(const PropertyList& list, int32_t key) { return list.contains(key); }

uint32_t GetDataSize(const PropertyList& list, int32_t key) {
  const auto entry = list.find(key);
  return entry == list.end() ? 0 : static_cast<uint32_t>(entry->second.size());
}

// The pointer goes into the entry's own bytes, so a later PutProp on that key can leave it
// dangling.
void* GetPropW(PropertyList& list, int32_t key, uint32_t* length) {
  const auto entry = list.find(key);
  if (entry == list.end()) {
    if (length) *length = 0;
    return nullptr;
  }
  std::vector<uint8_t>& data = entry->second;
  if (length) *length = static_cast<uint32_t>(data.size());
  return data.empty() ? nullptr : data.data();
}

uint32_t CopyPropData(const PropertyList& list, int32_t key, void* destination, uint32_t capacity) {
  const auto entry = list.find(key);
  if (entry == list.end() || destination == nullptr) return 0;
  const std::vector<uint8_t>& data = entry->second;
  const auto copied = static_cast<uint32_t>(std::min<size_t>(data.size(), capacity));
  // The destination may be the entry's own bytes.
  if (copied > 0) std::memmove(destination, data.data(), copied);
  return copied;
}

void PutProp(PropertyList& list, int32_t key, const void* data, uint32_t length) {
  if (length == 0) {
    list.erase(key);
  } else if (data == nullptr) {
    // Resizes in place: old bytes stay up to the new length and growth is zero-filled, so {7, 9}
    // put with length 4 becomes {7, 9, 0, 0}.
    list[key].resize(length);
  } else {
    // Built before the old entry goes, since the bytes may be that entry's.
    const auto* bytes = static_cast<const uint8_t*>(data);
    list.insert_or_assign(key, std::vector<uint8_t>(bytes, bytes + length));
  }
}

}  // namespace PList

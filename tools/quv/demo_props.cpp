// The property store part of 'quv demo'.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "propvar_values.h"
#include "quvutils/propstore.h"

namespace quv {

// Fills a property store with three properties, serializes it to bytes, lists the records found
// there and loads them into a second store that already has a title. The byte vector is the only
// link between the two stores. Both are plain COM pointers, so each is released by hand at the
// end.
void DemoPropertyStores() {
  std::printf("== property stores\n");
  // {F29F85E0-4FF9-1068-AB91-08002B27B3D9}: the summary information set.
  constexpr GUID kSummary = {0xF29F85E0, 0x4FF9, 0x1068, {0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9}};
  // A key is the GUID of a set plus a number within it. These three share the set and differ only
  // in the number, which is the pid printed for each record below.
  const PROPERTYKEY title = {kSummary, 2};
  const PROPERTYKEY keywords = {kSummary, 5};
  const PROPERTYKEY pages = {kSummary, 14};

  IPropertyStore* store = QuvUtils::CreatePropertyStore();
  QuvUtils::SetStringProp(store, title, u"Quarterly report");
  QuvUtils::SetListStringProp(store, keywords, u"sales; 2026 ,draft");
  QuvUtils::SetIntProp(store, pages, 12);
  std::printf("title %s, keywords %s, pages %s\n", ToUtf8(QuvUtils::GetString(store, title)).c_str(),
              ToUtf8(QuvUtils::GetString(store, keywords)).c_str(), ToUtf8(QuvUtils::GetString(store, pages)).c_str());

  std::vector<uint8_t> bytes;
  QuvUtils::SerializePropertyStore(store, bytes);
  std::printf("serialized: %zu bytes, a record per property in key order\n", bytes.size());
  // The callback runs for each record in the bytes. A record carries its value still serialized,
  // so it is decoded into a fresh PropValue to learn its type.
  QuvUtils::WalkPropertyStoreRecords(bytes, [](const QuvUtils::PropertyStoreRecord& record) {
    PropValue value;
    QuvUtils::ReadSerializedPropertyValue(record.value, value.get());
    std::printf("  at %3zu: pid %2u, %s\n", record.offset, static_cast<unsigned>(record.key.pid),
                PropTypeName(value.get().vt).c_str());
  });

  IPropertyStore* copy = QuvUtils::CreatePropertyStore();
  // Uses the same key as the serialized title, so the load meets an existing value instead of
  // adding a fourth property.
  QuvUtils::SetStringProp(copy, title, u"an older title");
  QuvUtils::DeserializePropertyStore(copy, bytes);
  // Of title, keywords and pages, two remain after this.
  QuvUtils::DeleteProp(copy, pages);
  DWORD count = 0;
  copy->GetCount(&count);
  std::printf("read into a store that held an older title: title %s; after deleting pages, %u left\n",
              ToUtf8(QuvUtils::GetString(copy, title)).c_str(), static_cast<unsigned>(count));
  copy->Release();
  store->Release();
}

}  // namespace quv

/*
 * Releases what PROPVARIANTs of known types own, singly or over an array, and resets them to
 * empty.
 */
#include "quvutils/platform/propvariant.h"
#include "value_kinds.h"
#include "value_release.h"

extern "C" HRESULT PropVariantClear(PROPVARIANT* value) noexcept {
  if (value == nullptr) return S_OK;
  // An unknown tag does not tell which union member is in use, so the value is refused untouched.
  if (!QuvUtils::PropVariant::IsValidInMemory(value->vt)) return STG_E_INVALIDPARAMETER;
  auto task_free = [](void* block) { CoTaskMemFree(block); };
  QuvUtils::PropVariant::ReleaseValue(*value, task_free);
  PropVariantInit(value);
  return S_OK;
}

extern "C" HRESULT FreePropVariantArray(ULONG count, PROPVARIANT* values) noexcept {
  if (values == nullptr) return S_OK;
  HRESULT result = S_OK;
  for (ULONG i = 0; i < count; ++i) {
    // A failure does not end the loop, so the later values are still released.
    if (FAILED(PropVariantClear(&values[i]))) {
      // A value the platform does not know is zeroed all the same.
      PropVariantInit(&values[i]);
      result = STG_E_INVALIDPARAMETER;
    }
  }
  return result;
}

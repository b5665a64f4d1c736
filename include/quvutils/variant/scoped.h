// Owners of the platform's values: a VARIANT cleared and a BSTR freed when
// their owner goes, for code that must not leak them on any path.
#pragma once

#include "quvutils/platform/oleaut.h"

namespace QuvUtils {

class ScopedVariant {
 public:
  ScopedVariant() noexcept { VariantInit(&m_value); }
  ~ScopedVariant() { VariantClear(&m_value); }
  ScopedVariant(const ScopedVariant&) = delete;
  ScopedVariant& operator=(const ScopedVariant&) = delete;

  VARIANT& Get() noexcept { return m_value; }
  const VARIANT& Get() const noexcept { return m_value; }
  VARIANT* operator->() noexcept { return &m_value; }
  VARIANT* Ptr() noexcept { return &m_value; }
  // Clears the value and leaves VT_EMPTY.
  void Reset() noexcept {
    VariantClear(&m_value);
    VariantInit(&m_value);
  }

 private:
  VARIANT m_value;
};

class ScopedBstr {
 public:
  ScopedBstr() noexcept = default;
  // Takes over `text`.
  explicit ScopedBstr(BSTR text) noexcept : m_text(text) {}
  ~ScopedBstr() { SysFreeString(m_text); }
  ScopedBstr(const ScopedBstr&) = delete;
  ScopedBstr& operator=(const ScopedBstr&) = delete;

  // For out-parameters: what is stored there is owned from then on.
  BSTR& Get() noexcept { return m_text; }
  BSTR Get() const noexcept { return m_text; }

 private:
  BSTR m_text = nullptr;
};

}  // namespace QuvUtils

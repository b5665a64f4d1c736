// Safe arrays as the reference tables name them: "SafeArrayCreate 2 dims
// [{2,0},{3,10}]" (bounds as passed, {count,lower} each) or, for hand-made
// descriptors, "AllocDescriptor(2), rgsabound[0]={3,10} rgsabound[1]={2,0}"
// (the entries in descriptor order).
#pragma once

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "quvutils/platform/oleaut.h"

namespace QuvTest {

inline std::vector<SAFEARRAYBOUND> BoundsNamed(const std::string& name) {
  static const std::regex bound(R"(\{(-?\d+)(?: elements, lLbound |,)(-?\d+)\})");
  std::vector<SAFEARRAYBOUND> bounds;
  for (auto it = std::sregex_iterator(name.begin(), name.end(), bound); it != std::sregex_iterator(); ++it)
    bounds.push_back({static_cast<ULONG>(std::stoul((*it)[1])), static_cast<LONG>(std::stol((*it)[2]))});
  return bounds;
}

// A VT_I4 array made as the name says; null for "NULL array".
inline SAFEARRAY* ArrayNamed(const std::string& name) {
  if (name.rfind("NULL", 0) == 0) return nullptr;
  const std::vector<SAFEARRAYBOUND> bounds = BoundsNamed(name);
  if (name.rfind("AllocDescriptor", 0) == 0) {
    SAFEARRAY* psa = nullptr;
    if (FAILED(SafeArrayAllocDescriptor(static_cast<UINT>(bounds.size()), &psa))) return nullptr;
    for (size_t i = 0; i < bounds.size(); ++i) psa->rgsabound[i] = bounds[i];
    psa->cbElements = sizeof(LONG);
    SafeArrayAllocData(psa);
    return psa;
  }
  return SafeArrayCreate(VT_I4, static_cast<UINT>(bounds.size()), bounds.data());
}

struct ArrayDeleter {
  void operator()(SAFEARRAY* psa) const {
    if (psa != nullptr) psa->cLocks = 0;
    SafeArrayDestroy(psa);
  }
};
using ArrayPtr = std::unique_ptr<SAFEARRAY, ArrayDeleter>;

// "[0,10,-1]" as an index vector.
inline std::vector<LONG> IndicesNamed(const std::string& text) {
  std::vector<LONG> indices;
  static const std::regex number(R"(-?\d+)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), number); it != std::sregex_iterator(); ++it)
    indices.push_back(static_cast<LONG>(std::stol(it->str())));
  return indices;
}

}  // namespace QuvTest

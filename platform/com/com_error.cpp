/*
 * Builds the text of a COM error once, when the exception is made, so that what() merely hands out
 * the stored buffer and has nothing left to format or allocate.
 */
#include "quvutils/com_error.h"

#include <cstdio>

namespace QuvUtils {

namespace {

struct CodeName {
  HRESULT code;
  const char* name;
};

constexpr CodeName kCodeNames[] = {
    {E_NOTIMPL, "E_NOTIMPL"},       {E_NOINTERFACE, "E_NOINTERFACE"}, {E_POINTER, "E_POINTER"},
    {E_ABORT, "E_ABORT"},           {E_FAIL, "E_FAIL"},               {E_UNEXPECTED, "E_UNEXPECTED"},
    {E_ACCESSDENIED, "E_ACCESSDENIED"}, {E_HANDLE, "E_HANDLE"},       {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
    {E_INVALIDARG, "E_INVALIDARG"},
};

}  // namespace

// A code missing from the table keeps its hex digits and loses only the name: E_FAIL gives "COM
// error 0x80004005 (E_FAIL)".
ComError::ComError(HRESULT error) noexcept : m_error(error) {
  const char* name = nullptr;
  for (const auto& entry : kCodeNames)
    if (entry.code == error) name = entry.name;
  if (name)
    std::snprintf(m_message, sizeof m_message, "COM error 0x%08X (%s)", static_cast<unsigned>(error), name);
  else
    std::snprintf(m_message, sizeof m_message, "COM error 0x%08X", static_cast<unsigned>(error));
}

const char* ComError::what() const noexcept { return m_message; }

}  // namespace QuvUtils

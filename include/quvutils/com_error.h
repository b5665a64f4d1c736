// The exception the library raises for a failure that it reports as an
// HRESULT, where its interface has no status to return (the URL parser's
// null arguments, for one).
#pragma once

#include <exception>

#include "quvutils/export.h"
#include "quvutils/platform/com.h"

namespace QuvUtils {

class QUVUTILS_API ComError : public std::exception {
 public:
  explicit ComError(HRESULT error) noexcept;

  HRESULT Error() const noexcept { return m_error; }

  // "COM error 0x80004005 (E_FAIL)": the code in hex, and its name when it
  // is one of the common ones.
  const char* what() const noexcept override;

 private:
  HRESULT m_error;
  char m_message[64];
};

}  // namespace QuvUtils

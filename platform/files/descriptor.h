// A POSIX descriptor closed on every path out of a scope.
#pragma once

#include <unistd.h>

namespace QuvUtils::Platform {

class UniqueDescriptor {
 public:
  explicit UniqueDescriptor(int descriptor) noexcept : m_descriptor(descriptor) {}
  ~UniqueDescriptor() {
    if (m_descriptor >= 0) ::close(m_descriptor);
  }
  UniqueDescriptor(const UniqueDescriptor&) = delete;
  UniqueDescriptor& operator=(const UniqueDescriptor&) = delete;

  int get() const noexcept { return m_descriptor; }
  bool valid() const noexcept { return m_descriptor >= 0; }
  // Closes now, for callers that must know whether the close succeeded
  // (a write may report its failure only there).
  int Close() noexcept {
    const int result = ::close(m_descriptor);
    m_descriptor = -1;
    return result;
  }

 private:
  int m_descriptor;
};

}  // namespace QuvUtils::Platform

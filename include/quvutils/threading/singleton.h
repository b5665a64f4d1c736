// One instance of T per process, created by the first GetInstance, even when
// several threads make that first call at the same time.
//
// T names WSingleton<T> its friend when its constructor is private, so that
// only the singleton creates it. The instance lives until ReleaseInstance or
// the end of the process. ReleaseInstance is for the end of the process: a
// reference obtained before it dangles afterwards, and the next GetInstance
// creates a new instance.
//
// Each program module that instantiates WSingleton<T> has its own instance
// unless the instantiation is exported from one module.
#pragma once

#include <atomic>
#include <mutex>

namespace QuvUtl {

template <class T>
class WSingleton {
 public:
  static T& GetInstance() {
    if (T* instance = m_pInstance.published.load(std::memory_order_acquire)) return *instance;
    std::lock_guard<std::mutex> creating(m_pInstance.creation);
    if (T* instance = m_pInstance.published.load(std::memory_order_relaxed)) return *instance;
    T* created = new T();
    m_pInstance.published.store(created, std::memory_order_release);
    return *created;
  }

  static void ReleaseInstance() {
    std::lock_guard<std::mutex> creating(m_pInstance.creation);
    delete m_pInstance.published.exchange(nullptr, std::memory_order_acq_rel);
  }

 protected:
  WSingleton() = default;
  ~WSingleton() = default;

 private:
  // Owns the instance: frees it when the process ends.
  struct Owner {
    std::atomic<T*> published{nullptr};
    std::mutex creation;
    ~Owner() { delete published.load(std::memory_order_acquire); }
  };

  static constinit inline Owner m_pInstance{};
};

}  // namespace QuvUtl

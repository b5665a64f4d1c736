// A reader-writer lock for objects that applications share between threads,
// its two scoped guards and a mix-in that gives any class a lock of its own.
//
// Rules for code that uses it: any number of readers may hold the lock at
// once and a writer holds it alone; a thread must not acquire it again while
// it holds it (the lock is not recursive) and must not turn a shared hold
// into an exclusive one. Every acquisition is paired with the release of the
// same kind on the same thread. The lock must not be held when destroyed.
//
// Locks and guards are neither copyable nor movable: a copy would share or
// duplicate the state of a held lock, and a copied guard would release twice.
#pragma once

#include <shared_mutex>

#include "quvutils/export.h"

// Acquisition and release are inline so that a held lock costs what the
// underlying shared mutex costs, and no call more.
class QUVUTILS_API ThreadLock {
 public:
  ThreadLock() = default;
  virtual ~ThreadLock();

  ThreadLock(const ThreadLock&) = delete;
  ThreadLock& operator=(const ThreadLock&) = delete;

  void AcquireRead() { m_lock.lock_shared(); }
  void ReleaseRead() { m_lock.unlock_shared(); }
  void AcquireWrite() { m_lock.lock(); }
  void ReleaseWrite() { m_lock.unlock(); }

 private:
  std::shared_mutex m_lock;
};

// Gives a class a lock of its own, which can be taken through a const object.
// A copy gets a fresh, unlocked lock: the lock guards an object, not a value,
// so copying an object never copies or shares the state of its lock.
class QUVUTILS_API Lockable {
 public:
  Lockable() = default;
  Lockable(const Lockable&) noexcept {}
  Lockable& operator=(const Lockable&) noexcept { return *this; }
  ~Lockable() = default;

  ThreadLock& GetLock() const { return m_lock; }

 private:
  mutable ThreadLock m_lock;
};

// Holds a lock shared for the guard's lifetime.
class QUVUTILS_API ReadLock {
 public:
  [[nodiscard]] explicit ReadLock(ThreadLock& lock) : m_lock(lock) { m_lock.AcquireRead(); }
  [[nodiscard]] explicit ReadLock(const Lockable& object) : ReadLock(object.GetLock()) {}
  [[nodiscard]] explicit ReadLock(const Lockable* object) : ReadLock(object->GetLock()) {}
  virtual ~ReadLock() { m_lock.ReleaseRead(); }

  ReadLock(const ReadLock&) = delete;
  ReadLock& operator=(const ReadLock&) = delete;

 private:
  ThreadLock& m_lock;
};

// Holds a lock exclusively for the guard's lifetime.
class QUVUTILS_API WriteLock {
 public:
  [[nodiscard]] explicit WriteLock(ThreadLock& lock) : m_lock(lock) { m_lock.AcquireWrite(); }
  [[nodiscard]] explicit WriteLock(const Lockable& object) : WriteLock(object.GetLock()) {}
  [[nodiscard]] explicit WriteLock(const Lockable* object) : WriteLock(object->GetLock()) {}
  virtual ~WriteLock() { m_lock.ReleaseWrite(); }

  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;

 private:
  ThreadLock& m_lock;
};

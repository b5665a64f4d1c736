#include "quvutils/threading/thread_lock.h"

// The one home of the lock's virtual table.
ThreadLock::~ThreadLock() = default;

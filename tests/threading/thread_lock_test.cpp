#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <type_traits>

#include "quvutils/threading.h"

namespace {

using namespace std::chrono_literals;

// Long enough for any thread that is free to proceed; a failure to wait
// shows up far sooner than this.
constexpr auto kPatience = 10s;
// How long a thread that must wait is watched for not proceeding.
constexpr auto kBlockedWatch = 20ms;

static_assert(!std::is_copy_constructible_v<ThreadLock> && !std::is_copy_assignable_v<ThreadLock>);
static_assert(!std::is_copy_constructible_v<ReadLock> && !std::is_copy_assignable_v<ReadLock>);
static_assert(!std::is_copy_constructible_v<WriteLock> && !std::is_copy_assignable_v<WriteLock>);
static_assert(!std::is_move_constructible_v<ReadLock> && !std::is_move_constructible_v<WriteLock>);

// Holds the object's lock in one of the ways a guard can take it and runs
// the body while it is held.
struct GuardForm {
  std::string name;
  bool exclusive;
  std::function<void(const Lockable&, const std::function<void()>&)> hold;
};

const GuardForm kGuardForms[] = {
    {"ReadLock(object)", false, [](const Lockable& o, const std::function<void()>& body) { ReadLock guard(o); body(); }},
    {"ReadLock(&object)", false, [](const Lockable& o, const std::function<void()>& body) { ReadLock guard(&o); body(); }},
    {"ReadLock(GetLock())", false,
     [](const Lockable& o, const std::function<void()>& body) { ReadLock guard(o.GetLock()); body(); }},
    {"WriteLock(object)", true, [](const Lockable& o, const std::function<void()>& body) { WriteLock guard(o); body(); }},
    {"WriteLock(&object)", true, [](const Lockable& o, const std::function<void()>& body) { WriteLock guard(&o); body(); }},
    {"WriteLock(GetLock())", true,
     [](const Lockable& o, const std::function<void()>& body) { WriteLock guard(o.GetLock()); body(); }},
    {"AcquireRead", false,
     [](const Lockable& o, const std::function<void()>& body) {
       o.GetLock().AcquireRead();
       body();
       o.GetLock().ReleaseRead();
     }},
    {"AcquireWrite", true,
     [](const Lockable& o, const std::function<void()>& body) {
       o.GetLock().AcquireWrite();
       body();
       o.GetLock().ReleaseWrite();
     }},
};

// Every way of taking the lock reaches the same lock, holds it in its own
// kind, and gives exactly that hold back: two readers share it, anything
// with a writer waits, and the waiter proceeds once the first hold is gone.
TEST(ThreadLockTest, EveryGuardFormSharesOrExcludesAsItsKindSays) {
  for (const GuardForm& holder : kGuardForms) {
    for (const GuardForm& contender : kGuardForms) {
      SCOPED_TRACE(holder.name + " then " + contender.name);
      const bool mustWait = holder.exclusive || contender.exclusive;
      Lockable object;
      std::promise<void> acquired;
      std::future<void> acquiredSignal = acquired.get_future();
      std::thread other;
      holder.hold(object, [&] {
        other = std::thread([&] { contender.hold(object, [&] { acquired.set_value(); }); });
        if (mustWait)
          EXPECT_EQ(acquiredSignal.wait_for(kBlockedWatch), std::future_status::timeout);
        else
          EXPECT_EQ(acquiredSignal.wait_for(kPatience), std::future_status::ready);
      });
      EXPECT_EQ(acquiredSignal.wait_for(kPatience), std::future_status::ready);
      other.join();
    }
  }
}

// A writer waits until the last of several readers is gone.
TEST(ThreadLockTest, WriterWaitsForTheLastReader) {
  Lockable object;
  constexpr int kReaders = 3;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> holding{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < kReaders; ++i)
    readers.emplace_back([&, i] {
      ReadLock guard(object);
      ++holding;
      // The readers leave one after another, the last after a pause.
      released.wait();
      if (i == kReaders - 1) std::this_thread::sleep_for(kBlockedWatch);
      --holding;
    });
  while (holding != kReaders) std::this_thread::yield();

  std::atomic<int> readersSeenByWriter{-1};
  std::thread writer([&] {
    WriteLock guard(object);
    readersSeenByWriter = holding.load();
  });
  std::this_thread::sleep_for(kBlockedWatch);
  EXPECT_EQ(readersSeenByWriter, -1);
  release.set_value();
  for (auto& reader : readers) reader.join();
  writer.join();
  EXPECT_EQ(readersSeenByWriter, 0);
}

// A copy guards a different object, so it gets a lock of its own, free
// while the original's is held.
TEST(ThreadLockTest, CopiedLockableHasAFreshLock) {
  Lockable original;
  WriteLock held(original);
  const Lockable copy(original);
  Lockable assigned;
  assigned = original;
  auto writeCopies = std::async(std::launch::async, [&] {
    WriteLock first(copy);
    WriteLock second(assigned);
  });
  EXPECT_EQ(writeCopies.wait_for(kPatience), std::future_status::ready);
}

}  // namespace

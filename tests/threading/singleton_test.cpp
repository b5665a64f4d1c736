/*
 * Checks that WSingleton creates one instance even when several threads ask for it first at the
 * same moment, and that a released instance is destroyed once and replaced on the next call.
 * Counted records its constructions and destructions for both tests. Each test ends by releasing
 * the instance, so the next one starts with none.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <set>
#include <thread>
#include <vector>

#include "quvutils/threading/singleton.h"

namespace {

class Counted {
 public:
  ~Counted() { ++destroyed; }

  // The counters are not reset between tests, so each test compares them with the values it read
  // at its start.
  static inline std::atomic<int> constructed{0};
  static inline std::atomic<int> destroyed{0};

 private:
  friend class QuvUtl::WSingleton<Counted>;
  Counted() {
    ++constructed;
    // Keeps the first creation open long enough for the others to arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
};

using CountedSingleton = QuvUtl::WSingleton<Counted>;

TEST(SingletonTest, ConcurrentFirstCallsCreateOneInstance) {
  const int constructedBefore = Counted::constructed;
  constexpr int kThreads = 8;
  std::latch go(kThreads);
  std::vector<const Counted*> seen(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      // Holds each thread until all eight have arrived, so their first calls overlap.
      go.arrive_and_wait();
      // Each thread writes its own element of a vector sized beforehand, so no lock is needed.
      seen[i] = &CountedSingleton::GetInstance();
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(std::set<const Counted*>(seen.begin(), seen.end()).size(), 1u);
  EXPECT_EQ(Counted::constructed - constructedBefore, 1);
  CountedSingleton::ReleaseInstance();
}

TEST(SingletonTest, ReleaseInstanceDestroysItAndTheNextCallCreatesAnother) {
  const int constructedBefore = Counted::constructed;
  const int destroyedBefore = Counted::destroyed;
  CountedSingleton::GetInstance();
  EXPECT_EQ(&CountedSingleton::GetInstance(), &CountedSingleton::GetInstance());
  EXPECT_EQ(Counted::constructed - constructedBefore, 1);

  CountedSingleton::ReleaseInstance();
  EXPECT_EQ(Counted::destroyed - destroyedBefore, 1);
  CountedSingleton::ReleaseInstance();  // nothing left to destroy
  EXPECT_EQ(Counted::destroyed - destroyedBefore, 1);

  CountedSingleton::GetInstance();
  EXPECT_EQ(Counted::constructed - constructedBefore, 2);
  CountedSingleton::ReleaseInstance();
  EXPECT_EQ(Counted::destroyed - destroyedBefore, 2);
}

}  // namespace

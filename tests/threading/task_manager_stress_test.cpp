// Several threads adding, removing, finishing, reprioritising and
// collecting over one small set of keys at once. Every accepted task must
// receive releaseTask exactly once and nothing after it; a refused task
// must receive nothing; and nothing may deadlock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "task_probes.h"

namespace QuvTest {
namespace {

class CountingTask final : public QuvUtils::Task {
 public:
  void prepareTask() override { Count(prepared); }
  void runTask() override {
    Count(ran);
    // Long enough for other threads to find it running.
    for (int spin = 0; spin < 2000 && !m_bQuit; ++spin) std::atomic_signal_fence(std::memory_order_seq_cst);
  }
  void taskCollected() override {
    if (ran == 0) misuse = true;
    Count(collected);
  }
  void releaseTask() override { Count(released); }
  void quitTask() override {
    if (released != 0) misuse = true;
    Task::quitTask();
  }

  std::atomic<int> prepared{0};
  std::atomic<int> ran{0};
  std::atomic<int> collected{0};
  std::atomic<int> released{0};
  // A call that must not happen: a second call of a kind, any call after
  // releaseTask, or taskCollected before a run.
  std::atomic<bool> misuse{false};
  bool accepted = false;

 private:
  void Count(std::atomic<int>& calls) {
    if (released != 0 || calls.fetch_add(1) != 0) misuse = true;
  }
};

TEST(StressTest, ConcurrentCallersReleaseEveryTaskExactlyOnce) {
  Watchdog watchdog(std::chrono::seconds(60));
  constexpr int kCallers = 4;
  constexpr int kCallsPerCaller = 20000;
  constexpr int kKeys = 24;
  QuvUtils::BackgroundTaskManager& manager = QuvUtils::BackgroundTaskManager::instance();
  {
    ProcessorLimit limit(std::min(4, AllowedProcessorCount()));
    manager.start();
  }

  std::vector<std::vector<std::unique_ptr<CountingTask>>> made(kCallers);
  std::vector<std::thread> callers;
  for (int caller = 0; caller < kCallers; ++caller)
    callers.emplace_back([&, caller] {
      std::mt19937 random(static_cast<unsigned>(caller) + 1);
      for (int call = 0; call < kCallsPerCaller; ++call) {
        const std::u16string id = u"k" + std::u16string(1, static_cast<char16_t>(u'a' + random() % kKeys));
        const auto priority = static_cast<int32_t>(random() % 7) - 3;
        switch (random() % 8) {
          case 0:
          case 1:
          case 2: {
            auto task = std::make_unique<CountingTask>();
            task->accepted = manager.addTask(task.get(), id.c_str(), priority, u"stress");
            made[caller].push_back(std::move(task));
            break;
          }
          case 3:
            manager.removeTask(id.c_str(), u"stress");
            break;
          case 4:
            manager.finishTask(id.c_str(), u"stress");
            break;
          case 5:
            manager.setTaskPriority(id.c_str(), u"stress", priority);
            break;
          case 6:
            manager.collectTask(id.c_str(), u"stress");
            break;
          case 7:
            if (random() % 4 == 0)
              manager.collectFinishedTasks();
            else
              static_cast<void>(manager.hasTask(id.c_str(), u"stress"));
            break;
        }
      }
    });
  for (auto& thread : callers) thread.join();
  manager.stop();

  int accepted = 0;
  for (const auto& tasks : made)
    for (const auto& task : tasks) {
      EXPECT_FALSE(task->misuse);
      EXPECT_LE(task->prepared, task->ran);
      if (task->accepted) {
        ++accepted;
        EXPECT_EQ(task->released, 1);
      } else {
        EXPECT_EQ(task->released + task->ran + task->collected + task->prepared, 0);
      }
    }
  EXPECT_GT(accepted, kKeys);
}

}  // namespace
}  // namespace QuvTest

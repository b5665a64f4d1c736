// An idle manager sleeps: its workers use no processor time once the queue
// has stayed empty for a moment.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <thread>
#include <vector>

#include "task_probes.h"

namespace QuvTest {
namespace {

double ProcessCpuSeconds() {
  rusage usage = {};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

using IdleTest = ManagerTest;

TEST_F(IdleTest, AnIdleManagerUsesNoProcessorTime) {
  StartWithProcessors(AllowedProcessorCount());
  // Every worker has been busy, so that each has gone through the way from
  // running tasks to sleeping.
  std::vector<std::unique_ptr<ProbeTask>> tasks;
  for (int i = 0; i < 64; ++i) {
    tasks.push_back(std::make_unique<ProbeTask>(std::to_string(i), journal));
    ASSERT_TRUE(manager.addTask(tasks.back().get(), tasks.back().get(), 0, u"idle"));
  }
  // A run's end is counted a moment after runTask returns, so collecting
  // goes on until every task has left the manager.
  for (auto& task : tasks) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (manager.hasTask(task.get(), u"idle") && std::chrono::steady_clock::now() < deadline) {
      manager.collectFinishedTasks();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(task->releases, 1);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  const double before = ProcessCpuSeconds();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double used = ProcessCpuSeconds() - before;
  // A worker that kept watching the queue would use a whole processor.
  EXPECT_LT(used, 0.02) << used << " s of processor time in one idle second";
}

}  // namespace
}  // namespace QuvTest

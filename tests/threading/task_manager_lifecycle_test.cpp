// What each operation does to a task in each of its states, and the calls
// the task receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "task_probes.h"

namespace QuvTest {
namespace {

using Calls = std::vector<std::string>;

class LifecycleTest : public SingleBusyWorkerTest {
 public:
  // Runs the task on the single worker and returns once the manager counts
  // it finished: a follower starts only after the task's run has ended.
  void RunToFinished(ProbeTask& task, const char16_t* id) {
    ProbeTask follower("follower", journal, true);
    ASSERT_TRUE(manager.addTask(&task, id, 1, u"life"));
    ASSERT_TRUE(manager.addTask(&follower, u"follower", 0, u"life"));
    blocker.Open();
    ASSERT_TRUE(follower.started.WaitFor(kPatience));
    follower.Open();
    manager.finishTask(u"follower", u"life");
  }
};

TEST_F(LifecycleTest, FinishTaskRunsAQueuedTaskOnTheCallingThreadWithoutPrepareTask) {
  ProbeTask task("task", journal);
  ASSERT_TRUE(manager.addTask(&task, u"queued", 0, u"life"));
  manager.finishTask(u"queued", u"life");
  EXPECT_EQ(task.runThread.load(), std::this_thread::get_id());
  EXPECT_EQ(task.Calls(), (Calls{"run", "collected", "released"}));
  EXPECT_FALSE(manager.hasTask(u"queued", u"life"));
  EXPECT_FALSE(blocker.ended.IsSet());
}

TEST_F(LifecycleTest, FinishTaskWaitsForTheWorkerRunningTheTask) {
  ProbeTask task("task", journal, true);
  ASSERT_TRUE(manager.addTask(&task, u"running", 0, u"life"));
  blocker.Open();
  ASSERT_TRUE(task.started.WaitFor(kPatience));
  auto finishing = std::async(std::launch::async, [&] { manager.finishTask(u"running", u"life"); });
  EXPECT_EQ(finishing.wait_for(kQuietWatch), std::future_status::timeout);
  EXPECT_TRUE(manager.hasTask(u"running", u"life"));
  task.Open();
  ASSERT_EQ(finishing.wait_for(kPatience), std::future_status::ready);
  EXPECT_NE(task.runThread.load(), std::this_thread::get_id());
  EXPECT_EQ(task.Calls(), (Calls{"prepared", "run", "collected", "released"}));
  EXPECT_FALSE(manager.hasTask(u"running", u"life"));
}

TEST_F(LifecycleTest, FinishedTaskIsRegisteredUntilCollected) {
  ProbeTask task("task", journal);
  RunToFinished(task, u"done");
  EXPECT_TRUE(manager.hasTask(u"done", u"life"));
  EXPECT_EQ(task.Calls(), (Calls{"prepared", "run"}));
  manager.finishTask(u"done", u"life");
  EXPECT_EQ(task.Calls(), (Calls{"prepared", "run", "collected", "released"}));
  EXPECT_FALSE(manager.hasTask(u"done", u"life"));
}

// Callers waiting at once each return when their own task's run has ended:
// one waits for a worker, one runs a queued task itself, and one waits for
// the caller that runs it.
TEST_F(LifecycleTest, SeveralCallersWaitEachForItsOwnTask) {
  ProbeTask onWorker("on worker", journal, true);
  ProbeTask onCaller("on caller", journal, true);
  ASSERT_TRUE(manager.addTask(&onWorker, u"worker", 9, u"life"));
  ASSERT_TRUE(manager.addTask(&onCaller, u"caller", 0, u"life"));
  blocker.Open();
  ASSERT_TRUE(onWorker.started.WaitFor(kPatience));

  auto waitsForWorker = std::async(std::launch::async, [&] { manager.finishTask(u"worker", u"life"); });
  auto runsItself = std::async(std::launch::async, [&] { manager.finishTask(u"caller", u"life"); });
  ASSERT_TRUE(onCaller.started.WaitFor(kPatience));
  auto waitsForCaller = std::async(std::launch::async, [&] { manager.finishTask(u"caller", u"life"); });
  EXPECT_EQ(waitsForCaller.wait_for(kQuietWatch), std::future_status::timeout);

  onCaller.Open();
  EXPECT_EQ(runsItself.wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(waitsForCaller.wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(waitsForWorker.wait_for(kQuietWatch), std::future_status::timeout);
  EXPECT_EQ(onCaller.Calls(), (Calls{"run", "collected", "released"}));

  onWorker.Open();
  EXPECT_EQ(waitsForWorker.wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(onWorker.Calls(), (Calls{"prepared", "run", "collected", "released"}));
}

TEST_F(LifecycleTest, RemovingARunningTaskUnregistersItAndItIsCollectedAfterItsRun) {
  ProbeTask removed("removed", journal, true);
  ProbeTask successor("successor", journal, true);
  ASSERT_TRUE(manager.addTask(&removed, u"key", 0, u"life"));
  blocker.Open();
  ASSERT_TRUE(removed.started.WaitFor(kPatience));

  manager.removeTask(u"key", u"life");
  EXPECT_FALSE(manager.hasTask(u"key", u"life"));
  ASSERT_TRUE(manager.addTask(&successor, u"key", 0, u"life"));
  // The gate gives way to quitTask, so the removed task's run ends, and
  // the successor under the same key starts after it.
  ASSERT_TRUE(successor.started.WaitFor(kPatience));
  EXPECT_FALSE(manager.collectTask(u"key", u"life"));  // the successor is still running

  manager.collectFinishedTasks();
  EXPECT_EQ(removed.Calls(), (Calls{"prepared", "run", "quit", "saw quit", "collected", "released"}));
  EXPECT_TRUE(manager.hasTask(u"key", u"life"));
  EXPECT_EQ(successor.Calls(), (Calls{"prepared", "run"}));

  successor.Open();
  manager.finishTask(u"key", u"life");
  EXPECT_EQ(successor.Calls(), (Calls{"prepared", "run", "collected", "released"}));
}

// A caller waiting in finishTask for a task that is removed meanwhile
// returns when the run ends and leaves the task to collectFinishedTasks.
TEST_F(LifecycleTest, FinishTaskOfATaskRemovedWhileAwaitedLeavesItToCollectFinishedTasks) {
  ProbeTask awaited("awaited", journal, true);
  ASSERT_TRUE(manager.addTask(&awaited, u"awaited", 0, u"life"));
  blocker.Open();
  ASSERT_TRUE(awaited.started.WaitFor(kPatience));
  auto finishing = std::async(std::launch::async, [&] { manager.finishTask(u"awaited", u"life"); });
  EXPECT_EQ(finishing.wait_for(kQuietWatch), std::future_status::timeout);

  manager.removeTask(u"awaited", u"life");
  ASSERT_EQ(finishing.wait_for(kPatience), std::future_status::ready);
  // The worker takes the follower only once the removed task's run has
  // ended.
  ProbeTask follower("follower", journal, true);
  ASSERT_TRUE(manager.addTask(&follower, u"follower", 0, u"life"));
  ASSERT_TRUE(follower.started.WaitFor(kPatience));
  EXPECT_EQ(awaited.Calls(), (Calls{"prepared", "run", "quit", "saw quit"}));
  manager.collectFinishedTasks();
  EXPECT_EQ(awaited.Calls(), (Calls{"prepared", "run", "quit", "saw quit", "collected", "released"}));
  follower.Open();
  manager.finishTask(u"follower", u"life");
}

TEST_F(LifecycleTest, RemovingAQueuedOrFinishedTaskReleasesItAtOnce) {
  ProbeTask queued("queued", journal);
  ASSERT_TRUE(manager.addTask(&queued, u"queued", 0, u"life"));
  manager.removeTask(u"queued", u"life");
  EXPECT_EQ(queued.Calls(), (Calls{"quit", "released"}));
  EXPECT_FALSE(manager.hasTask(u"queued", u"life"));

  ProbeTask finished("finished", journal);
  RunToFinished(finished, u"finished");
  manager.removeTask(u"finished", u"life");
  EXPECT_EQ(finished.Calls(), (Calls{"prepared", "run", "quit", "released"}));
  EXPECT_FALSE(manager.hasTask(u"finished", u"life"));
  manager.collectFinishedTasks();
  EXPECT_EQ(finished.releases, 1);
}

TEST_F(LifecycleTest, CollectTaskTakesOnlyFinishedTasks) {
  ProbeTask running("running", journal, true);
  ProbeTask queued("queued", journal);
  EXPECT_FALSE(manager.collectTask(u"unknown", u"life"));
  EXPECT_FALSE(manager.collectTask(u"blocker", u"test"));  // running
  ASSERT_TRUE(manager.addTask(&queued, u"queued", 0, u"life"));
  EXPECT_FALSE(manager.collectTask(u"queued", u"life"));
  EXPECT_EQ(queued.Calls(), Calls{});

  blocker.Open();
  ASSERT_TRUE(manager.addTask(&running, u"running", -1, u"life"));
  ASSERT_TRUE(running.started.WaitFor(kPatience));  // so the queued task has finished
  EXPECT_TRUE(manager.collectTask(u"queued", u"life"));
  EXPECT_EQ(queued.Calls(), (Calls{"prepared", "run", "collected", "released"}));
  EXPECT_FALSE(manager.collectTask(u"queued", u"life"));
  running.Open();
  manager.finishTask(u"running", u"life");
}

// A key is taken while its task is queued, running or finished, and free
// again once the task is collected or removed.
struct KeyReuseCase {
  const char* name;
  bool gated;
  void (*reachState)(LifecycleTest& test, ProbeTask& task);
  void (*endIt)(QuvUtils::BackgroundTaskManager& manager);

  friend void PrintTo(const KeyReuseCase& row, std::ostream* out) { *out << row.name; }
};

class KeyReuseTest : public LifecycleTest, public ::testing::WithParamInterface<KeyReuseCase> {
 public:
  static void Queue(LifecycleTest& test, ProbeTask& task) { ASSERT_TRUE(test.manager.addTask(&task, u"k", 0, u"life")); }
  static void Finish(LifecycleTest& test, ProbeTask& task) { test.RunToFinished(task, u"k"); }
  static void Run(LifecycleTest& test, ProbeTask& task) {
    ASSERT_TRUE(test.manager.addTask(&task, u"k", 0, u"life"));
    test.blocker.Open();
    ASSERT_TRUE(task.started.WaitFor(kPatience));
  }
};

TEST_P(KeyReuseTest, KeyIsTakenUntilTheTaskIsCollectedOrRemoved) {
  ProbeTask first("first", journal, GetParam().gated);
  ProbeTask duplicate("duplicate", journal);
  ProbeTask reuse("reuse", journal);
  ASSERT_NO_FATAL_FAILURE(GetParam().reachState(*this, first));
  EXPECT_FALSE(manager.addTask(&duplicate, u"k", 0, u"life"));
  EXPECT_TRUE(manager.hasTask(u"k", u"life"));

  GetParam().endIt(manager);
  EXPECT_FALSE(manager.hasTask(u"k", u"life"));
  EXPECT_TRUE(manager.addTask(&reuse, u"k", 0, u"life"));
  StopManager();
  EXPECT_EQ(first.releases, 1);
  EXPECT_EQ(reuse.releases, 1);
  EXPECT_EQ(duplicate.Calls(), Calls{});
}

INSTANTIATE_TEST_SUITE_P(
    States, KeyReuseTest,
    ::testing::Values(
        KeyReuseCase{"QueuedThenRemoved", false, KeyReuseTest::Queue,
                     [](QuvUtils::BackgroundTaskManager& m) { m.removeTask(u"k", u"life"); }},
        KeyReuseCase{"QueuedThenFinished", false, KeyReuseTest::Queue,
                     [](QuvUtils::BackgroundTaskManager& m) { m.finishTask(u"k", u"life"); }},
        KeyReuseCase{"FinishedThenCollected", false, KeyReuseTest::Finish,
                     [](QuvUtils::BackgroundTaskManager& m) { EXPECT_TRUE(m.collectTask(u"k", u"life")); }},
        KeyReuseCase{"FinishedThenCollectedWithTheRest", false, KeyReuseTest::Finish,
                     [](QuvUtils::BackgroundTaskManager& m) { m.collectFinishedTasks(); }},
        KeyReuseCase{"FinishedThenRemoved", false, KeyReuseTest::Finish,
                     [](QuvUtils::BackgroundTaskManager& m) { m.removeTask(u"k", u"life"); }},
        KeyReuseCase{"RunningThenRemoved", true, KeyReuseTest::Run,
                     [](QuvUtils::BackgroundTaskManager& m) { m.removeTask(u"k", u"life"); }}),
    [](const ::testing::TestParamInfo<KeyReuseCase>& info) { return std::string(info.param.name); });

// stop asks the running task to quit, joins the worker, and releases every
// task it still holds exactly once: queued ones without running them,
// finished ones (removed while running included) without taskCollected.
TEST_F(LifecycleTest, StopReleasesEveryHeldTaskOnce) {
  ProbeTask finished("finished", journal);
  ProbeTask removed("removed", journal, true);
  ProbeTask running("running", journal, true);
  ProbeTask queued("queued", journal);
  ASSERT_TRUE(manager.addTask(&finished, u"finished", 4, u"stop"));
  ASSERT_TRUE(manager.addTask(&removed, u"removed", 3, u"stop"));
  ASSERT_TRUE(manager.addTask(&running, u"running", 2, u"stop"));
  ASSERT_TRUE(manager.addTask(&queued, u"queued", 1, u"stop"));
  blocker.Open();
  ASSERT_TRUE(removed.started.WaitFor(kPatience));
  manager.removeTask(u"removed", u"stop");
  ASSERT_TRUE(running.started.WaitFor(kPatience));
  manager.setTaskPriority(u"queued", u"stop", 9);  // nothing to take it now

  StopManager();
  EXPECT_EQ(finished.Calls(), (Calls{"prepared", "run", "released"}));
  EXPECT_EQ(removed.Calls(), (Calls{"prepared", "run", "quit", "saw quit", "released"}));
  EXPECT_EQ(running.Calls(), (Calls{"prepared", "run", "quit", "saw quit", "released"}));
  EXPECT_EQ(queued.Calls(), (Calls{"released"}));
  EXPECT_EQ(blocker.Calls(), (Calls{"prepared", "run", "released"}));
}

// stop while finishTask runs a queued task on its caller's thread, with a
// second caller waiting for that run: the run is asked to quit, and stop
// releases nothing before it has ended.
TEST_F(LifecycleTest, StopWaitsForARunInsideFinishTask) {
  ProbeTask task("task", journal, true);
  ASSERT_TRUE(manager.addTask(&task, u"on caller", 0, u"stop"));
  auto runsIt = std::async(std::launch::async, [&] { manager.finishTask(u"on caller", u"stop"); });
  ASSERT_TRUE(task.started.WaitFor(kPatience));
  auto waitsForIt = std::async(std::launch::async, [&] { manager.finishTask(u"on caller", u"stop"); });
  EXPECT_EQ(waitsForIt.wait_for(kQuietWatch), std::future_status::timeout);

  StopManager();
  EXPECT_TRUE(task.ended.IsSet());
  // Lets a run that stop did not ask to quit end, so that the test ends.
  task.Open();
  ASSERT_EQ(runsIt.wait_for(kPatience), std::future_status::ready);
  ASSERT_EQ(waitsForIt.wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(task.Calls(), (Calls{"run", "quit", "saw quit", "collected", "released"}));
  EXPECT_EQ(task.releases, 1);
}

// The pointer forms name the task whose id is the pointer's 16 upper-case
// hexadecimal digits, so either form reaches a task added by the other.
TEST_F(LifecycleTest, PointerIdsNameTheTaskOfTheirHexadecimalDigits) {
  struct Case {
    uintptr_t address;
    const char16_t* digits;
  };
  const Case cases[] = {
      {0, u"0000000000000000"},
      {0x1234, u"0000000000001234"},
      {0xABCDEF012345, u"0000ABCDEF012345"},
      {0x00007f3a5c0012f0, u"00007F3A5C0012F0"},
      {UINTPTR_MAX, u"FFFFFFFFFFFFFFFF"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.address);
    const auto* pointer = reinterpret_cast<const void*>(row.address);
    const std::string name = std::to_string(row.address);
    ProbeTask byPointer(name + " by pointer", journal);
    ASSERT_TRUE(manager.addTask(&byPointer, pointer, 0, u"ptr"));
    EXPECT_TRUE(manager.hasTask(row.digits, u"ptr"));
    EXPECT_FALSE(manager.addTask(&byPointer, row.digits, 0, u"ptr"));
    EXPECT_FALSE(manager.hasTask(pointer, u"other"));
    manager.removeTask(row.digits, u"ptr");
    EXPECT_FALSE(manager.hasTask(pointer, u"ptr"));
    EXPECT_EQ(byPointer.releases, 1);

    ProbeTask byText(name + " by text", journal);
    ASSERT_TRUE(manager.addTask(&byText, row.digits, 0, u"ptr"));
    manager.setTaskPriority(pointer, u"ptr", 3);
    EXPECT_FALSE(manager.collectTask(pointer, u"ptr"));  // still queued
    manager.finishTask(pointer, u"ptr");
    EXPECT_EQ(byText.Calls(), (Calls{"run", "collected", "released"}));
    EXPECT_FALSE(manager.hasTask(row.digits, u"ptr"));
  }
}

// The key is the category, a colon and the id; a null text is an empty one.
TEST_F(LifecycleTest, KeysJoinCategoryAndIdWithAColon) {
  struct Case {
    const char16_t* addedId;
    const char16_t* addedCategory;
    const char16_t* foundId;
    const char16_t* foundCategory;
    bool same;
  };
  const Case cases[] = {
      {u"b:c", u"a", u"c", u"a:b", true},
      {u"id", u"cat", u"id", u"cat", true},
      {u"id", u"cat", u"cat", u"id", false},
      {u"id", u"cat", u"ID", u"cat", false},
      {nullptr, nullptr, u"", u"", true},
      {u"x", nullptr, u"x", u"", true},
      {u"", u"x", nullptr, u"x", true},
      {u"", u"", u":", u"", false},
  };
  for (const Case& row : cases) {
    ProbeTask task("task", journal);
    ASSERT_TRUE(manager.addTask(&task, row.addedId, 0, row.addedCategory));
    EXPECT_EQ(manager.hasTask(row.foundId, row.foundCategory), row.same);
    manager.removeTask(row.addedId, row.addedCategory);
    EXPECT_EQ(task.releases, 1);
  }
}

TEST_F(LifecycleTest, NullTaskIsRefused) {
  EXPECT_FALSE(manager.addTask(nullptr, u"null", 0, u"life"));
  EXPECT_FALSE(manager.hasTask(u"null", u"life"));
}

// Hooks that run with the manager lock held may call the manager on their
// own thread.
class ChainingTask final : public QuvUtils::Task {
 public:
  ChainingTask(QuvUtils::BackgroundTaskManager& manager, QuvUtils::Task& next) : m_manager(manager), m_next(next) {}
  void prepareTask() override {}
  void runTask() override {}
  void taskCollected() override {}
  void quitTask() override {
    Task::quitTask();
    quitSawItself = m_manager.hasTask(u"chain", u"life");
  }
  void releaseTask() override { addedNext = m_manager.addTask(&m_next, u"next", 0, u"life"); }

  bool quitSawItself = true;
  bool addedNext = false;

 private:
  QuvUtils::BackgroundTaskManager& m_manager;
  QuvUtils::Task& m_next;
};

TEST_F(LifecycleTest, HooksHoldingTheLockMayCallTheManager) {
  ProbeTask next("next", journal);
  ChainingTask chain(manager, next);
  ASSERT_TRUE(manager.addTask(&chain, u"chain", 0, u"life"));
  manager.removeTask(u"chain", u"life");
  EXPECT_FALSE(chain.quitSawItself);
  EXPECT_TRUE(chain.addedNext);
  EXPECT_TRUE(manager.hasTask(u"next", u"life"));
  manager.finishTask(u"next", u"life");
  EXPECT_EQ(next.Calls(), (Calls{"run", "collected", "released"}));
}

}  // namespace
}  // namespace QuvTest

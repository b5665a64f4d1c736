// Tasks whose prepareTask or runTask throws: the run still ends, and the
// task is collected and released like any other.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "task_probes.h"

namespace QuvTest {
namespace {

using Calls = std::vector<std::string>;

// Records its calls like a probe and throws from the hook it is told to.
class ThrowingTask final : public QuvUtils::Task {
 public:
  enum class Throws { InPrepare, InRun };

  // The journal is held by reference and must outlive the task.
  ThrowingTask(Journal& journal, Throws where) : m_journal(journal), m_where(where) {}

  // The call is recorded before the throw, so the journal shows a hook that was entered even if it
  // failed.
  void prepareTask() override {
    m_journal.Add("prepared");
    if (m_where == Throws::InPrepare) throw std::runtime_error("prepare failed");
  }
  void runTask() override {
    m_journal.Add("run");
    // Tells the test that the run is under way, so a second finishTask meets a running task and
    // not a queued one.
    started.Set();
    // Long enough for a second caller to wait for this run.
    gate.WaitFor(kPatience);
    if (m_where == Throws::InRun) throw std::runtime_error("run failed");
  }
  // Only these four hooks are recorded. quitTask is not overridden here, so a removal leaves no
  // quit entry in the journal.
  void taskCollected() override { m_journal.Add("collected"); }
  void releaseTask() override { m_journal.Add("released"); }

  Signal started;
  Signal gate;

 private:
  Journal& m_journal;
  const Throws m_where;
};

using FailedRunTest = SingleBusyWorkerTest;

// The fixture's only worker is busy, so the task stays queued until the first finishTask runs it
// on its own thread; that is why no prepared entry is expected. The second caller finds the run in
// progress and waits. When the run throws, the first caller gets the exception, and the second
// returns normally after collecting the task.
TEST_F(FailedRunTest, FinishTaskRethrowsAfterTheRunHasEndedAndAWaiterCollectsTheTask) {
  Journal calls;
  ThrowingTask task(calls, ThrowingTask::Throws::InRun);
  ASSERT_TRUE(manager.addTask(&task, u"fails", 0, u"throws"));
  auto runsIt = std::async(std::launch::async, [&] { manager.finishTask(u"fails", u"throws"); });
  ASSERT_TRUE(task.started.WaitFor(kPatience));
  auto waitsForIt = std::async(std::launch::async, [&] { manager.finishTask(u"fails", u"throws"); });
  // The gate is still closed, so a caller that returned now would not have waited for the run.
  EXPECT_EQ(waitsForIt.wait_for(kQuietWatch), std::future_status::timeout);
  task.gate.Set();

  ASSERT_EQ(runsIt.wait_for(kPatience), std::future_status::ready);
  // The future stored what finishTask threw on the other thread, and get throws it again here.
  EXPECT_THROW(runsIt.get(), std::runtime_error);
  ASSERT_EQ(waitsForIt.wait_for(kPatience), std::future_status::ready);
  waitsForIt.get();
  EXPECT_FALSE(manager.hasTask(u"fails", u"throws"));
  // Stopping before the journal is compared would reveal a second release of a task that was
  // already collected.
  StopManager();
  EXPECT_EQ(calls.Entries(), (Calls{"run", "collected", "released"}));
}

// With no second caller, the failed task stays registered as finished
// until the application collects it in any of the usual ways.
struct AfterFailureCase {
  const char* name;
  void (*collect)(QuvUtils::BackgroundTaskManager& manager);
  Calls expected;

  // GoogleTest finds this by argument lookup and prints the row's name in place of its raw bytes.
  friend void PrintTo(const AfterFailureCase& row, std::ostream* out) { *out << row.name; }
};

class FailedTaskIsCollectedTest : public FailedRunTest, public ::testing::WithParamInterface<AfterFailureCase> {};

TEST_P(FailedTaskIsCollectedTest, FailedTaskStaysFinishedUntilCollected) {
  Journal calls;
  ThrowingTask task(calls, ThrowingTask::Throws::InRun);
  // Opened beforehand, because here the run has no second caller to wait for.
  task.gate.Set();
  ASSERT_TRUE(manager.addTask(&task, u"fails", 0, u"throws"));
  EXPECT_THROW(manager.finishTask(u"fails", u"throws"), std::runtime_error);
  EXPECT_TRUE(manager.hasTask(u"fails", u"throws"));
  // The failed run alone neither collects nor releases the task; that is left to the row's
  // function.
  EXPECT_EQ(calls.Entries(), Calls{"run"});

  GetParam().collect(manager);
  EXPECT_FALSE(manager.hasTask(u"fails", u"throws"));
  StopManager();
  EXPECT_EQ(calls.Entries(), GetParam().expected);
}

// The three collecting ways call taskCollected before releaseTask. Removing the task and stopping
// the manager skip taskCollected and only release it. FinishTaskAgain does not run the task a
// second time or repeat the exception: its journal holds a single run.
INSTANTIATE_TEST_SUITE_P(
    Ways, FailedTaskIsCollectedTest,
    ::testing::Values(
        AfterFailureCase{"CollectTask",
                         [](QuvUtils::BackgroundTaskManager& m) { EXPECT_TRUE(m.collectTask(u"fails", u"throws")); },
                         Calls{"run", "collected", "released"}},
        AfterFailureCase{"FinishTaskAgain", [](QuvUtils::BackgroundTaskManager& m) { m.finishTask(u"fails", u"throws"); },
                         Calls{"run", "collected", "released"}},
        AfterFailureCase{"CollectFinishedTasks", [](QuvUtils::BackgroundTaskManager& m) { m.collectFinishedTasks(); },
                         Calls{"run", "collected", "released"}},
        AfterFailureCase{"RemoveTask", [](QuvUtils::BackgroundTaskManager& m) { m.removeTask(u"fails", u"throws"); },
                         Calls{"run", "released"}},
        AfterFailureCase{"Stop",
                         [](QuvUtils::BackgroundTaskManager& m) {
                           m.stop();
                           // Started again so that the rest of the test finds a running manager,
                           // as it does in the other rows.
                           m.start();
                         },
                         Calls{"run", "released"}}),
    [](const ::testing::TestParamInfo<AfterFailureCase>& info) { return std::string(info.param.name); });

// On a worker there is no caller to hand the exception to: the process
// ends, and the message names the task.
struct WorkerFailureCase {
  const char* name;
  ThrowingTask::Throws where;
  // A regular expression that has to match what the dying process writes to its error output.
  const char* message;

  friend void PrintTo(const WorkerFailureCase& row, std::ostream* out) { *out << row.name; }
};

class WorkerFailureDeathTest : public ::testing::TestWithParam<WorkerFailureCase> {};

TEST_P(WorkerFailureDeathTest, EndsTheProcessNamingTheTask) {
  // This style starts the test program afresh for the child instead of only forking it, which
  // matters because the manager uses threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The block runs in the child process alone. The sleep keeps the task alive and gives the worker
  // time to reach the throwing hook; if the process survived it, the block would end normally and
  // the test would fail.
  EXPECT_DEATH(
      {
        QuvUtils::BackgroundTaskManager& manager = QuvUtils::BackgroundTaskManager::instance();
        manager.start();
        Journal calls;
        ThrowingTask task(calls, GetParam().where);
        task.gate.Set();
        manager.addTask(&task, u"doomed \u00e9", 0, u"throws");
        std::this_thread::sleep_for(kPatience);
      },
      GetParam().message);
}

// The key in the message is the category, a colon and the id. Four backslashes in the source are
// two in the expression, which match one in the output: the message spells the accented letter as
// an escape.
INSTANTIATE_TEST_SUITE_P(
    Hooks, WorkerFailureDeathTest,
    ::testing::Values(
        WorkerFailureCase{"InPrepare", ThrowingTask::Throws::InPrepare, "throws:doomed \\\\u00E9.*prepare failed"},
        WorkerFailureCase{"InRun", ThrowingTask::Throws::InRun, "throws:doomed \\\\u00E9.*run failed"}),
    [](const ::testing::TestParamInfo<WorkerFailureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace QuvTest

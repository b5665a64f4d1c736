// The order in which workers take queued tasks, and how many workers run.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "quvutils/unicode.h"
#include "task_probes.h"

namespace QuvTest {
namespace {

using OrderTest = ManagerTest;

// max(1, P - 1) workers: as many tasks run at once, and the next one waits.
TEST_F(OrderTest, WorkersAreOneFewerThanProcessorsAndAtLeastOne) {
  struct Case {
    int processors;
    int workers;
  };
  for (const Case& row : {Case{1, 1}, Case{2, 1}, Case{3, 2}, Case{4, 3}, Case{8, 7}}) {
    SCOPED_TRACE(row.processors);
    // StartWithProcessors skips by returning from itself alone, so without this check the loop
    // would carry on with no manager started.
    if (ProcessorLimit(row.processors).available() == false) continue;
    StartWithProcessors(row.processors);
    std::vector<std::unique_ptr<ProbeTask>> tasks;
    // One task more than there are workers: with 4 processors, tasks 0 to 2 fill the three workers
    // and task 3 has to wait.
    for (int i = 0; i <= row.workers; ++i) {
      tasks.push_back(std::make_unique<ProbeTask>(std::to_string(i), journal, true));
      ASSERT_TRUE(manager.addTask(tasks.back().get(), tasks.back().get(), 0, u"count"));
    }
    for (int i = 0; i < row.workers; ++i) EXPECT_TRUE(tasks[i]->started.WaitFor(kPatience)) << i;
    // Every gate is still closed, so no worker can come free during this watch.
    EXPECT_FALSE(tasks.back()->started.WaitFor(kQuietWatch));
    // All gates open before the first finishTask, which waits for a task or runs it on this thread
    // and would block at a closed gate.
    for (auto& task : tasks) task->Open();
    for (auto& task : tasks) manager.finishTask(task.get(), u"count");
    // The stop comes before the row's tasks are destroyed, and it lets the next row start with its
    // own number of workers.
    StopManager();
    for (auto& task : tasks) EXPECT_EQ(task->releases, 1);
  }
}

// The three lists are applied in the sequence added, changed, removed while the worker is held, so
// only the queue they leave behind decides expectedRuns.
struct OrderCase {
  const char* name;
  std::vector<std::pair<std::string, int>> added;  // name, priority
  std::vector<std::pair<std::string, int>> changed;
  std::vector<std::string> removed;
  std::vector<std::string> expectedRuns;
};

// Among equals the order of adding decides, not the order of the changes. In "changed back and
// forth" c goes 1, 9, 0 and a goes 3, -1, which leaves b at 2, c at 0 and a at -1.
const OrderCase kOrderCases[] = {
    {"equal priorities run in the order added", {{"a", 0}, {"b", 0}, {"c", 0}}, {}, {}, {"a", "b", "c"}},
    {"1, 5, 5 run as 5, 5, 1", {{"one", 1}, {"five", 5}, {"five again", 5}}, {}, {}, {"five", "five again", "one"}},
    {"negative priorities", {{"a", -3}, {"b", 0}, {"c", -1}, {"d", INT32_MIN}, {"e", INT32_MAX}}, {}, {},
     {"e", "b", "c", "a", "d"}},
    {"a raised priority takes effect at once", {{"a", 1}, {"b", 2}, {"c", 3}}, {{"a", 9}}, {}, {"a", "c", "b"}},
    {"a lowered priority takes effect at once", {{"a", 5}, {"b", 5}, {"c", 5}}, {{"a", 0}}, {}, {"b", "c", "a"}},
    {"raised to an equal priority, a later task stays behind", {{"a", 5}, {"b", 1}}, {{"b", 5}}, {}, {"a", "b"}},
    {"raised to an equal priority, an earlier task goes first", {{"a", 1}, {"b", 5}}, {{"a", 5}}, {}, {"a", "b"}},
    {"changed back and forth", {{"a", 3}, {"b", 2}, {"c", 1}}, {{"c", 9}, {"a", -1}, {"c", 0}}, {}, {"b", "c", "a"}},
    {"removed tasks never run", {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}}, {}, {"d", "b"}, {"c", "a"}},
};

TEST_F(OrderTest, SingleBusyWorkerRunsHighestPriorityFirstAndEarliestAmongEquals) {
  for (const OrderCase& row : kOrderCases) {
    SCOPED_TRACE(row.name);
    // With a single worker, the order in which runs are recorded is the order in which tasks were
    // taken.
    StartWithProcessors(1);
    Journal runs;
    ProbeTask blocker("blocker", runs, true);
    // Returns once the blocker is running, so everything added below stays queued until it opens.
    OccupyWorker(blocker);
    std::map<std::string, std::unique_ptr<ProbeTask>> tasks;
    const auto id = [](const std::string& name) { return QuvUtils::Unicode::Utf8ToUtf16(name); };
    for (const auto& [name, priority] : row.added) {
      tasks[name] = std::make_unique<ProbeTask>(name, runs);
      ASSERT_TRUE(manager.addTask(tasks[name].get(), id(name).c_str(), priority, u"order"));
    }
    for (const auto& [name, priority] : row.changed) manager.setTaskPriority(id(name).c_str(), u"order", priority);
    for (const auto& name : row.removed) manager.removeTask(id(name).c_str(), u"order");
    blocker.Open();
    for (const auto& name : row.expectedRuns) ASSERT_TRUE(tasks[name]->ended.WaitFor(kPatience)) << name;
    StopManager();
    std::vector<std::string> ran = runs.Names("run");
    ran.erase(ran.begin());  // the blocker
    EXPECT_EQ(ran, row.expectedRuns);
  }
}

// Tasks whose runs add tasks, change priorities and remove tasks, each run
// doing what its own seed says, so that taking interleaves with every other
// change of the queue. A model of the queue replays the same script; the
// worker must run exactly the model's order.
class ScriptedQueue {
 public:
  static constexpr int kFirstTasks = 600;
  // Ids run from 0 to one below this, and the test makes exactly this many task objects, so an id
  // can index them directly.
  static constexpr int kMostTasks = 2400;

  // ActionOf casts a draw of 0 to 3 to this type, so its modulus must match the number of steps.
  enum class Step { Nothing, Add, ChangePriority, Remove };
  struct Action {
    Step step;
    int target;  // Add: unused; otherwise a task made so far
    int priority;
  };

  // Draws 0 to 10 and shifts it to -5 to 5. So few values over so many ids give many ties, which
  // exercises the order among equals.
  static int PriorityOf(int id) { return static_cast<int>(std::mt19937(static_cast<unsigned>(id) * 7919u)() % 11) - 5; }
  // What the run of a task does, given how many tasks exist when it runs.
  static Action ActionOf(int id, int made) {
    // Seeding from the id alone gives the model and the worker the same script without sharing any
    // state.
    std::mt19937 random(static_cast<unsigned>(id) + 104729u);
    const auto step = static_cast<Step>(random() % 4);
    // The target may have run already, been removed, or be the running task itself. made must not
    // be zero here.
    const int target = static_cast<int>(random() % static_cast<unsigned>(made));
    const int priority = static_cast<int>(random() % 11) - 5;
    // At the limit an Add turns into Nothing, since the next id, 2400, would have no task object.
    return {step == Step::Add && made >= kMostTasks ? Step::Nothing : step, target, priority};
  }

  // The order a correct queue runs the tasks in.
  static std::vector<int> ModelRuns() {
    using Place = std::tuple<int, uint64_t, int>;  // minus priority, order added, id
    std::set<Place> queued;
    std::map<int, Place> placeOf;
    uint64_t added = 0;
    int made = 0;
    const auto add = [&](int id) {
      placeOf[id] = {-PriorityOf(id), added++, id};
      queued.insert(placeOf[id]);
      ++made;
    };
    for (int id = 0; id < kFirstTasks; ++id) add(id);
    std::vector<int> runs;
    while (!queued.empty()) {
      // The task leaves both containers before its action is applied, so an action aimed at itself
      // finds nothing.
      const int id = std::get<2>(*queued.begin());
      queued.erase(queued.begin());
      placeOf.erase(id);
      runs.push_back(id);
      const Action action = ActionOf(id, made);
      const auto place = placeOf.find(action.target);
      switch (action.step) {
        case Step::Nothing:
          break;
        case Step::Add:
          add(made);
          break;
        case Step::ChangePriority:
          if (place == placeOf.end()) break;
          // Set elements cannot be changed in place, so the entry is taken out and put back. Its
          // added number is kept, so a changed task keeps its rank among equals.
          queued.erase(place->second);
          std::get<0>(place->second) = -action.priority;
          queued.insert(place->second);
          break;
        case Step::Remove:
          if (place == placeOf.end()) break;
          queued.erase(place->second);
          placeOf.erase(place);
          break;
      }
    }
    return runs;
  }
};

class ScriptedTask final : public QuvUtils::Task {
 public:
  struct Shared {
    QuvUtils::BackgroundTaskManager& manager;
    std::vector<std::unique_ptr<ScriptedTask>> tasks;  // room for every task, made up front
    int made = 0;                                      // touched by the one worker only
    std::vector<int> runs;
    size_t expectedRuns = 0;
    Signal allRan;
  };

  ScriptedTask(int id, Shared& shared) : m_id(id), m_shared(shared) {}

  bool Add() {
    ++m_shared.made;
    return m_shared.manager.addTask(this, Id().c_str(), ScriptedQueue::PriorityOf(m_id), u"script");
  }

  // Performs on the real manager, from the worker thread, the same action that ModelRuns applies
  // after taking this id.
  void runTask() override {
    m_shared.runs.push_back(m_id);
    const auto action = ScriptedQueue::ActionOf(m_id, m_shared.made);
    const std::u16string target = m_shared.tasks[static_cast<size_t>(action.target)]->Id();
    switch (action.step) {
      case ScriptedQueue::Step::Nothing:
        break;
      case ScriptedQueue::Step::Add:
        // The index is read before Add raises made: with 600 made, task 600 is queued and made
        // becomes 601, as in the model.
        m_shared.tasks[static_cast<size_t>(m_shared.made)]->Add();
        break;
      case ScriptedQueue::Step::ChangePriority:
        m_shared.manager.setTaskPriority(target.c_str(), u"script", action.priority);
        break;
      case ScriptedQueue::Step::Remove:
        m_shared.manager.removeTask(target.c_str(), u"script");
        break;
    }
    // Checked after the action, so the last run's own change is done before the test is woken.
    if (m_shared.runs.size() == m_shared.expectedRuns) m_shared.allRan.Set();
  }
  void prepareTask() override {}
  void taskCollected() override {}
  // The vector in Shared owns the tasks, so release frees nothing.
  void releaseTask() override {}

  std::u16string Id() const { return QuvUtils::Unicode::Utf8ToUtf16(std::to_string(m_id)); }

 private:
  const int m_id;
  Shared& m_shared;
};

TEST_F(OrderTest, TakingInterleavedWithAddsChangesAndRemovalsKeepsTheOrderExactly) {
  StartWithProcessors(1);
  ProbeTask blocker("blocker", journal, true);
  OccupyWorker(blocker);

  ScriptedTask::Shared shared{manager, {}, 0, {}, 0, {}};
  const std::vector<int> expected = ScriptedQueue::ModelRuns();
  shared.expectedRuns = expected.size();
  // Every object exists before the worker is let go, so the vector does not grow while runs index
  // into it.
  for (int id = 0; id < ScriptedQueue::kMostTasks; ++id) shared.tasks.push_back(std::make_unique<ScriptedTask>(id, shared));
  for (int id = 0; id < ScriptedQueue::kFirstTasks; ++id) ASSERT_TRUE(shared.tasks[static_cast<size_t>(id)]->Add());

  blocker.Open();
  ASSERT_TRUE(shared.allRan.WaitFor(kPatience));
  // The worker has to be stopped before runs is compared, as it has no lock of its own.
  StopManager();
  EXPECT_EQ(shared.runs, expected);
}

}  // namespace
}  // namespace QuvTest

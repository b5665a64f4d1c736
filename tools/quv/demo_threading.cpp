// The concurrency part of 'quv demo': tasks of several priorities run by
// the background task manager, writing to a log that a reader-writer lock
// guards.
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "commands.h"
#include "quvutils/threading.h"

namespace Quv {
namespace {

// Shared by the workers and the main thread: writers exclusive, readers
// side by side.
class RunLog : public Lockable {
 public:
  void Add(std::string line) {
    WriteLock guard(this);
    m_lines.push_back(std::move(line));
  }
  std::vector<std::string> Lines() const {
    ReadLock guard(this);
    return m_lines;
  }

 private:
  std::vector<std::string> m_lines;
};

// Owns itself: the manager's last call, releaseTask, deletes it.
class DemoTask final : public QuvUtils::Task {
 public:
  DemoTask(std::string name, RunLog& log, std::thread::id mainThread)
      : m_name(std::move(name)), m_log(log), m_mainThread(mainThread) {}

  void prepareTask() override {}
  void runTask() override {
    const bool onMain = std::this_thread::get_id() == m_mainThread;
    m_log.Add(m_name + (onMain ? " ran on the calling thread" : " ran on a worker"));
  }
  void taskCollected() override { std::printf("  collected %s\n", m_name.c_str()); }
  void releaseTask() override { delete this; }

 private:
  const std::string m_name;
  RunLog& m_log;
  const std::thread::id m_mainThread;
};

}  // namespace

void DemoThreading() {
  std::printf("== background tasks and a reader-writer lock\n");
  QuvUtils::BackgroundTaskManager& manager = QuvUtils::BackgroundTaskManager::instance();
  manager.start();
  RunLog log;
  const auto mainThread = std::this_thread::get_id();
  struct Job {
    const char16_t* id;
    const char* name;
    int32_t priority;
  };
  const Job jobs[] = {
      {u"a.jpg", "thumbnail a.jpg (priority 1)", 1},
      {u"b.jpg", "thumbnail b.jpg (priority 1)", 1},
      {u"library", "search index (priority 5)", 5},
      {u"c.mov", "preview c.mov (priority 9)", 9},
  };
  for (const Job& job : jobs) manager.addTask(new DemoTask(job.name, log, mainThread), job.id, job.priority, u"media");
  // Needed at once: runs here if no worker has taken it yet, else waits.
  manager.finishTask(u"library", u"media");
  for (const Job& job : jobs) manager.finishTask(job.id, u"media");
  manager.stop();
  std::printf("the run log, written by the tasks under a WriteLock and read here under a ReadLock:\n");
  for (const std::string& line : log.Lines()) std::printf("  %s\n", line.c_str());
}

}  // namespace Quv

// Tasks that record what the manager does to them, gates that hold them in
// runTask until the test lets them go, and a fixture that starts the
// manager with a chosen number of processors.
#pragma once

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/processor_limit.h"

#include "quvutils/threading.h"

namespace QuvTest {

using namespace std::chrono_literals;

// Long enough for anything that is free to happen; a test that waits this
// long has already failed.
inline constexpr auto kPatience = 10s;
// How long something that must not happen is watched for.
inline constexpr auto kQuietWatch = 30ms;

// A flag that threads can wait for.
class Signal {
 public:
  void Set() {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_set = true;
    m_changed.notify_all();
  }
  bool IsSet() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_set;
  }
  // False when the flag stayed clear for the whole time.
  template <class Duration>
  bool WaitFor(Duration timeout) {
    std::unique_lock<std::mutex> guard(m_mutex);
    return m_changed.wait_for(guard, timeout, [this] { return m_set; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_set = false;
};

// The calls that tasks received, in the order they were made.
class Journal {
 public:
  void Add(std::string entry) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_entries.push_back(std::move(entry));
  }
  std::vector<std::string> Entries() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_entries;
  }
  // The entries of one kind ("run", "released", ...), as task names.
  std::vector<std::string> Names(const std::string& call) {
    std::vector<std::string> names;
    for (const std::string& entry : Entries())
      if (entry.size() > call.size() && entry.compare(entry.size() - call.size(), call.size(), call) == 0 &&
          entry[entry.size() - call.size() - 1] == ':')
        names.push_back(entry.substr(0, entry.size() - call.size() - 1));
    return names;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_entries;
};

// Writes "name:call" to the journal for every call it receives. With a gate
// it stays in runTask until the gate opens or it is asked to quit. The test
// owns it: releaseTask only records.
class ProbeTask final : public QuvUtils::Task {
 public:
  ProbeTask(std::string name, Journal& journal, bool gated = false)
      : m_name(std::move(name)), m_journal(journal), m_gated(gated) {}

  void prepareTask() override { Record("prepared"); }
  void runTask() override {
    runThread = std::this_thread::get_id();
    runThreadId = static_cast<pid_t>(::syscall(SYS_gettid));
    Record("run");
    started.Set();
    if (m_gated) {
      std::unique_lock<std::mutex> guard(m_gateMutex);
      m_gateChanged.wait(guard, [this] { return m_open || m_bQuit; });
    }
    if (m_bQuit) Record("saw quit");
    ended.Set();
  }
  void taskCollected() override { Record("collected"); }
  void releaseTask() override {
    ++releases;
    Record("released");
  }
  void quitTask() override {
    Task::quitTask();
    Record("quit");
    std::lock_guard<std::mutex> guard(m_gateMutex);
    m_gateChanged.notify_all();
  }

  void Open() {
    std::lock_guard<std::mutex> guard(m_gateMutex);
    m_open = true;
    m_gateChanged.notify_all();
  }

  // The calls this task received, in order.
  std::vector<std::string> Calls() {
    std::vector<std::string> calls;
    for (const std::string& entry : m_journal.Entries())
      if (entry.compare(0, m_name.size() + 1, m_name + ":") == 0) calls.push_back(entry.substr(m_name.size() + 1));
    return calls;
  }

  Signal started;
  Signal ended;
  std::atomic<int> releases{0};
  std::atomic<std::thread::id> runThread{};
  std::atomic<pid_t> runThreadId{0};

 private:
  void Record(const char* call) { m_journal.Add(m_name + ":" + call); }

  const std::string m_name;
  Journal& m_journal;
  const bool m_gated;
  std::mutex m_gateMutex;
  std::condition_variable m_gateChanged;
  bool m_open = false;
};

// Ends the process with a message when a test runs past its time, so that
// a deadlock fails the run instead of hanging it.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit)
      : m_thread([this, limit] {
          std::unique_lock<std::mutex> guard(m_mutex);
          if (!m_disarmed.wait_for(guard, limit, [this] { return m_done; })) {
            std::fprintf(stderr, "watchdog: the test did not end within %llds (deadlock?)\n",
                         static_cast<long long>(limit.count()));
            std::abort();
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      m_done = true;
    }
    m_disarmed.notify_all();
    m_thread.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::mutex m_mutex;
  std::condition_variable m_disarmed;
  bool m_done = false;
  std::thread m_thread;
};

// Starts the manager with the workers that the given number of processors
// gives, and stops it at the end of the test.
class ManagerTest : public ::testing::Test {
 public:
  QuvUtils::BackgroundTaskManager& manager = QuvUtils::BackgroundTaskManager::instance();

  void StartWithProcessors(int processors) {
    ProcessorLimit limit(processors);
    if (!limit.available()) GTEST_SKIP() << "needs " << processors << " processors";
    manager.start();
    m_started = true;
  }
  void StopManager() {
    if (m_started) manager.stop();
    m_started = false;
  }
  void TearDown() override { StopManager(); }

  // Occupies the single worker until the returned task is opened.
  void OccupyWorker(ProbeTask& blocker) {
    ASSERT_TRUE(manager.addTask(&blocker, u"blocker", 0, u"test"));
    ASSERT_TRUE(blocker.started.WaitFor(kPatience));
  }

  Journal journal;

 private:
  Watchdog m_watchdog{std::chrono::seconds(60)};
  bool m_started = false;
};

// One worker, kept busy by the blocker until a test opens it, so that
// tasks stay queued and finishTask runs them on the calling thread.
class SingleBusyWorkerTest : public ManagerTest {
 public:
  void SetUp() override {
    StartWithProcessors(1);
    ASSERT_NO_FATAL_FAILURE(OccupyWorker(blocker));
  }
  void TearDown() override {
    blocker.Open();
    ManagerTest::TearDown();
  }

  ProbeTask blocker{"blocker", journal, true};
};

}  // namespace QuvTest

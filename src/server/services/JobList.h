#pragma once

#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "keldb/keldb.h"

namespace keldb {

class PluginManager;

// One enabled row of JOBS.
struct SrvJob {
  int32_t id = -1;
  std::string name;
  std::string action;  // "package::function"
  int32_t interval = -1;
  int32_t countdown = -1;  // The ticks that pass before the one on which the job starts.
  bool firstRun = false;
};

// The timed jobs of one database and the threads on which they run. Thread-safe. `sessionSlot` is the service
// session's: the jobs run with it, and problems go to its user log.
class JobList {
 public:
  explicit JobList(PluginManager& plugins) : plugins_(plugins) {}
  ~JobList();

  // Replaces the list by what JOBS holds, loads the packages and starts every countdown anew. A run in progress goes
  // on.
  void ReadJobs(SrvSlot sessionSlot);
  void Clear();

  // One tick. A due job whose last run still works is skipped. Each run keeps `owner`, which owns this list, alive.
  void RunDueJobs(SrvSlot sessionSlot, const std::shared_ptr<void>& owner);

  // No job starts until every Pause has had its Resume.
  void Pause();
  void Resume();

  // Calls DeInitDll, which is a running job's cue to return, of each running job's package, listed or not any more.
  // With kAll, of every listed job's too.
  enum class Jobs { kRunning, kAll };
  void AskJobsToEnd(SrvSlot sessionSlot, Jobs which);

  // False when a job is still running after half a minute. A job that calls this does not wait for itself.
  bool WaitForJobs(SrvSlot sessionSlot);
  bool IsCallerAJob();

 private:
  struct Run {
    bool IsCaller() const { return thread.get_id() == std::this_thread::get_id(); }
    bool IsWorking() const { return ended.wait_for(std::chrono::seconds(0)) == std::future_status::timeout; }

    std::string package;
    std::thread thread;
    std::shared_future<void> ended;
  };

  void Start(SrvSlot sessionSlot, const SrvJob& job, const std::shared_ptr<void>& owner);
  void JobThread(SrvSlot sessionSlot, const SrvJob& job) noexcept;

  PluginManager& plugins_;
  std::mutex mutex_;
  std::vector<SrvJob> jobs_;
  std::map<int32_t, Run> runs_;  // The latest run by job id. It outlives a new reading of the list.
  int pauses_ = 0;
};

}  // namespace keldb

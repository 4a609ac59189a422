#include "server/services/JobList.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <system_error>
#include <utility>

#include "keldb/plugin.h"
#include "platform/Process.h"
#include "platform/SystemError.h"
#include "server/services/PluginManager.h"
#include "server/services/ServerOnlyFunctions.h"
#include "server/services/SysDb.h"
#include "server/session/ErrorReport.h"
#include "server/session/Log.h"
#include "server/session/Op.h"
#include "server/session/ServerState.h"
#include "utils/container/MallocBuffer.h"
#include "utils/error/KelExcept.h"
#include "utils/text/Format.h"
#include "utils/text/Strings.h"
#include "utils/text/TextField.h"

namespace keldb {
namespace {

static_assert(sizeof(SrvJobContext) == 873);

std::string PackageOf(const SrvJob& job) { return job.action.substr(0, job.action.find("::")); }

SrvJob ReadJob(const DavTable& row) {
  SrvJob job;
  job.id = row.FieldByName("job_id").AsLong();
  job.name = row.FieldByName("job_name").AsString();
  job.action = row.FieldByName("job_action").AsString();
  job.interval = row.FieldByName("job_intervall").AsLong();
  job.countdown = job.interval;

  // A job that runs seldom does not wait its whole interval after a start, and such jobs do not all start at once.
  constexpr int32_t kLongInterval = 60;
  if (job.interval > kLongInterval) {
    std::random_device random;
    job.countdown = std::uniform_int_distribution(10, 19)(random);
    job.firstRun = true;
  }
  return job;
}

bool IsEnabled(const DavTable& row) {
  return !row.HasName("job_enabled", DavTable::Names::kFields) || row.FieldByName("job_enabled").AsChar() == 1;
}

SrvJobContext MakeContext(SrvSlot slot, const SrvJob& job) {
  const std::optional<UserIdentity> user = DescribeUser(slot);
  if (!user) Throw(kNoSuchTask);
  SrvJobContext context{};
  context.size = sizeof context;
  WriteTextField(context.internalId, user->internalId);
  WriteTextField(context.userName, user->userName);
  WriteTextField(context.computerName, user->computerName);
  WriteTextField(context.alias, user->alias);
  WriteTextField(context.dbPath, user->dbPath);
  context.userId = kNoSuchUser;  // An internal user has no row in DBUSER.
  context.firstRun = job.firstRun ? 1 : 0;
  context.interval = job.interval;
  WriteTextField(context.name, job.name);
  WriteTextField(context.action, job.action);
  return context;
}

void CallJob(PluginManager& plugins, SrvSlot slot, const SrvJob& job) {
  const std::optional<JobTarget> target = ParseJobAction(job.action);
  if (!target) {
    UserLog(slot, LogLevel::kError, "Invalid method name on job: " + job.name + " method: " + job.action + "\n");
    return;
  }

  SrvJobContext context = MakeContext(slot, job);
  void* output = nullptr;
  uint32_t size = sizeof context;
  const ResultCode result =
      plugins.CallFunctionByName(slot, target->package, target->function, &context, &output, &size);
  const MallocBuffer unwanted = MallocBuffer::Adopt(output, size);
  if (result != kOk) {
    UserLog(slot, LogLevel::kError,
            FormatStr("%s job failed  action: %s error code: %i\n", job.name.c_str(), job.action.c_str(), result));
  }
  if (output != nullptr) {
    DebugLog(slot, LogLevel::kWarning,
             FormatStr("Job returned with data, but this mechanism not supported. (Name: %s, action: %s)\n",
                       job.name.c_str(), job.action.c_str()));
  }
}

}  // namespace

JobList::~JobList() {
  // No run holds the owner any more, so each thread is at its end. One of them may be this very one.
  for (auto& [id, run] : runs_) {
    if (run.IsCaller()) {
      run.thread.detach();
    } else {
      run.thread.join();
    }
  }
}

void JobList::ReadJobs(SrvSlot sessionSlot) {
  // Held until the list is replaced, so that of two readings the later one wins.
  const SlotLock session(sessionSlot);
  std::vector<SrvJob> jobs;
  try {
    SysDb sysDb(sessionSlot);
    DavTable rows = sysDb.AllRows("jobs");
    while (rows.ListNext()) {
      if (!IsEnabled(rows)) continue;
      SrvJob job = ReadJob(rows);
      if (PackageOf(job).empty()) {
        UserLog(sessionSlot, LogLevel::kError, "ReadJobs failed, package: " + job.action + " not registered.\n");
      } else if (plugins_.LoadPlugin(PackageOf(job)) != kOk) {
        UserLog(sessionSlot, LogLevel::kError, "ReadJobs failed, cannot load package: " + job.action + ".\n");
      } else {
        jobs.push_back(std::move(job));
      }
    }
  } catch (const KelExceptBase& error) {
    UserLog(sessionSlot, LogLevel::kError, std::string("ReadJobs method failed: ") + error.what());
  } catch (...) {
    UserLog(sessionSlot, LogLevel::kError, "Unhandled exception on ReadJobs method initialization.\n");
    ReportCurrentException(sessionSlot);
  }
  const std::lock_guard lock(mutex_);
  jobs_ = std::move(jobs);
}

void JobList::Clear() {
  const std::lock_guard lock(mutex_);
  jobs_.clear();
}

void JobList::RunDueJobs(SrvSlot sessionSlot, const std::shared_ptr<void>& owner) {
  constexpr std::chrono::milliseconds kGrace(50);
  const std::lock_guard lock(mutex_);
  if (pauses_ > 0) return;

  for (SrvJob& job : jobs_) {
    if (job.countdown != 0) {
      if (job.countdown > 0) --job.countdown;  // A negative interval never comes due.
      continue;
    }
    job.countdown = job.interval;
    if (const auto last = runs_.find(job.id); last != runs_.end()) {
      if (last->second.ended.wait_for(kGrace) == std::future_status::timeout) {
        if ((SrvSettings.debugLog & kLogPerformance) != 0) {
          UserLog(sessionSlot, LogLevel::kWarning,
                  "Performance warning " + job.name + "::" + job.action + " is busy, cannot run.\n");
        }
        continue;
      }
      last->second.thread.join();
      runs_.erase(last);
    }
    Start(sessionSlot, job, owner);
    job.firstRun = false;
  }
}

void JobList::Start(SrvSlot sessionSlot, const SrvJob& job, const std::shared_ptr<void>& owner) {
  std::promise<void> ended;
  Run& run = runs_[job.id];
  run.package = PackageOf(job);
  run.ended = ended.get_future();
  try {
    run.thread = std::thread([this, sessionSlot, job, alive = owner, ended = std::move(ended)]() mutable {
      JobThread(sessionSlot, job);
      alive.reset();
      ended.set_value();
    });
  } catch (const std::exception& error) {
    runs_.erase(job.id);
    UserLog(sessionSlot, LogLevel::kError, FormatStr("Cannot start %s! job: %s.\n", job.action.c_str(), error.what()));
  }
}

void JobList::JobThread(SrvSlot sessionSlot, const SrvJob& job) noexcept {
  try {
    if (!platform::LowerThreadPriority()) {
      const uint32_t error = platform::LastError();
      UserLog(sessionSlot, LogLevel::kWarning,
              FormatStr("Cannot set job thread priorty (code: %i - text: %s\n", error,
                        std::string(platform::ErrorText(error)).c_str()));
    }
    CallJob(plugins_, sessionSlot, job);
  } catch (const KelExceptBase& error) {
    UserLog(sessionSlot, LogLevel::kError, std::string("Timer method failed: ") + error.what());
  } catch (...) {
    UserLog(sessionSlot, LogLevel::kError, "Unhandled exception on Timer method.\n");
    ReportCurrentException(sessionSlot);
  }
}

void JobList::Pause() {
  const std::lock_guard lock(mutex_);
  ++pauses_;
}

void JobList::Resume() {
  const std::lock_guard lock(mutex_);
  --pauses_;
}

void JobList::AskJobsToEnd(SrvSlot sessionSlot, Jobs which) {
  std::map<int32_t, std::string> packages;  // By job id.
  {
    const std::lock_guard lock(mutex_);
    for (const SrvJob& job : jobs_) {
      if (which == Jobs::kAll) packages[job.id] = PackageOf(job);
    }
    for (const auto& [id, run] : runs_) {
      if (run.IsWorking()) packages[id] = run.package;
    }
  }
  for (const auto& [id, package] : packages) plugins_.DeInitPackage(sessionSlot, package);
}

bool JobList::IsCallerAJob() {
  const std::lock_guard lock(mutex_);
  return std::ranges::any_of(runs_, [](const auto& entry) { return entry.second.IsCaller(); });
}

bool JobList::WaitForJobs(SrvSlot sessionSlot) {
  constexpr std::chrono::seconds kPatience(30);
  std::vector<std::shared_future<void>> ends;
  {
    const std::lock_guard lock(mutex_);
    for (const auto& [id, run] : runs_) {
      if (!run.IsCaller()) ends.push_back(run.ended);
    }
  }
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  for (const auto& end : ends) {
    if (end.wait_until(deadline) == std::future_status::timeout) {
      UserLog(sessionSlot, LogLevel::kMessage, "Waiting for terminate jobs failed; timed out.\n");
      return false;
    }
  }
  return true;
}

}  // namespace keldb

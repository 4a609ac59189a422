#include "server/services/SrvTimer.h"

#include <chrono>
#include <condition_variable>
#include <system_error>

#include "server/services/ServiceSession.h"
#include "server/services/SrvDatabaseMap.h"
#include "server/session/Log.h"
#include "utils/text/Format.h"

namespace keldb {

SrvTimer& SrvTimer::Instance() {
  SrvDatabaseMap::Instance();  // Made first, so that it outlives the thread that walks it.
  static SrvTimer timer;
  return timer;
}

void SrvTimer::Start() {
  const std::lock_guard lock(mutex_);
  if (thread_.joinable()) return;
  try {
    thread_ = std::jthread(ThreadProc);
  } catch (const std::system_error& error) {
    ServerLog(LogLevel::kError, FormatStr("Can not start srv timer proc! %s.\n", error.what()));
  }
}

void SrvTimer::Stop() {
  const std::lock_guard lock(mutex_);
  thread_ = std::jthread();
}

void SrvTimer::ThreadProc(const std::stop_token& stop) {
  constexpr std::chrono::seconds kInterval(1);
  std::mutex mutex;
  std::unique_lock lock(mutex);
  std::condition_variable_any stopped;
  while (!stopped.wait_for(lock, stop, kInterval, [&] { return stop.stop_requested(); })) Tick(stop);
}

void SrvTimer::Tick(const std::stop_token& stop) {
  try {
    for (const auto& session : SrvDatabaseMap::Instance().Sessions()) {
      if (stop.stop_requested()) return;
      session->RunDueJobs();
    }
  } catch (const std::exception& error) {
    ServerLog(LogLevel::kError, error.what());
  }
}

}  // namespace keldb

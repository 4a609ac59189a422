#pragma once

#include <mutex>
#include <thread>

namespace keldb {

// The thread that, once a second, lets every open database start its due jobs. Thread-safe.
class SrvTimer {
 public:
  static SrvTimer& Instance();
  ~SrvTimer() { Stop(); }

  // Does nothing when the timer runs already. A thread that cannot be started is reported in the server log.
  void Start();

  // Wakes the thread and waits for it to end. Jobs that it has started run on.
  void Stop();

 private:
  static void ThreadProc(const std::stop_token& stop);
  static void Tick(const std::stop_token& stop);

  std::mutex mutex_;
  std::jthread thread_;
};

}  // namespace keldb

#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace keldb {

// Runs one piece of work on each job on a few threads of its own, and hands the jobs back in the order in which they
// were given, whatever order they finish in. At most `window` jobs are held at a time, so memory does not grow with
// the number that pass through. What the work throws on a job is thrown by Take when that job's turn comes: the caller
// sees the failures as one thread would have met them. The destructor waits for the jobs that are running, drops the
// rest and joins the threads; no thread outlives the object. Give and Take belong to one thread.
template <class Job>
class OrderedWork {
 public:
  OrderedWork(size_t threads, size_t window, std::function<void(Job&)> work)
      : work_(std::move(work)), window_(std::max(window, threads)) {
    try {
      threads_.reserve(threads);
      for (size_t count = 0; count < threads; ++count) threads_.emplace_back([this] { Serve(); });
    } catch (...) {
      Stop();  // The threads already started would otherwise wait for work for ever.
      throw;
    }
  }

  ~OrderedWork() { Stop(); }

  OrderedWork(const OrderedWork&) = delete;
  OrderedWork& operator=(const OrderedWork&) = delete;

  // The jobs given and not yet taken.
  size_t size() const { return slots_.size(); }
  bool isFull() const { return slots_.size() >= window_; }
  bool isEmpty() const { return slots_.empty(); }

  // Requires !isFull().
  void Give(Job job) {
    {
      const std::lock_guard lock(mutex_);
      slots_.push_back({std::move(job), State::kWaiting, nullptr});
    }
    waiting_.notify_one();
  }

  // The oldest job, once its work is done. Requires !isEmpty().
  Job Take() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return slots_.front().state == State::kDone; });
    Slot slot = std::move(slots_.front());
    slots_.pop_front();
    lock.unlock();
    if (slot.error) std::rethrow_exception(slot.error);
    return std::move(slot.job);
  }

 private:
  enum class State { kWaiting, kRunning, kDone };

  // Slots live in a deque, whose other elements stay where they are while the front is taken and the back is added:
  // a thread works on its job outside the lock.
  struct Slot {
    Job job;
    State state = State::kWaiting;
    std::exception_ptr error;
  };

  void Stop() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    waiting_.notify_all();
    threads_.clear();  // Joins them; a job that runs meanwhile is finished first.
  }

  void Serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      const auto next = std::ranges::find(slots_, State::kWaiting, &Slot::state);
      if (stopping_) return;
      if (next == slots_.end()) {
        waiting_.wait(lock);
        continue;
      }
      Slot& slot = *next;
      slot.state = State::kRunning;
      lock.unlock();
      try {
        work_(slot.job);
      } catch (...) {
        slot.error = std::current_exception();
      }
      lock.lock();
      slot.state = State::kDone;
      done_.notify_all();
    }
  }

  const std::function<void(Job&)> work_;
  const size_t window_;
  std::mutex mutex_;
  std::condition_variable waiting_;  // For a job to run, or the end.
  std::condition_variable done_;     // For the oldest job.
  std::deque<Slot> slots_;
  bool stopping_ = false;
  std::vector<std::jthread> threads_;  // Last, so that they are joined before anything they use goes.
};

}  // namespace keldb

/*
 * Checks that OrderedWork returns jobs in the order they were given, whichever finishes first, and
 * that its destructor waits for running jobs. Give fills the queue up to its limit, and Take draws
 * the oldest job or rethrows its failure.
 */
#include "utils/container/OrderedWork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>

namespace keldb {
namespace {

struct Job {
  int number = 0;
  int result = 0;
};

// Early jobs take longest, so that the later ones finish first.
void Square(Job& job) {
  std::this_thread::sleep_for(std::chrono::milliseconds(job.number % 4 == 0 ? 20 : 0));
  if (job.number == 13) throw std::runtime_error("thirteen");
  job.result = job.number * job.number;
}

TEST(OrderedWorkTest, JobsComeBackInTheirOrderWithFailuresInTheirTurn) {
  OrderedWork<Job> work(4, 8, Square);
  int given = 0;
  int taken = 0;
  for (; taken < 13; ++taken) {
    while (!work.isFull()) work.Give({given++});
    EXPECT_EQ(work.size(), 8U);
    const Job job = work.Take();
    EXPECT_EQ(job.number, taken);
    EXPECT_EQ(job.result, taken * taken);
  }
  // Job 13 fails while it runs, but the exception waits for its turn in Take. That uses up the
  // turn, so the next Take gives 14.
  EXPECT_THROW(work.Take(), std::runtime_error);
  EXPECT_EQ(work.Take().number, 14);
}

TEST(OrderedWorkTest, LeavingWithJobsInHandWaitsForTheRunningOnes) {
  // The counters stand outside the block because the jobs write to them until work is destroyed.
  std::atomic<int> started = 0;
  std::atomic<int> finished = 0;
  {
    OrderedWork<Job> work(2, 10, [&](Job&) {
      ++started;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ++finished;
    });
    while (!work.isFull()) work.Give({});
    while (started == 0) std::this_thread::yield();
  }
  EXPECT_EQ(finished.load(), started.load());
}

}  // namespace
}  // namespace keldb

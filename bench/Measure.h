#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace keldb::bench {

// The seconds of our work, and of what it is measured against.
struct Times {
  double ratio() const { return ours / reference; }

  double ours = 0;
  double reference = 0;
  std::string note = {};
};

double Seconds(const std::function<void()>& work);

// The same after the heap has given back what is free. Otherwise a small piece of work that follows a large one would
// find all its memory resident, and be spared the page faults that the large one paid for.
double SecondsOnColdHeap(const std::function<void()>& work);

double Median(std::vector<double> values);

// The medians of both sides, which take turns, so that a change in the machine's load falls on both. Each answers the
// seconds of one round.
Times Alternate(int rounds, const std::function<double()>& ours, const std::function<double()>& reference);

// Runs work(0) to work(count - 1), each on a thread of its own. What one of them throws is passed on.
void InParallel(size_t count, const std::function<void(size_t)>& work);

// How far the process's memory, mapped files aside, rose above where it was while the work ran.
int64_t PeakMemoryGrowth(const std::function<void()>& work);

}  // namespace keldb::bench

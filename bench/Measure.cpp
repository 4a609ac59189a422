/*
 * Times work and watches its memory for the workloads. Alternate runs both sides in turn and
 * reduces their rounds to medians, while PeakMemoryGrowth samples the process from the calling
 * thread as the work runs on another.
 */
#include "Measure.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>

namespace keldb::bench {
namespace {

using namespace std::chrono_literals;

// The first three numbers of statm are the total, resident and shared sizes, in pages. Taking the
// shared from the resident pages leaves the anonymous ones.
int64_t AnonymousBytes() {
  int64_t total = 0;
  int64_t resident = 0;
  int64_t ofFiles = 0;
  std::ifstream("/proc/self/statm") >> total >> resident >> ofFiles;
  return (resident - ofFiles) * getpagesize();
}

}  // namespace

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double SecondsOnColdHeap(const std::function<void()>& work) {
  malloc_trim(0);
  return Seconds(work);
}

// Sorts its own copy. Of five values both indexes are 2; of four they are 1 and 2, which are
// averaged. The list must not be empty.
double Median(std::vector<double> values) {
  std::ranges::sort(values);
  return (values[(values.size() - 1) / 2] + values[values.size() / 2]) / 2;
}

Times Alternate(int rounds, const std::function<double()>& ours, const std::function<double()>& reference) {
  std::vector<double> ourSeconds;
  std::vector<double> referenceSeconds;
  for (int round = 0; round < rounds; ++round) {
    ourSeconds.push_back(ours());
    referenceSeconds.push_back(reference());
  }
  return {Median(ourSeconds), Median(referenceSeconds)};
}

void InParallel(size_t count, const std::function<void(size_t)>& work) {
  std::vector<std::future<void>> threads;
  for (size_t index = 0; index < count; ++index) threads.push_back(std::async(std::launch::async, work, index));
  // If one get throws, the destructors of the remaining futures still wait for their threads, so
  // what `work` refers to outlives them.
  for (std::future<void>& thread : threads) thread.get();
}

int64_t PeakMemoryGrowth(const std::function<void()>& work) {
  // Memory that was freed earlier but is still resident would hide some of the growth.
  malloc_trim(0);
  const int64_t before = AnonymousBytes();
  int64_t peak = before;
  // Sampled about every 2 ms, so a shorter peak can be missed. The reading after the end catches
  // memory that is still held then.
  std::future<void> running = std::async(std::launch::async, work);
  while (running.wait_for(2ms) != std::future_status::ready) peak = std::max(peak, AnonymousBytes());
  running.get();
  return std::max(peak, AnonymousBytes()) - before;
}

}  // namespace keldb::bench

#pragma once

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace keldb::test {

// One way in for bytes that cannot be trusted. Each target runs a server, so only one may exist at a time.
class FuzzTarget {
 public:
  virtual ~FuzzTarget() = default;

  // Sound inputs, from which the fuzzer makes the others.
  virtual std::vector<std::string> Seeds() const = 0;

  // Takes any bytes at all, and answers whether they were taken for sound. Whatever it throws is a finding, as is a
  // sanitizer's report. Nothing that one input stores is left for the next, so a finding can be repeated from its file.
  virtual bool Run(std::string_view input) = 0;
};

// "sql", "dictionary", "archive", "message" or "damage". Throws for any other name.
std::unique_ptr<FuzzTarget> MakeFuzzTarget(std::string_view name);

std::unique_ptr<FuzzTarget> MakeSqlTarget();
std::unique_ptr<FuzzTarget> MakeDictionaryTarget();
std::unique_ptr<FuzzTarget> MakeArchiveTarget();
std::unique_ptr<FuzzTarget> MakeMessageTarget();
std::unique_ptr<FuzzTarget> MakeDamageTarget();

// Throws `complaint` unless the condition holds. Inline, so that what follows a call may count on the condition.
inline void Expect(bool condition, std::string_view complaint) {
  if (!condition) throw std::logic_error(std::string(complaint));
}

// An input may rightly ask for hours of work, or wait for its own locks. A target starts no new step once this is
// spent, so that only a step that never ends counts as a hang.
class TimeBudget {
 public:
  bool isSpent() const { return std::chrono::steady_clock::now() > end_; }

 private:
  std::chrono::steady_clock::time_point end_ = std::chrono::steady_clock::now() + std::chrono::seconds(1);
};

}  // namespace keldb::test

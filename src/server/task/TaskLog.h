#pragma once

#include <cstdint>
#include <string_view>

namespace keldb {

// Where a DavTask reports to its user's log. It is called on the thread of the operation, and must not throw.
class TaskLog {
 public:
  virtual ~TaskLog() = default;

  virtual void Error(std::string_view text) = 0;

  // A warning is put together and written only while it is wanted.
  virtual bool PerformanceWarningsWanted() const = 0;
  virtual void Warning(std::string_view text) = 0;

  // A fault that the record engine reports, with its status.
  virtual void EngineError(int32_t number, std::string_view text) = 0;
};

}  // namespace keldb

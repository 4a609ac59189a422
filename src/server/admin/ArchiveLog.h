#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "utils/container/FunctionRef.h"
#include "utils/error/KelExcept.h"
#include "utils/file/SrvFile.h"

namespace keldb {

// The account that an archive or a restore gives of itself. A line that cannot be written changes nothing else.
class ArchiveLog {
 public:
  // Starts the file anew.
  explicit ArchiveLog(std::string_view path) : file_(path, 'w') { file_.Recreate(); }

  void Log(std::string_view text) { file_.Append(text.data(), static_cast<uint32_t>(text.size())); }

  void LogFileResult(std::string_view name, ResultCode result);

  // Runs the work on one file, and logs its failure before passing it on.
  void LoggingFailure(FunctionRef<void()> work);

 private:
  SrvFile file_;
};

}  // namespace keldb

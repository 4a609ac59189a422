#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "utils/container/FunctionRef.h"
#include "utils/error/KelExcept.h"
#include "utils/file/SrvFile.h"

namespace keldb {

// The account that an archive or a restore gives of itself. A line that cannot be written changes nothing else.
//
// Names come from directory listings, archives and clients. Only the log's own text ends a line: every name that goes
// into one passes through Visible, which writes control characters as the server log does.
class ArchiveLog {
 public:
  // Starts the file anew.
  explicit ArchiveLog(std::string_view path) : file_(path, 'w') { file_.Recreate(); }

  static std::string Visible(std::string_view name);

  void Log(std::string_view text) { file_.Append(text.data(), static_cast<uint32_t>(text.size())); }

  // The name is made Visible here.
  void LogFileResult(std::string_view name, ResultCode result);

  // Runs the work on one file, and logs its failure before passing it on.
  void LoggingFailure(FunctionRef<void()> work);

 private:
  SrvFile file_;
};

}  // namespace keldb

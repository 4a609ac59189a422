#include "server/admin/ArchiveLog.h"

#include "server/session/Log.h"

namespace keldb {
namespace {

std::string Outcome(std::string_view name, ResultCode result) {
  switch (result) {
    case kOk:
      return "File: " + ArchiveLog::Visible(name);
    case kNotFound:
      return "File not found: " + ArchiveLog::Visible(name);
    case kLockError:
      return "Cannot lock file.";
    case kFileWriteError:
      return "Cannot write destination.";
    case kFileReadError:
      return "Cannot read source.";
    default:
      return "Unknown error.";
  }
}

}  // namespace

std::string ArchiveLog::Visible(std::string_view name) {
  std::string text;
  AppendVisibly(text, name);
  return text;
}

void ArchiveLog::LogFileResult(std::string_view name, ResultCode result) {
  Log("      " + Outcome(name, result) + "\r\n");
}

void ArchiveLog::LoggingFailure(FunctionRef<void()> work) {
  try {
    work();
  } catch (const KelExceptBase& error) {
    LogFileResult({}, error.GetCode());
    throw;
  }
}

}  // namespace keldb

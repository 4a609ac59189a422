#include "server/admin/ArchiveLog.h"

namespace keldb {
namespace {

std::string Outcome(std::string_view name, ResultCode result) {
  switch (result) {
    case kOk:
      return "File: " + std::string(name);
    case kNotFound:
      return "File not found: " + std::string(name);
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

#include "server/session/ErrorReport.h"

#include <exception>

#include "server/session/Log.h"
#include "utils/error/KelExcept.h"

namespace keldb {
namespace {

ResultCode Report(SrvSlot slot, const KelExceptBase& error) noexcept {
  try {
    UserLog(slot, LogLevel::kError, ErrorReport(error) + "\n");
  } catch (const std::bad_alloc&) {
    UserLog(slot, LogLevel::kError, error.what());
  }
  return error.GetCode();
}

}  // namespace

ResultCode ReportCurrentException(SrvSlot slot) noexcept {
  try {
    throw;
  } catch (const KelExceptBase& error) {
    return Report(slot, error);
  } catch (const std::exception& error) {
    return Report(slot, DbDescError(kUnhandledException, KelSourcePos::Here(), StrVector(error.what())));
  } catch (...) {
    return Report(slot, DbDescError(kUnhandledException, KelSourcePos::Here(), {}));
  }
}

}  // namespace keldb

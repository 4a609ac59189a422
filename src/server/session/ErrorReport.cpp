#include "server/session/ErrorReport.h"

#include "server/session/Log.h"
#include "utils/error/KelExcept.h"
#include "utils/error/Messages.h"
#include "utils/text/Format.h"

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

std::string ErrorReport(const KelExceptBase& error) {
  const std::string position = error.FormatPosition("%s\t%s\n%s\t%s\n%s\t%d");
  return FormatStr("%s\n-------------------------------------------------\n\n%s\n%s\t%d\n%s", error.what(),
                   GetResStringOrError(kAdditionalTextLabelId, "Additional datas:").c_str(),
                   GetResStringOrError(kErrorCodeLabelId, "ErrCode:").c_str(), error.GetCode(), position.c_str());
}

ResultCode ReportCurrentException(SrvSlot slot) noexcept {
  try {
    throw;
  } catch (const KelExceptBase& error) {
    return Report(slot, error);
  } catch (...) {
    return Report(slot, DbDescError(kUnhandledException, KelSourcePos::Here(), {}));
  }
}

}  // namespace keldb

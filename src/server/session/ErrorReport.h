// The report that the server logs for an exception: its message, its code and where it was raised.
#pragma once

#include <string>

#include "keldb/keldb.h"
#include "utils/error/KelExceptBase.h"

namespace keldb {

std::string ErrorReport(const KelExceptBase& error);

// Inside a handler: writes the report of the exception being handled to the slot's user log, and answers its code. One
// from outside the KelExceptBase family is reported as kUnhandledException.
ResultCode ReportCurrentException(SrvSlot slot) noexcept;

}  // namespace keldb

#pragma once

#include "keldb/keldb.h"
#include "utils/error/ErrorReport.h"

namespace keldb {

// Inside a handler: writes the report of the exception being handled to the slot's user log, and answers its code. One
// from outside the KelExceptBase family is reported as kUnhandledException, with its text when it has one.
ResultCode ReportCurrentException(SrvSlot slot) noexcept;

}  // namespace keldb

#pragma once

#include <string>

#include "keldb/keldb.h"
#include "utils/error/ErrorReport.h"
#include "utils/error/KelExceptBase.h"

namespace keldb {

// Inside a handler: writes the report of the exception being handled to the slot's user log, and answers its code. One
// from outside the KelExceptBase family is reported as kUnhandledException.
ResultCode ReportCurrentException(SrvSlot slot) noexcept;

// Notes the cause of a refusal of the slot's call that runs on this thread: the exception's arguments, in the
// server's words. A report notes its exception's so; the call frame notes one that it answers without a report.
void NoteRefusal(SrvSlot slot, const KelExceptBase& error) noexcept;

// Answers the last cause noted on this thread for the slot since the last call of TakeRefusal, and forgets every one.
// The call frame asks at its end, so that what the caller learns is the cause of his own call, and never what the log
// says, which others' calls write as well.
std::string TakeRefusal(SrvSlot slot) noexcept;

}  // namespace keldb

#pragma once

#include <string>
#include <utility>

#include "keldb/keldb.h"
#include "utils/error/ErrorReport.h"
#include "utils/error/KelExceptBase.h"

namespace keldb {

// Inside a handler: writes the report of the exception being handled to the slot's user log, and answers its code. One
// from outside the KelExceptBase family is reported as kUnhandledException, with its text when it has one.
ResultCode ReportCurrentException(SrvSlot slot) noexcept;

// Notes the cause of a refusal of the slot's call that runs on this thread: the exception's arguments, in the
// server's words. A report notes its exception's so; the call frame notes one that it answers without a report.
void NoteRefusal(SrvSlot slot, const KelExceptBase& error) noexcept;

// While it lives, the causes noted for its slot on this thread are its call's, and the last one is kept. The call frame
// of a client's call makes one, so that what the caller learns is the cause of his own call, and never what the log
// says, which others' calls write as well. An inactive note leaves the thread's as it is.
class RefusalNote {
 public:
  RefusalNote(SrvSlot slot, bool active) noexcept;
  RefusalNote(const RefusalNote&) = delete;
  RefusalNote& operator=(const RefusalNote&) = delete;
  ~RefusalNote();

  void Note(SrvSlot slot, std::string cause) noexcept;
  std::string Take() noexcept { return std::move(cause_); }

 private:
  SrvSlot slot_;
  bool active_;
  std::string cause_;
};

}  // namespace keldb

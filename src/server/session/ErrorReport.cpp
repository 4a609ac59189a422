#include "server/session/ErrorReport.h"

#include <utility>

#include "server/session/Log.h"
#include "utils/error/KelExcept.h"

namespace keldb {
namespace {

struct Refusal {
  SrvSlot slot = kNoSuchUser;
  std::string cause;
};

// A call runs on its caller's thread, and the tools that it waits for are processes, so a thread's refusal is its
// call's.
thread_local Refusal noted;

std::string CauseOf(const KelExceptBase& error) {
  const auto* withArguments = dynamic_cast<const KelExceptBaseArg*>(&error);
  if (withArguments == nullptr) return {};
  std::string cause;
  for (const std::string& argument : withArguments->GetArgs()) cause += (cause.empty() ? "" : ", ") + argument;
  return cause;
}

ResultCode Report(SrvSlot slot, const KelExceptBase& error) noexcept {
  NoteRefusal(slot, error);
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
  } catch (...) {
    return Report(slot, DbDescError(kUnhandledException, KelSourcePos::Here(), {}));
  }
}

void NoteRefusal(SrvSlot slot, const KelExceptBase& error) noexcept try {
  noted = {.slot = slot, .cause = CauseOf(error)};
} catch (...) {
  noted = {};  // Better no cause than another call's.
}

std::string TakeRefusal(SrvSlot slot) noexcept {
  Refusal refusal = std::exchange(noted, {});
  return refusal.slot == slot ? std::move(refusal.cause) : std::string();
}

}  // namespace keldb

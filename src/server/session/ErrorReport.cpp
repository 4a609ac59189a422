#include "server/session/ErrorReport.h"

#include <exception>
#include <utility>

#include "server/session/Log.h"
#include "utils/error/KelExcept.h"

namespace keldb {
namespace {

// The note of the client's call that runs on this thread. A call runs on its caller's thread, and the tools that it
// waits for are processes, so a thread's refusal is its call's.
constinit thread_local RefusalNote* threadsNote = nullptr;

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
  } catch (const std::exception& error) {
    return Report(slot, DbDescError(kUnhandledException, KelSourcePos::Here(), StrVector(error.what())));
  } catch (...) {
    return Report(slot, DbDescError(kUnhandledException, KelSourcePos::Here(), {}));
  }
}

void NoteRefusal(SrvSlot slot, const KelExceptBase& error) noexcept try {
  if (threadsNote != nullptr) threadsNote->Note(slot, CauseOf(error));
} catch (...) {
  if (threadsNote != nullptr) threadsNote->Note(slot, {});  // Better no cause than another call's.
}

RefusalNote::RefusalNote(SrvSlot slot, bool active) noexcept : slot_(slot), active_(active) {
  if (active_) threadsNote = this;
}

RefusalNote::~RefusalNote() {
  if (active_) threadsNote = nullptr;
}

void RefusalNote::Note(SrvSlot slot, std::string cause) noexcept {
  if (slot == slot_) cause_ = std::move(cause);
}

}  // namespace keldb

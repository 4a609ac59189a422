#include "server/session/SrvSession.h"

#include <exception>
#include <new>
#include <utility>

#include "server/services/ServiceSession.h"
#include "server/session/ErrorReport.h"
#include "server/session/Log.h"
#include "server/session/ServerState.h"
#include "server/session/UserTable.h"
#include "server/task/DavTask.h"
#include "server/task/OpenBarrier.h"
#include "tablelib/DbDesc.h"
#include "utils/container/ScopeGuard.h"
#include "utils/error/ErrorReport.h"
#include "utils/error/KelExcept.h"
#include "utils/file/LogFiles.h"
#include "utils/text/Format.h"
#include "utils/text/Numbers.h"
#include "utils/text/TextField.h"

namespace keldb {
namespace {

// The session whose call this thread serves, between the start and the end of its frame.
constinit thread_local const SrvSession* clientsCall = nullptr;

bool IsTraced(Op op) {
  const uint32_t categories = SrvSettings.debugLog.load(std::memory_order_relaxed);
  return categories != kLogNone && (categories & (kLogAll | CategoryOf(op))) != 0;
}

// "DATABASE.TABLE.FIELD", with a placeholder for each that the call does not name.
std::string PlaceOf(const Call& call, const DavTask& engine) {
  const std::string none(9, '_');
  const DbDesc* description = engine.FindDbDesc(call.db);
  if (description == nullptr) return none + "." + none + "." + none;
  return description->GetDbName() + "." + (call.recType != -1 ? description->RecordNameById(call.recType) : none) +
         "." + (call.field != -1 ? description->FieldNameByNumber(call.field) : none);
}

}  // namespace

bool CheckUserRight(SrvUserRecord& user, const RightsRequest& request) {
  if (user.internalUser) return true;
  ServiceSession* service = user.Service();
  return service != nullptr && service->CheckRight(user, request);
}

bool CheckUserRight(SrvSlot slot, Op op) {
  const SlotLock user(slot);
  return user && CheckUserRight(*user, {.op = op});
}

void LogUnhandledException(const char* function) noexcept try {
  try {
    throw;
  } catch (const KelExceptBase& error) {
    ServerLog(LogLevel::kError, ErrorReport(error));
  } catch (const std::exception& error) {
    ServerLog(LogLevel::kError, FormatStr("STL exception in %s function.\r\n,   (%s)", function, error.what()));
  } catch (...) {
    ServerLog(LogLevel::kError, FormatStr("Unhandled exception in %s function.\r\n", function));
  }
} catch (...) {
  // There is not even the memory to say so.
}

ResultCode SrvSession::Run(const Call& call, Work work) noexcept {
  // The thread's first frame is the client's call; triggers and plug-ins run inside it, on other slots too.
  const bool isClientsCall = clientsCall == nullptr;
  if (isClientsCall) clientsCall = this;
  const bool isSlotsOwnCall = isClientsCall && !call.onAnotherSlot;
  const CallLines lines(isSlotsOwnCall ? &user_ : nullptr);
  RefusalNote refusal(user_.slot, isSlotsOwnCall);
  ++depth_;
  const ScopeGuard restore([&, this, outer = std::exchange(current_, &call)] {
    current_ = outer;
    --depth_;
    if (!isClientsCall) return;
    if (isSlotsOwnCall) refusal_ = refusal.Take();
    clientsCall = nullptr;
  });
  try {
    if (!IsTraced(call.op)) return Perform(call, work);
    const auto start = std::chrono::steady_clock::now();
    Trace(call);
    const ResultCode result = Perform(call, work);
    Finish(call, result, std::chrono::steady_clock::now() - start);
    return result;
  } catch (...) {
    LogUnhandledException(call.name);
    return kUnhandledException;
  }
}

ResultCode SrvSession::Perform(const Call& call, Work work) {
  if (const ResultCode refusal = Admit(call); refusal != kOk) return refusal;
  try {
    return work(*this);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  } catch (const KelExceptBase& error) {
    if (!call.answersExceptions) throw;
    NoteRefusal(user_.slot, error);
    return error.GetCode();
  }
}

ResultCode SrvSession::Admit(const Call& call) {
  if (call.nullArgument) return kBadPointer;
  // A drop closes its users' databases, but what they have lost is their rights.
  if (const ResultCode open = call.needsOpenDb ? CheckDb(call.db) : kOk; open != kOk)
    return call.guarded && user_.dropped ? kAccessDenied : open;
  if (call.withoutService != kOk && user_.Service() == nullptr) return call.withoutService;
  if (!call.guarded) return kOk;
  RightsRequest request{.op = call.op, .name = TextOrEmpty(call.text)};
  if (call.needsOpenDb) {
    request.db = call.db;
    request.recType = call.recType;
  }
  // No rights can be read while an administrator has the files. A call on a table has been told so above.
  const bool released = !call.needsOpenDb && OpenBarrier::Blocks(user_.dbPath);
  if (CheckUserRight(user_, request)) return kOk;
  return released ? kDatabaseClosed : kAccessDenied;
}

ResultCode SrvSession::CheckDb(int32_t db) const { return engine().CheckOpen(db); }

ServiceSession& SrvSession::service() const {
  ServiceSession* service = user_.Service();
  if (service == nullptr) Throw(kNoSuchService);
  return *service;
}

void SrvSession::Trace(const Call& call) const {
  const std::string place = call.text != nullptr ? call.text : PlaceOf(call, engine());
  DebugLog(user_.slot, LogLevel::kMessage,
           FormatStr("%-16s :%-25s [%-40s][%i.%i.%i]\r\n", user_.userName.c_str(), call.name, place.c_str(), call.db,
                     call.recType, call.field));
}

void SrvSession::Finish(const Call& call, ResultCode result, std::chrono::steady_clock::duration elapsed) const {
  // Written as integers, so that the host program's locale has no say in the separator.
  const int64_t tenthsOfMilliseconds = elapsed / std::chrono::microseconds(100);
  DebugLog(user_.slot, LogLevel::kMessage,
           FormatStr("%-16s :%-25s returned with %i in %s.%04i sec\r\n", user_.userName.c_str(), call.name,
                     static_cast<int32_t>(result), Int64ToString(tenthsOfMilliseconds / 10000).c_str(),
                     static_cast<int>(tenthsOfMilliseconds % 10000)));
}

void SrvSession::Error(std::string_view text) { UserLog(user_.slot, LogLevel::kError, text); }

bool SrvSession::PerformanceWarningsWanted() const { return (SrvSettings.debugLog & kLogPerformance) != 0; }

void SrvSession::Warning(std::string_view text) { UserLog(user_.slot, LogLevel::kWarning, text); }

void SrvSession::EngineError(int32_t number, std::string_view text) {
  DavKernelErrorHandler(number, text, &user_, current_ != nullptr ? *current_ : Call(Op::kNone));
}

void DavKernelErrorHandler(int32_t number, std::string_view text, const UserIdentity* user, const Call& call) noexcept
    try {
  // The call's columns on the entry's first line, the engine's words on lines of their own.
  const std::string fields = FormatStr(
      "%-16s%-16s%-8i%-4i%-6i%-4i", user != nullptr ? user->computerName.c_str() : "UNKNOWN",
      user != nullptr ? user->userName.c_str() : "UNKNOWN", number, call.db, call.recType, static_cast<int>(call.op));
  WriteDbLogEntry(user != nullptr ? user->slot : kNoSuchUser, LogTarget::kUser, LogLevel::kError, kEngineSource, fields,
                  text);
} catch (...) {
  LogUnhandledException(__func__);
}

}  // namespace keldb

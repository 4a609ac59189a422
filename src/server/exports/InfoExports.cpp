#include <algorithm>
#include <span>
#include <string>

#include "keldb/plugin.h"
#include "platform/Clock.h"
#include "server/exports/Serve.h"
#include "server/session/Log.h"
#include "server/task/DavTask.h"

using namespace keldb;

const uint32_t KelFileVersion[4] = {KELDB_MAJOR, KELDB_MINOR, KELDB_PATCH, 0};

SrvResult SrvGetServerParam(SrvSlot slot, const char* key, char** value) {
  return Serve(slot, Call(Op::kGetServerParam).Text(key).Needs(key, value).Guarded(), [&](SrvSession& session) {
    std::string text;
    const ResultCode result = session.GetServerParam(key, text);
    return result != kOk ? result : HandOverText(text, value);
  });
}

SrvResult SrvSetServerParam(SrvSlot slot, const char* key, const char* value) {
  return Serve(slot, Call(Op::kSetServerParam).Needs(key, value).Guarded(),
               [&](SrvSession& session) { return session.SetServerParam(key, value); });
}

SrvResult SrvGetServerTime(SrvSlot, uint32_t* seconds) {
  if (seconds == nullptr) return kBadPointer;
  *seconds = static_cast<uint32_t>(platform::CurrentTime());
  return kOk;
}

SrvResult SrvGetKelVersion(uint32_t* kind, int32_t size, uint32_t* version) {
  if (AnyNull(kind, version)) return kBadPointer;
  if (size != sizeof KelFileVersion) return kBadRecordSize;
  *kind = 1;
  std::ranges::copy(KelFileVersion, version);
  return kOk;
}

SrvResult SrvRaimaStatistic(SrvSlot requester, SrvSlot slot, SrvWord, void* buffer) {
  return Serve(slot, Call(Op::kStatistic).Needs(buffer), [&](SrvSession& session) {
    if (!CheckUserRight(requester, Op::kStatistic)) return kAccessDenied;
    const std::span<uint8_t, DavTask::kStatisticSize> block(static_cast<uint8_t*>(buffer), DavTask::kStatisticSize);
    return static_cast<ResultCode>(session.engine().Statistic(block));
  });
}

SrvResult SrvWriteDbLog(SrvSlot slot, uint32_t target, uint32_t level, const char* source, const char* text) {
  if (AnyNull(source, text)) return kBadPointer;
  return WriteClientLog(slot, LogTarget{target}, LogLevel{level}, source, text);
}

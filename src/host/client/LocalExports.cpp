// The exports of libkeldbcli.so that never reach the server.

#include "host/protocol/Socket.h"
#include "keldb/keldb.h"
#include "utils/container/MallocBuffer.h"
#include "utils/error/ResultCode.h"

using namespace keldb;

SrvResult SrvFreePtr(void* block) {
  MallocBuffer::Free(block);
  return kOk;
}

SrvResult SrvConnect(SrvSlot, const char* hostName) { return host::CheckHostName(hostName); }

// The life cycle belongs to the host.
SrvResult SrvInitUserTable(uint32_t) { return kFunctionUnavailable; }
SrvResult SrvInitSessions() { return kFunctionUnavailable; }
SrvResult SrvTerminateDepends() { return kFunctionUnavailable; }
SrvResult SrvTerminate() { return kFunctionUnavailable; }
SrvResult SrvInitDataLinks() { return kFunctionUnavailable; }
SrvResult SrvCloseDataLinks() { return kFunctionUnavailable; }

// The server refuses these whatever their arguments.
SrvResult SrvGetStatuses(SrvSlot, SrvWord, SrvWord) { return kFunctionUnavailable; }
SrvResult SrvInitUser(SrvSlot, SrvWord, SrvWord, SrvWord) { return kFunctionUnavailable; }
SrvResult SrvUserLogon(SrvSlot, SrvWord) { return kFunctionUnavailable; }
SrvResult SrvRefreshUser(SrvSlot) { return kFunctionUnavailable; }
SrvResult SrvSetEventPtr(SrvSlot, SrvWord) { return kFunctionUnavailable; }
SrvResult SrvSetEventCookie(SrvSlot, SrvWord) { return kFunctionUnavailable; }
SrvResult SrvRemoteParams(SrvSlot, SrvWord, SrvWord, SrvWord, SrvWord) { return kFunctionUnavailable; }
SrvResult SrvSetOpenMode(SrvSlot, SrvWord, SrvWord, SrvWord, SrvWord) { return kFunctionUnavailable; }
SrvResult SrvInitQueryList(SrvSlot, SrvWord, SrvWord, SrvWord, SrvWord, SrvWord, SrvWord, SrvWord, SrvWord, SrvWord) {
  return kFunctionUnavailable;
}
SrvResult SrvGetQueryList(SrvSlot, SrvWord, SrvWord, SrvWord, SrvWord, SrvWord, SrvWord) {
  return kFunctionUnavailable;
}
SrvResult SrvSortQueryList(SrvSlot, SrvWord, SrvWord, SrvWord, SrvWord, SrvWord, SrvWord, SrvWord) {
  return kFunctionUnavailable;
}
SrvResult SrvDestroyQueryList(SrvSlot, SrvWord, SrvWord) { return kFunctionUnavailable; }

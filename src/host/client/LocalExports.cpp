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

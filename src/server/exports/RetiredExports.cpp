// Exports that clients may still look up, but that serve no purpose. Both libraries are built with this file, so that
// they refuse them alike whatever the arguments.

#include "keldb/keldb.h"
#include "utils/error/ResultCode.h"

using keldb::kFunctionUnavailable;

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

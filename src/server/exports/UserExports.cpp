/*
 * Takes a slot from reservation through login to logoff and answers questions about its user.
 * Login and logoff run through ServeWithoutUser, as they cannot count on a session. Exports that
 * go through Serve need a user on the slot and otherwise answer kNoSuchUser.
 */
#include <algorithm>
#include <optional>

#include "server/exports/Serve.h"
#include "server/session/Login.h"
#include "server/task/DavTask.h"
#include "utils/text/KelScrambler.h"
#include "utils/text/TextField.h"

using namespace keldb;

// The struct is filled directly in the client's memory, so its size must stay as clients know it.
static_assert(sizeof(SrvUserInfo) == 98);

SrvResult SrvCreateDbHandler(SrvSlot* slot) {
  if (slot == nullptr) return kBadPointer;
  // When no slot is free, kTooManyUsers goes into *slot as well as into the return value, so a
  // client that looks at only one of them still notices.
  const std::optional<SrvSlot> reserved = ReserveUserSlot();
  *slot = reserved.value_or(kTooManyUsers);
  return reserved ? kOk : kTooManyUsers;
}

SrvResult SrvInitUserEx(SrvSlot slot, const SrvInitBlock* block) {
  // The test comes first because the lambda binds *block without looking.
  if (block == nullptr) return kBadPointer;
  return ServeWithoutUser([&] { return LoginUser(slot, *block); });
}

SrvResult SrvLogoffUser(SrvSlot slot) {
  return ServeWithoutUser([&] { return LogoffUser(slot); });
}

SrvResult SrvFreeDbHandler(SrvSlot slot) { return SrvLogoffUser(slot); }

// The slot is that of the user to be ended. Serve takes that slot's lock, so the kill runs under
// the same lock as the victim's own calls, or answers kTimeout.
SrvResult SrvKillUser(SrvSlot victim, const SrvKillRequest* request) {
  return Serve(victim, Call(Op::kKillUser).Needs(request).OnAnotherSlot(),
               [&](SrvSession& session) { return session.Kill(*request); });
}

uint32_t SrvGetUserCount() {
  return ServeWithoutUser([]() -> uint32_t {
    const ServerLock lock;
    if (!lock) return kTimeout;
    // Counts the users whose internalUser is false: five active users, two of them internal, give
    // 3. The server mutex is held while the list is read.
    return static_cast<uint32_t>(std::ranges::count(ActiveUsers(), false, &UserIdentity::internalUser));
  });
}

uint32_t SrvGetMaxuser() { return kMaxUsers; }

uint32_t SrvGetMaxuserLimit() { return kMaxUsers; }

SrvResult SrvGetUserInfo(SrvSlot slot, SrvUserInfo* info) {
  return Serve(slot, Call(Op::kGetUserInfo).Needs(info), [&](SrvSession& session) {
    const SrvUserRecord& user = session.user();
    *info = {};
    // The struct was cleared as a whole just before, so nothing the caller had in it remains.
    WriteTextField(info->userName, user.userName);
    WriteTextField(info->computerName, user.computerName);
    WriteTextField(info->alias, user.alias);
    // This is a constant because the work runs only when the slot has a user.
    info->active = 1;
    info->internalUser = user.internalUser ? 1 : 0;
    return kOk;
  });
}

uint32_t SrvGetUserStatus(SrvSlot slot, uint32_t lockManagerUser) {
  return Serve(slot, Call(Op::kGetUserStatus),
               [&](SrvSession& session) { return session.engine().GetUserStatus(lockManagerUser); });
}

SrvResult SrvGetCookie(SrvSlot slot, uint32_t* cookie) {
  return Serve(slot, Call(Op::kGetCookie).Needs(cookie), [&](SrvSession& session) {
    *cookie = session.user().cookie;
    return kOk;
  });
}

SrvResult SrvSetCode(SrvSlot slot, uint32_t keyLength, const char* key) {
  return Serve(slot, Call(Op::kSetCode).Needs(key), [&](SrvSession& session) {
    return session.user().scrambler->SetKey(static_cast<int16_t>(keyLength), key);
  });
}

SrvResult SrvisFalse(SrvSlot slot) {
  // The work does nothing, so kOk tells just that the slot has a user and the call frame let the
  // call through.
  return Serve(slot, Call(Op::kIsFalse), [](SrvSession&) { return kOk; });
}

// The shape that the exports share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "keldb/keldb.h"
#include "server/session/Call.h"
#include "server/session/ServerState.h"
#include "server/session/SrvSession.h"
#include "server/session/UserTable.h"
#include "utils/container/FunctionRef.h"
#include "utils/container/MallocBuffer.h"

namespace keldb {

// Runs `work`, which must not throw, with the slot's session and under the slot's lock. kNoSuchUser without a user.
inline SrvResult WithSession(SrvSlot slot, SrvSession::Work work) noexcept {
  const SlotLock user(slot);
  if (!user) return user.status() == kTimeout ? kTimeout : kNoSuchUser;
  return work(*user->session);
}

// The same inside the call frame.
inline SrvResult Serve(SrvSlot slot, const Call& call, SrvSession::Work work) noexcept {
  return WithSession(slot, [&](SrvSession& session) { return session.Run(call, work); });
}

// The same under the global server mutex.
inline SrvResult ServeExclusively(SrvSlot slot, const Call& call, SrvSession::Work work) noexcept {
  const ServerLock lock;
  return lock ? Serve(slot, call, work) : kTimeout;
}

// For the exports that have no session. A library exception is answered with its own code.
SrvResult ServeWithoutUser(FunctionRef<ResultCode()> work, const char* name = __builtin_FUNCTION()) noexcept;

// Makes a buffer the caller's, who gives it back with SrvFreePtr. kOutOfMemory when its size does not fit 32 bits.
template <class Element>
SrvResult HandOver(MallocBuffer buffer, Element** block, uint32_t* size) {
  if (buffer.size() > UINT32_MAX) return kOutOfMemory;
  *size = static_cast<uint32_t>(buffer.size());
  *block = buffer.Release<Element>();
  return kOk;
}

inline SrvResult HandOverText(std::string_view text, char** block) {
  *block = MallocBuffer::CopyText(text).Release<char>();
  return kOk;
}

inline std::span<uint8_t> AsImage(void* data, size_t size) { return {static_cast<uint8_t*>(data), size}; }

}  // namespace keldb

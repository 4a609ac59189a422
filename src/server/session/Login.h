// How a slot gets and loses its user.
#pragma once

#include <cstdint>
#include <string_view>

#include "keldb/keldb.h"
#include "utils/error/ResultCode.h"

namespace keldb {

// The work of SrvInitUserEx and SrvLogoffUser. Both take the global server mutex.
ResultCode LoginUser(SrvSlot slot, const SrvInitBlock& block);
ResultCode LogoffUser(SrvSlot slot);

struct InternalLogin {
  std::string_view userName;
  std::string_view database;
  uint32_t dbPages = 0;
  uint32_t owlPages = 0;
};

// Reserves a slot and logs one of the server's own users on, with the internal scrambler key. After a failure no slot
// is held and `slot` is as it was.
ResultCode LoginInternalUser(const InternalLogin& login, SrvSlot& slot);

enum class Users : uint8_t { kOrdinary, kAll };

// Releases slots at shut-down, without their logoff triggers.
void LogoffAllUsers(Users which);

}  // namespace keldb

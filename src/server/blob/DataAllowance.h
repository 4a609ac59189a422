// How much the connections of each OS account other than the server's own and root may append to the reserved data
// files, which every user may write: kDailyDataAllowance bytes in each day, for all the account's users, slots and
// databases together, so that no other account fills the disk through them.
//
// Thread-safe. Its lock is a leaf.
#pragma once

#include <cstddef>

#include "server/session/SrvUserRecord.h"

namespace keldb {

inline constexpr size_t kDailyDataAllowance = size_t{16} << 20;

// Whether `user` may append `size` bytes, counting them when he may. Always for the server's account and root.
bool TakeDataAllowance(const UserIdentity& user, size_t size);

}  // namespace keldb

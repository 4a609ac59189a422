// How a slot loses its user.
#pragma once

#include <cstdint>

#include "keldb/keldb.h"
#include "server/session/Login.h"
#include "server/session/SrvUserRecord.h"

namespace keldb {

// Fires the user's logoff triggers, whose result it answers, and releases the slot in any case. The caller holds the
// global server mutex and the slot's lock. The record is gone afterwards.
ResultCode EndConnection(SrvUserRecord& user) noexcept;

// Takes back all that the user holds in the database: the transaction, which is aborted, locks and blob streams.
void AbandonWork(SrvUserRecord& user);

}  // namespace keldb

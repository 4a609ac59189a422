#pragma once

#include <array>
#include <atomic>
#include <shared_mutex>

#include "host/protocol/Export.h"

namespace keldb::host {

class Connection;

// Who holds each slot that was reserved through the host.
struct SlotOwners {
  // The connection that reserved each slot last; null for a slot that the host keeps for no one yet. It outranks a
  // connection's own memory, because code inside the server can free a slot behind the host's back.
  std::array<std::atomic<const Connection*>, kSlotCount> bySlot{};

  // A login or a logoff does not say whether it freed its slot, so the connection looks afterwards. It holds this
  // shared meanwhile, and a reservation holds it alone: the slot cannot pass to another client in between.
  std::shared_mutex handover;
};

}  // namespace keldb::host

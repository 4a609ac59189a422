#pragma once

// The client library's road to the server, which listens in the home directory (platform::ServerHomeDirectory).
//
// Each slot has a connection of its own, so a thread that waits for a lock holds up no other slot's calls. A call that
// names none of this process's slots gets a connection for its own length. A server that is not there, or has gone,
// answers kBadConnection. Thread-safe.

#include <cstdint>

#include "host/protocol/ExportTable.h"

namespace keldb::host {

uint32_t ForwardWords(uint16_t row, const Words& words) noexcept;

template <class... Arguments>
uint32_t Forward(ExportId id, Arguments... arguments) {
  return ForwardWords(id.index, {ToWord(arguments)...});
}

}  // namespace keldb::host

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

// The client's function for the table's row `kRow`, whose export has the signature `Signature`.
template <uint16_t kRow, class Signature>
struct Forwarder;

template <uint16_t kRow, class... Parameters>
struct Forwarder<kRow, uint32_t(Parameters...)> {
  static uint32_t Call(Parameters... arguments) { return ForwardWords(kRow, {ToWord(arguments)...}); }
};

}  // namespace keldb::host

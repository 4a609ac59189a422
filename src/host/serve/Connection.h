#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>

#include "host/protocol/Message.h"
#include "host/protocol/Socket.h"
#include "host/serve/ServerLibrary.h"

namespace keldb::host {

class Connection;

// What the connections of one host share.
struct SlotOwners {
  // The connection that reserved each slot last. It outranks a connection's own memory, because code inside the
  // server can free a slot behind the host's back.
  std::array<std::atomic<const Connection*>, kSlotCount> bySlot{};

  // A login or a logoff does not say whether it freed its slot, so the connection looks afterwards. It holds this
  // shared meanwhile, and a reservation holds it alone: the slot cannot pass to another client in between.
  std::shared_mutex handover;
};

// One client of the host, and the place where trust ends: the server believes its callers, so every rule about who may
// ask for what is kept here. It knows messages, not sockets. Used by one thread.
class Connection {
 public:
  Connection(const ServerLibrary& server, SlotOwners& owners, Peer peer)
      : server_(server), owners_(owners), peer_(peer) {}
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Logs off the slots that are left, which rolls their transactions back.
  ~Connection();

  // False for a message that is no request; the connection must then end.
  [[nodiscard]] bool Answer(std::span<const uint8_t> message, Message& reply);

  // The same for a request decoded already, so that its message can be let go before the call.
  void Answer(const Request& request, Pieces& reply);

  // Small until the client has logged in, so that a stranger cannot make the host hold much memory.
  size_t requestLimit() const;

  const Peer& peer() const { return peer_; }

 private:
  ResultCode Authorize(const Request& request) const;
  bool Owns(SrvSlot slot) const { return slots_.contains(slot) && owners_.bySlot[slot] == this; }
  bool IsLoggedInTo(const char* database) const;

  uint32_t Run(const Request& request);
  SrvResult Reserve(SrvSlot* slot);
  SrvResult Login(SrvSlot slot, SrvInitBlock* block);
  SrvResult Logoff(SrvSlot slot);
  std::optional<SrvUserInfo> UserOf(SrvSlot slot) const;

  const ServerLibrary& server_;
  SlotOwners& owners_;
  const Peer peer_;

  // The slots that this client has reserved, each with its database once it is logged in.
  std::map<SrvSlot, std::optional<std::string>> slots_;
};

}  // namespace keldb::host

#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "host/protocol/Message.h"
#include "host/protocol/Socket.h"
#include "host/serve/Admission.h"
#include "host/serve/ServerLibrary.h"
#include "host/serve/SlotOwners.h"
#include "utils/container/FunctionRef.h"

namespace keldb::host {

// One client of the host, and the place where trust ends: the server believes its callers, so every rule about who may
// ask for what is kept here. It knows messages, not sockets. Used by one thread at a time.
class Connection {
 public:
  using Clock = std::chrono::steady_clock;

  // One of another account counts as waiting for its login from now on.
  Connection(const ServerLibrary& server, SlotOwners& owners, Admission& admission, Peer peer);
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

  // When a connection of another account must be closed, unless it logs in and uses what it has reserved first.
  std::optional<Clock::time_point> deadline() const;

  const Peer& peer() const { return peer_; }

  // When the answer to the last request may be sent, if the host is to hold it: another account's failed login.
  std::optional<Clock::time_point> TakeAnswerDue() { return std::exchange(answerDue_, std::nullopt); }

 private:
  ResultCode Authorize(const Request& request) const;
  // The slot is no longer this connection's.
  void Forget(SrvSlot slot);
  bool Owns(SrvSlot slot) const { return slots_.contains(slot) && owners_.bySlot[slot] == this; }
  bool IsLoggedInTo(const char* database) const;
  bool IsLoggedIn() const;
  bool HoldsUnusedSlot() const;

  uint32_t Run(const Request& request);
  // Waits in line for a while when no slot is free.
  SrvResult Reserve(SrvSlot* slot);
  SrvResult WithHandover(FunctionRef<SrvResult()> work);
  SrvResult Login(SrvSlot slot, SrvInitBlock* block);
  SrvResult Logoff(SrvSlot slot);
  std::optional<SrvUserInfo> UserOf(SrvSlot slot) const;

  // Brings what Admission counts of this connection, and its deadline, up to date after a call.
  void Settle();
  void Refuse(std::string_view why);

  const ServerLibrary& server_;
  SlotOwners& owners_;
  Admission& admission_;
  const Peer peer_;

  // The slots that this client has reserved, each with its database once it is logged in.
  std::map<SrvSlot, std::optional<std::string>> slots_;

  // What Admission counts of another account's connection.
  bool countedAsWaiting_ = false;
  uint32_t countedReservations_ = 0;
  // Since when it has not been logged in, or has held a slot that it has not logged in; kept across calls, so that a
  // new reservation does not put its deadline off.
  std::optional<Clock::time_point> waitingSince_;
  // Until when the connection may log in at least, from its first slot on.
  Clock::time_point loginGraceUntil_;
  bool hasBeenRefused_ = false;  // It is logged once.
  std::optional<Clock::time_point> answerDue_;
};

}  // namespace keldb::host

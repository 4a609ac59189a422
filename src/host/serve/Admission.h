#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string_view>

#include "host/protocol/Socket.h"
#include "host/serve/AdmissionLimits.h"
#include "host/serve/FailedLogins.h"
#include "host/serve/KeptSlots.h"
#include "host/serve/RefusalLog.h"
#include "host/serve/ReservationLine.h"
#include "host/serve/ServerLibrary.h"
#include "host/serve/SlotOwners.h"

namespace keldb::host {

// What an account holds while it has not logged in.
enum class Seat : uint8_t { kConnection, kReservation };

// The host's rules for the places that an account can take before it has logged in, shared by its connections:
// the limits, what each other account holds that is not logged in yet, and the kept slots. Thread-safe, except where
// KeptSlots says otherwise.
class Admission {
 public:
  Admission(const ServerLibrary& server, SlotOwners& owners, const AdmissionLimits& limits)
      : limits_(limits),
        kept_(server, owners, limits.keptSlots),
        failedLogins_(limits.loginSlowing),
        refusals_(server) {}

  const AdmissionLimits& limits() const { return limits_; }
  KeptSlots& kept() { return kept_; }
  ReservationLine& line() { return line_; }
  FailedLogins& failedLogins() { return failedLogins_; }

  // Whether another account may take one more seat of this kind. Asked and followed by Add under one lock that
  // admits all seats of the kind (the accepting thread, SlotOwners::handover), the answer holds.
  bool HasRoom(uint32_t account, Seat seat);
  // Counts one more, even beyond the limit: a connection that logs off waits again, and is closed in time.
  void Add(uint32_t account, Seat seat);
  void Leave(uint32_t account, Seat seat);
  // What another account holds of a kind, for the line.
  uint32_t HeldBy(uint32_t account, Seat seat);

  // One line in the server's log, naming the account, at the rate that RefusalLog keeps.
  void LogRefusal(const Peer& peer, std::string_view what) { refusals_.Write(peer, what); }
  RefusalLog& refusals() { return refusals_; }

 private:
  struct Held {
    uint32_t connections = 0;
    uint32_t reservations = 0;
    uint32_t& operator[](Seat seat) { return seat == Seat::kConnection ? connections : reservations; }
  };

  const AdmissionLimits limits_;
  KeptSlots kept_;
  ReservationLine line_;
  FailedLogins failedLogins_;

  std::mutex mutex_;  // A leaf.
  std::map<uint32_t, Held> byAccount_;

  RefusalLog refusals_;
};

}  // namespace keldb::host

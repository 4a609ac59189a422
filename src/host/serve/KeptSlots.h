#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/serve/ServerLibrary.h"
#include "host/serve/SlotOwners.h"

namespace keldb::host {

// Slots that the host holds reserved while other accounts reserve theirs, so that the server's own account and root
// can log in, and have a database opened for them, when everyone else has taken every other slot. Holding them, rather
// than counting free ones, also keeps them from code inside the server, which takes slots for the databases that other
// accounts' logins open. Every call but Holds needs SlotOwners::handover held alone.
class KeptSlots {
 public:
  // Reserves `count` slots, or as many as there are.
  KeptSlots(const ServerLibrary& server, SlotOwners& owners, uint32_t count);
  KeptSlots(const KeptSlots&) = delete;
  KeptSlots& operator=(const KeptSlots&) = delete;
  ~KeptSlots();

  // Reserves what is missing. False when the server has too few slots left for all of them.
  bool Fill();

  // One of them, which becomes the caller's to own.
  std::optional<SrvSlot> HandOver();

  // Frees one, for the server to use for whatever the next call needs.
  void FreeOne();

  // From any thread; the answer may be out of date when it arrives.
  bool Holds() const { return held_.load() > 0; }

 private:
  const ServerLibrary& server_;
  SlotOwners& owners_;
  const uint32_t count_;
  std::vector<SrvSlot> slots_;
  std::atomic<size_t> held_ = 0;
};

}  // namespace keldb::host

#include "host/serve/KeptSlots.h"

#include <mutex>

#include "utils/error/ResultCode.h"

namespace keldb::host {

KeptSlots::KeptSlots(const ServerLibrary& server, SlotOwners& owners, uint32_t count)
    : server_(server), owners_(owners), count_(count) {
  const std::unique_lock lock(owners_.handover);
  Fill();
}

KeptSlots::~KeptSlots() {
  const std::unique_lock lock(owners_.handover);
  // One that times out is freed when the server terminates.
  for (const SrvSlot slot : slots_) server_.Call("SrvFreeDbHandler", slot);
}

bool KeptSlots::Fill() {
  while (slots_.size() < count_) {
    SrvSlot slot = kNoSuchUser;
    if (server_.Call("SrvCreateDbHandler", &slot) != kOk) return false;
    // A connection that held this number before must not take it for its own.
    owners_.bySlot[slot] = nullptr;
    slots_.push_back(slot);
    held_ = slots_.size();
  }
  return true;
}

std::optional<SrvSlot> KeptSlots::HandOver() {
  if (slots_.empty()) return std::nullopt;
  const SrvSlot slot = slots_.back();
  slots_.pop_back();
  held_ = slots_.size();
  return slot;
}

void KeptSlots::FreeOne() {
  const std::optional<SrvSlot> slot = HandOver();
  // A reservation takes no lock, so freeing one can only time out behind the global server mutex; the slot then stays
  // reserved, and is given back the next time.
  if (slot && server_.Call("SrvFreeDbHandler", *slot) == kTimeout) {
    slots_.push_back(*slot);
    held_ = slots_.size();
  }
}

}  // namespace keldb::host

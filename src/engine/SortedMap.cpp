/*
 * Keeps keys in order in a list of sorted blocks of at most 256 slots, with the strings themselves
 * in an arena that only grows. Every search and change goes through Locate, which picks a block by
 * its fence and then a slot within it. Locate and the neighbour searches read the first or last
 * slot of a block unchecked. Hence callers test for an empty map first, and Erase removes a block
 * that has run out of slots.
 */
#include "engine/SortedMap.h"

#include <algorithm>

#include "platform/Memory.h"

namespace keldb::engine {
namespace {

constexpr size_t kBlockSlots = 256;

uint64_t LeadOf(std::string_view key) {
  uint64_t lead = 0;
  if (key.size() >= sizeof lead) {
    lead = LoadUnaligned<uint64_t>(key.data());
  } else {
    key.copy(reinterpret_cast<char*>(&lead), sizeof lead);
  }
  // The swap makes the first byte the most significant on a little-endian machine, so numbers
  // compare as the keys do. "ab" becomes 0x6162000000000000, below "b". Zero padding gives "a" and
  // "a" plus a zero byte the same lead, so equal leads still need the full keys compared.
  return __builtin_bswap64(lead);
}

}  // namespace

void* SortedMap::Heap::do_allocate(size_t size, size_t alignment) {
  void* block = std::pmr::new_delete_resource()->allocate(size, alignment);
  platform::PreferHugePages(block, size);
  return block;
}

void SortedMap::Heap::do_deallocate(void* block, size_t size, size_t alignment) {
  std::pmr::new_delete_resource()->deallocate(block, size, alignment);
}

SortedMap::Place SortedMap::Locate(std::string_view key) const {
  const uint64_t lead = LeadOf(key);
  const auto isBelow = [&](const Slot& slot) { return slot.lead != lead ? slot.lead < lead : slot.Read().key < key; };
  const auto isAbove = [&](const Slot& slot) { return slot.lead != lead ? slot.lead > lead : slot.Read().key > key; };

  // New addresses, and many a key, only grow.
  if (isBelow(blocks_.back().slots.back())) return {blocks_.size() - 1, blocks_.back().slots.size()};
  // The search starts at the second block, so a key below every fence falls to the first. A key
  // between a block's last slot and the next fence gets the place one past that last slot.
  const auto block =
      std::partition_point(blocks_.begin() + 1, blocks_.end(), [&](const Block& b) { return !isAbove(b.fence); }) - 1;
  const auto slot = std::ranges::partition_point(block->slots, isBelow);
  return {static_cast<size_t>(block - blocks_.begin()), static_cast<size_t>(slot - block->slots.begin())};
}

bool SortedMap::Holds(Place place, std::string_view key) const {
  const std::vector<Slot>& slots = blocks_[place.block].slots;
  return place.slot < slots.size() && slots[place.slot].lead == LeadOf(key) && slots[place.slot].Read().key == key;
}

SortedMap::Slot SortedMap::NewSlot(std::string_view key, std::string_view value) {
  // An alignment of 1 packs the entries without gaps, which is why Sizes is stored and loaded
  // unaligned.
  char* bytes = static_cast<char*>(arena_.allocate(sizeof(Sizes) + key.size() + value.size(), 1));
  StoreUnaligned<Sizes>(bytes, {static_cast<uint16_t>(key.size()), static_cast<uint16_t>(value.size())});
  // The texts' own copy moves whole blocks of memory, where the range algorithm compiled to a loop over single bytes.
  char* at = bytes + sizeof(Sizes);
  at += key.copy(at, key.size());
  value.copy(at, value.size());
  return {LeadOf(key), bytes};
}

void SortedMap::Put(std::string_view key, std::string_view value) {
  if (empty()) {
    const Slot first = NewSlot(key, value);
    blocks_.push_back({first, {first}});
    return;
  }
  const Place place = Locate(key);
  std::vector<Slot>& slots = blocks_[place.block].slots;
  if (Holds(place, key)) {
    // Overwrites in place and leaves the stored size alone, so it depends on the equal sizes.
    // Views handed out earlier show the new value.
    value.copy(slots[place.slot].bytes + sizeof(Sizes) + key.size(), value.size());
  } else if (slots.size() < kBlockSlots) {
    slots.insert(slots.begin() + place.slot, NewSlot(key, value));
  } else {
    Split(place, NewSlot(key, value));
  }
}

// A key beyond all others starts a block of its own, so that ascending keys leave full blocks behind.
void SortedMap::Split(Place full, const Slot& added) {
  std::vector<Slot>& lower = blocks_[full.block].slots;
  const bool atEnd = full.block + 1 == blocks_.size() && full.slot == kBlockSlots;
  // In the middle, 256 slots split into 128 and 128, and a key for slot 200 goes to slot 72 of the
  // upper half. At the end all 256 stay, and the new block starts with just the added key.
  const size_t kept = atEnd ? kBlockSlots : kBlockSlots / 2;

  std::vector<Slot> upper;
  upper.reserve(kBlockSlots);
  upper.assign(lower.begin() + kept, lower.end());
  lower.resize(kept);
  if (full.slot < kept) {
    lower.insert(lower.begin() + full.slot, added);
  } else {
    upper.insert(upper.begin() + (full.slot - kept), added);
  }
  // Taken after the insertion, as the added key may be the upper block's first.
  const Slot fence = upper.front();
  // May move the blocks in memory, so `lower` must not be used after this.
  blocks_.insert(blocks_.begin() + full.block + 1, {fence, std::move(upper)});
}

void SortedMap::Erase(std::string_view key) {
  if (empty()) return;
  const Place place = Locate(key);
  if (!Holds(place, key)) return;
  std::vector<Slot>& slots = blocks_[place.block].slots;
  // The fence stays even if its own key goes: it is still a lower bound, and its bytes remain in
  // the arena.
  slots.erase(slots.begin() + place.slot);
  if (slots.empty()) blocks_.erase(blocks_.begin() + place.block);
}

Hit SortedMap::Find(std::string_view key) const {
  if (empty()) return {};
  const Place place = Locate(key);
  return Holds(place, key) ? blocks_[place.block].slots[place.slot].Read() : Hit();
}

Hit SortedMap::AtOrAfter(std::string_view bound) const {
  if (empty()) return {};
  const auto [block, slot] = Locate(bound);
  if (slot < blocks_[block].slots.size()) return blocks_[block].slots[slot].Read();
  // The place past a block's last slot means that the next key, if any, opens the next block.
  return block + 1 < blocks_.size() ? blocks_[block + 1].slots.front().Read() : Hit();
}

Hit SortedMap::Before(std::string_view bound) const {
  if (empty()) return {};
  const auto [block, slot] = Locate(bound);
  if (slot > 0) return blocks_[block].slots[slot - 1].Read();
  return block > 0 ? blocks_[block - 1].slots.back().Read() : Hit();
}

}  // namespace keldb::engine

#include "host/protocol/Export.h"

#include <algorithm>

#include "keldb/keldb.h"
#include "utils/container/Bytes.h"
#include "utils/error/ResultCode.h"

namespace keldb::host {

uint32_t Export::SizeOf(const Argument& argument, const Words& words) const {
  if (argument.sizeFrom == Argument::kFixed) return argument.fixedSize;
  const uintptr_t size = words[argument.sizeFrom];
  if (!argumentList[argument.sizeFrom].isPointer()) return FromWord<uint32_t>(size);
  return size == 0 ? 0 : LoadUnaligned<uint32_t>(FromWord<const void*>(size));
}

size_t Export::BudgetCost(size_t size) const {
  // The two copies of a stored blob take as much as the request takes itself.
  constexpr size_t kStoredBlobWeight = 2;
  const auto isStored = [](const Argument& argument) { return argument.role == Argument::Role::kStoredBlob; };
  return std::ranges::any_of(arguments(), isStored) ? kStoredBlobWeight * size : size;
}

std::pair<uint32_t, Argument::Role> Export::SlotOf(const Words& words) const {
  using enum Argument::Role;
  for (size_t i = 0; i < argumentCount; ++i) {
    const Argument::Role role = argumentList[i].role;
    if (role == kOwnSlot || role == kSlotOrNone || role == kIgnoredSlot) return {FromWord<uint32_t>(words[i]), role};
    if (role == kKillRequest && words[i] != 0)
      return {uint32_t{FromWord<const SrvKillRequest*>(words[i])->requesterSlot}, role};
  }
  return {kNoSuchUser, kData};
}

}  // namespace keldb::host

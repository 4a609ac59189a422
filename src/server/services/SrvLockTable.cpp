#include "server/services/SrvLockTable.h"

#include <iterator>

#include "server/task/SlotBounds.h"
#include "utils/text/Strings.h"
#include "utils/text/TextField.h"

namespace keldb {

ResultCode SrvLockTable::LockRecord(std::string_view ownerId, std::string_view ownerName, const SrvLockKey& record) {
  const std::lock_guard lock(mutex_);
  if (locks_.contains(record)) return kDuplicateKey;
  const auto held = heldBy_.find(std::string(ownerId));
  if (held != heldBy_.end() && held->second >= kMaxKeptObjects) return kOutOfMemory;
  locks_.emplace(record, Owner{std::string(ownerId), std::string(ownerName)});
  ++heldBy_[std::string(ownerId)];
  return kOk;
}

ResultCode SrvLockTable::UnlockRecord(const SrvLockKey& record) {
  const std::lock_guard lock(mutex_);
  const auto found = locks_.find(record);
  if (found == locks_.end()) return kNotFound;
  Forget(found);
  return kOk;
}

void SrvLockTable::Forget(std::map<SrvLockKey, Owner>::const_iterator lock) {
  const auto held = heldBy_.find(lock->second.id);
  if (--held->second == 0) heldBy_.erase(held);
  locks_.erase(lock);
}

std::optional<std::string> SrvLockTable::WhoMadeLock(const SrvLockKey& record) const {
  const std::lock_guard lock(mutex_);
  const auto found = locks_.find(record);
  if (found == locks_.end()) return std::nullopt;
  return found->second.name;
}

std::vector<SrvLockRow> SrvLockTable::GetRecLocks() const {
  // A row names the owner by as much of the user name as leaves room for a blank and the slot number.
  constexpr size_t kNameLength = 12;
  constexpr size_t kIdPrefixLength = std::string_view("IDBU_").size();

  const std::lock_guard lock(mutex_);
  std::vector<SrvLockRow> rows;
  rows.reserve(locks_.size());
  for (const auto& [record, owner] : locks_) {
    SrvLockRow& row = rows.emplace_back(SrvLockRow{record.db, record.recType, record.address, {}});
    WriteTextField(row.owner, owner.name.substr(0, kNameLength) + ' ' + owner.id.substr(kIdPrefixLength));
  }
  return rows;
}

void SrvLockTable::ReleaseByOwner(std::string_view ownerId) {
  const std::lock_guard lock(mutex_);
  for (auto entry = locks_.begin(); entry != locks_.end();) {
    const auto next = std::next(entry);
    if (EqualsNoCase(entry->second.id, ownerId)) Forget(entry);
    entry = next;
  }
}

}  // namespace keldb

#include "server/services/SrvLockTable.h"

#include "utils/text/Strings.h"
#include "utils/text/TextField.h"

namespace keldb {

ResultCode SrvLockTable::LockRecord(std::string_view ownerId, std::string_view ownerName, const SrvLockKey& record) {
  const std::lock_guard lock(mutex_);
  return locks_.emplace(record, Owner{std::string(ownerId), std::string(ownerName)}).second ? kOk : kDuplicateKey;
}

ResultCode SrvLockTable::UnlockRecord(const SrvLockKey& record) {
  const std::lock_guard lock(mutex_);
  return locks_.erase(record) != 0 ? kOk : kNotFound;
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
  std::erase_if(locks_, [&](const auto& entry) { return EqualsNoCase(entry.second.id, ownerId); });
}

}  // namespace keldb
